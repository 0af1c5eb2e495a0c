#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Ovrin {

class IPolygonMesh;

// The bounding box of positions; NaN coordinates are left out, infinities
// kept.
struct Bounds {
  bool empty = true;
  std::array<double, 3> min{};
  std::array<double, 3> max{};

  void Add(const Bounds& other);
};

// What the polygons of a mesh (or of all meshes) are made of.
struct PolygonStats {
  std::uint64_t meshes = 0;
  std::uint64_t vertices = 0;
  std::uint64_t normals = 0;
  std::uint64_t polygons = 0;
  std::uint64_t triangles = 0;
  std::uint64_t quads = 0;
  std::uint64_t larger = 0;  // five corners or more
  // Fewer than three corners, a position repeated, or no area: the length
  // of the polygon's area vector is at most kFlatness times the square of
  // the largest extent of its box.
  std::uint64_t degenerate = 0;
  Bounds bounds;  // of the positions the polygons use

  void Add(const PolygonStats& other);
};

inline constexpr double kFlatness = 1e-6;

// Measures every polygon of the mesh, each with the positions its corners
// name. Linear in the corners: a polygon's corners are compared after
// sorting them, never pairwise.
class PolygonMeasure {
 public:
  PolygonStats Measure(const IPolygonMesh& mesh);

 private:
  std::vector<std::array<double, 3>> corners;  // of one polygon, reused
};

}  // namespace Ovrin
