/*
 * Answers which material name a face has from a list of runs kept sorted by first face and free of
 * overlap, each run holding an index into a name table. Writers first turn the name into an index,
 * then extend, append, split or insert a run; lookups search the runs and report the gaps between
 * them as kNoName. Names are appended or overwritten in place, so an index held by a run stays
 * valid.
 */
#include "reader/OBJFaceMaterials.h"

#include <algorithm>
#include <limits>

namespace Ovrin {

void OBJFaceMaterials::Rename(std::uint32_t index, std::string_view name) {
  std::string renamed(name);
  const auto found = nameIndex.find(std::string_view(names[index]));
  // Two indices can share a name after a rename, and the map knows just one of them. With a at 0
  // and index 1 renamed to a, renaming 1 again finds a at 0 and must leave that entry.
  if (found != nameIndex.end() && found->second == index) {
    nameIndex.erase(found);
  }
  names[index] = renamed;
  nameIndex.try_emplace(std::move(renamed), index);
}

std::uint32_t OBJFaceMaterials::Intern(std::string_view name) {
  std::uint32_t index;
  // Comparing with the last run's name spares the hash lookup while a material repeats.
  if (!runs.empty() && names[runs.back().name] == name) {
    index = runs.back().name;
  } else {
    const auto found = nameIndex.find(name);
    if (found != nameIndex.end()) {
      index = found->second;
    } else {
      index = static_cast<std::uint32_t>(names.size());
      names.emplace_back(name);
      nameIndex.emplace(names.back(), index);
    }
  }
  return index;
}

void OBJFaceMaterials::SetRange(std::uint32_t first, std::uint32_t end, std::string_view name) {
  if (first >= end) return;
  const std::uint32_t index = Intern(name);
  if (!runs.empty() && first == runs.back().endFace && runs.back().name == index) {
    runs.back().endFace = end;
  } else {
    runs.push_back({first, end, index});
  }
  // Counts right only if none of these faces had a name before.
  namedFaces += end - first;
}

void OBJFaceMaterials::Set(std::uint32_t face, std::string_view name) {
  const std::uint32_t index = Intern(name);
  if (runs.empty() || face >= runs.back().endFace) {
    if (!runs.empty() && face == runs.back().endFace && runs.back().name == index) {
      ++runs.back().endFace;
    } else {
      runs.push_back({face, face + 1, index});
    }
    ++namedFaces;
    return;
  }
  // A face already passed: split the run that holds it, or open a run in the
  // gap before the run that follows it. Out of the reader's order, so rare.
  auto after = std::upper_bound(runs.begin(), runs.end(), face,
                                [](std::uint32_t f, const Run& run) { return f < run.firstFace; });
  if (after != runs.begin() && face < std::prev(after)->endFace) {
    auto holder = std::prev(after);
    if (holder->name == index) {
      return;
    }
    // Copied because the erase below invalidates holder. Setting face 4 inside [2, 6) leaves [2,
    // 4), [4, 5) and [5, 6); the face was already counted, so namedFaces stays.
    const Run old = *holder;
    std::vector<Run> pieces;
    if (old.firstFace < face) {
      pieces.push_back({old.firstFace, face, old.name});
    }
    pieces.push_back({face, face + 1, index});
    if (face + 1 < old.endFace) {
      pieces.push_back({face + 1, old.endFace, old.name});
    }
    const auto at = runs.erase(holder);
    runs.insert(at, pieces.begin(), pieces.end());
    return;
  }
  runs.insert(after, {face, face + 1, index});
  ++namedFaces;
}

std::uint32_t OBJFaceMaterials::NameIndex(std::uint32_t face) const noexcept {
  std::uint32_t first;
  std::uint32_t end;
  return NameIndex(face, first, end);
}

std::uint32_t OBJFaceMaterials::NameIndex(std::uint32_t face, std::uint32_t& first, std::uint32_t& end) const noexcept {
  std::size_t hint = runs.size();
  return NameIndex(face, first, end, hint);
}

std::uint32_t OBJFaceMaterials::NameIndex(std::uint32_t face, std::uint32_t& first, std::uint32_t& end,
                                          std::size_t& hint) const noexcept {
  // The run at or before face, or runs.size() when face precedes them all.
  std::size_t at = runs.size();
  // The hint is checked against the runs, so a stale one costs only the search below, and one at
  // or past runs.size() skips the loop.
  for (std::size_t r = hint; r < runs.size() && r <= hint + 1; ++r) {
    if (runs[r].firstFace <= face && (r + 1 == runs.size() || face < runs[r + 1].firstFace)) {
      at = r;
      break;
    }
  }
  if (at == runs.size()) {
    const auto after = std::upper_bound(runs.begin(), runs.end(), face,
                                        [](std::uint32_t f, const Run& run) { return f < run.firstFace; });
    if (after == runs.begin()) {
      // Before the first run, or no run at all.
      first = 0;
      end = runs.empty() ? std::numeric_limits<std::uint32_t>::max() : runs.front().firstFace;
      return kNoName;
    }
    at = static_cast<std::size_t>(after - runs.begin()) - 1;
  }
  hint = at;
  const Run& run = runs[at];
  if (face < run.endFace) {
    first = run.firstFace;
    end = run.endFace;
    return run.name;
  }
  // Without a run of its own, the face lies in the gap between two runs.
  first = run.endFace;
  // With runs [0, 3) and [5, 8), face 4 yields the gap [3, 5).
  end = at + 1 == runs.size() ? std::numeric_limits<std::uint32_t>::max() : runs[at + 1].firstFace;
  return kNoName;
}

const std::string* OBJFaceMaterials::Find(std::uint32_t face) const noexcept {
  const std::uint32_t index = NameIndex(face);
  // The pointer goes into names, so adding a new name may invalidate it.
  return index == kNoName ? nullptr : &names[index];
}

}  // namespace Ovrin
