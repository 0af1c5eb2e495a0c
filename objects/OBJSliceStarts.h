#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Ovrin {

// What the meshes use of one kind of source, in the meshes' numbering: where
// each mesh's slice starts in the block, and the least element each mesh or
// any after it uses (past the last, the size of the source).
struct OBJSliceStarts {
  std::vector<std::size_t> starts;
  std::vector<std::size_t> leastAfter;
  std::vector<std::size_t> greatest;  // of each mesh; 0 for none
  bool identity = true;               // every element once, in order: the source as it is
  // Each mesh uses elements of its own slice of the source alone, as a file
  // written object by object has them: the block is the source, each slice
  // put in its mesh's order where it is.
  bool local = true;
  // Every mesh reads only elements below where the slices of the meshes
  // after it start, as meshes that repeat some of their own elements (each
  // group numbering its texture vertices afresh) do: the source grown in
  // place, filled from its end, is the block.
  bool behind = true;
  std::size_t largest = 0;  // elements of the largest slice
  // Elements of the largest slice, past the size checked, not shown to use
  // each of its elements once.
  std::size_t largestRepeating = 0;
  std::size_t Total() const noexcept { return starts.back(); }
  // The mesh element lies in.
  std::size_t MeshAt(std::size_t element) const noexcept {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), element) - starts.begin()) - 1;
  }
};

// Where each mesh's slice starts; the rest is settled by the scan.
template <class Pending, class SourcesOf>
OBJSliceStarts StartsOf(const Pending& meshes, SourcesOf sourcesOf) {
  OBJSliceStarts slices;
  slices.starts.reserve(meshes.size() + 1);
  std::size_t total = 0;
  for (const auto& mesh : meshes) {
    slices.starts.push_back(total);
    total += sourcesOf(mesh).size();
  }
  slices.starts.push_back(total);
  slices.leastAfter.assign(meshes.size() + 1, 0);
  slices.greatest.assign(meshes.size(), 0);
  return slices;
}

// The least and greatest of a mesh's model indices, and whether they run on
// one by one from the first: in one pass that the compiler can vectorise.
struct OBJIndexSpread {
  std::uint32_t least = UINT32_MAX;
  std::uint32_t greatest = 0;
  bool consecutive = true;
};

OBJIndexSpread SpreadOf(std::span<const std::int32_t> indices) noexcept;

// The least element mesh m uses, and whether it uses the source's elements
// from its start on in order, or at least within its own slice.
void ScanMesh(std::span<const std::int32_t> indices, const OBJIndexSpread& spread, std::size_t m,
              OBJSliceStarts& slices, std::uint8_t& kind, std::size_t checkFrom) noexcept;
// A mesh's slice in its own elements of more than checkFrom is left by the
// scan to be checked for using each once, apart from the scan: one pass over
// millions of indices, at once for each kind.
bool OnceToCheck(std::uint8_t kind) noexcept;
// indices the mesh uses, its slice starting at start.
void CheckOnce(std::span<const std::int32_t> indices, std::size_t start, std::uint8_t& kind);
// Settles the slices' least elements after each mesh and how the block may be
// made, once every mesh is scanned.
void FinishScan(OBJSliceStarts& slices, const std::vector<std::uint8_t>& kinds, std::size_t sourceSize) noexcept;

}  // namespace Ovrin
