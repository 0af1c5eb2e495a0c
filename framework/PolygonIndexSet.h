#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/Export.h"

namespace Ovrin {

// Polygon indices in the order added, stored as runs of consecutive indices:
// a face segment over a million polygons costs one run.
class OVRIN_API PolygonIndexSet {
 public:
  void Add(std::uint32_t polygonIndex);
  // Adds first, first + 1, ... first + count - 1, as that many Add calls
  // would. Throws GeneralException, adding nothing, when the last of them
  // does not fit in 32 bits.
  void AddConsecutive(std::size_t first, std::size_t count);
  std::size_t Size() const noexcept { return size; }
  bool IsEmpty() const noexcept { return size == 0; }
  // Throws GeneralException("Invalid index to PolygonIndexSet.") past the end.
  std::uint32_t At(std::size_t position) const;
  // Every index, expanded.
  std::vector<std::uint32_t> ToVector() const;

  friend bool operator==(const PolygonIndexSet&, const PolygonIndexSet&) = default;

 private:
  struct Run {
    std::uint32_t first;
    std::uint32_t count;
    std::size_t start;  // position of first in the whole set, for At's binary search
    friend bool operator==(const Run&, const Run&) = default;
  };
  std::vector<Run> runs;
  std::size_t size = 0;
};

}  // namespace Ovrin
