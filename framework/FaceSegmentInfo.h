/*
 * Keeps one polygon set by value, filled by copy or by move; two segments are equal when their
 * sets are.
 */
#pragma once

#include <utility>

#include "framework/PolygonIndexSet.h"

namespace Ovrin {

// A named subset of a mesh's polygons.
class OVRIN_API FaceSegmentInfo {
 public:
  void SetPolygonIndexSet(const PolygonIndexSet& set) { polygons = set; }
  // Being noexcept, a move assignment that threw would end the program.
  void SetPolygonIndexSet(PolygonIndexSet&& set) noexcept { polygons = std::move(set); }
  const PolygonIndexSet& PolygonIndices() const noexcept { return polygons; }

  friend bool operator==(const FaceSegmentInfo&, const FaceSegmentInfo&) = default;

 private:
  PolygonIndexSet polygons;
};

}  // namespace Ovrin
