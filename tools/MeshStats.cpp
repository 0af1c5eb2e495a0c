#include "tools/MeshStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/EditablePolygon.h"
#include "framework/IPolygonMesh.h"

namespace Ovrin {

namespace {

using Position = std::array<double, 3>;

bool HasRepeatedPosition(std::vector<Position>& corners) {
  const std::size_t n = corners.size();
  if (n <= 4) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        if (corners[i] == corners[j]) return true;
    return false;
  }
  std::sort(corners.begin(), corners.end());
  return std::adjacent_find(corners.begin(), corners.end()) != corners.end();
}

// Twice the area vector's length against the largest extent of the
// corners' box, by fanning from the first corner; meaningful for planar and
// nearly planar polygons.
bool HasNoArea(const std::vector<Position>& corners, const Bounds& box) {
  const Position& o = corners[0];
  Position sum{};
  for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
    const Position a{corners[i][0] - o[0], corners[i][1] - o[1], corners[i][2] - o[2]};
    const Position b{corners[i + 1][0] - o[0], corners[i + 1][1] - o[1], corners[i + 1][2] - o[2]};
    sum[0] += a[1] * b[2] - a[2] * b[1];
    sum[1] += a[2] * b[0] - a[0] * b[2];
    sum[2] += a[0] * b[1] - a[1] * b[0];
  }
  double extent = 0.0;
  for (std::size_t k = 0; k < 3; ++k) extent = std::max(extent, box.max[k] - box.min[k]);
  const double area = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  return area <= kFlatness * extent * extent;
}

// The box of a polygon's corners, without a branch per coordinate: a NaN
// compares false, so that std::min and std::max keep the value before it.
Bounds BoxOf(const std::vector<Position>& corners) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  Bounds box;
  box.min = {inf, inf, inf};
  box.max = {-inf, -inf, -inf};
  for (const Position& corner : corners) {
    for (std::size_t k = 0; k < 3; ++k) {
      box.min[k] = std::min(box.min[k], corner[k]);
      box.max[k] = std::max(box.max[k], corner[k]);
    }
  }
  // Any coordinate that is not NaN lies in [min, max] of its axis.
  for (std::size_t k = 0; k < 3; ++k) box.empty = box.empty && !(box.min[k] <= box.max[k]);
  return box;
}

}  // namespace

void Bounds::Add(const Bounds& other) {
  if (other.empty) return;
  if (empty) {
    *this = other;
    return;
  }
  for (std::size_t k = 0; k < 3; ++k) {
    min[k] = std::min(min[k], other.min[k]);
    max[k] = std::max(max[k], other.max[k]);
  }
}

void PolygonStats::Add(const PolygonStats& other) {
  meshes += other.meshes;
  vertices += other.vertices;
  normals += other.normals;
  polygons += other.polygons;
  triangles += other.triangles;
  quads += other.quads;
  larger += other.larger;
  degenerate += other.degenerate;
  bounds.Add(other.bounds);
}

PolygonStats PolygonMeasure::Measure(const IPolygonMesh& mesh) {
  PolygonStats stats;
  stats.meshes = 1;
  stats.vertices = mesh.VertexCount();
  stats.normals = mesh.NormalCount();
  const std::uint32_t vertexCount = mesh.VertexCount();
  const std::uint32_t polygonCount = mesh.PolygonCount();
  stats.polygons = polygonCount;
  for (std::uint32_t p = 0; p < polygonCount; ++p) {
    const EditablePolygon* polygon = nullptr;
    if (mesh.PolygonAt(p, polygon) != kValueSpecified || polygon == nullptr) continue;
    const std::uint32_t n = polygon->VertexCount();
    const std::uint32_t* indices = polygon->VertexIndices();
    corners.clear();
    for (std::uint32_t c = 0; c < n && indices != nullptr; ++c) {
      // A corner naming no vertex makes the polygon unusable: no position.
      if (indices[c] >= vertexCount) continue;
      const PolygonVertex vertex = mesh.VertexAt(indices[c]);
      corners.push_back({vertex.X(), vertex.Y(), vertex.Z()});
    }
    const Bounds box = BoxOf(corners);
    stats.bounds.Add(box);
    if (n == 3) ++stats.triangles;
    if (n == 4) ++stats.quads;
    if (n > 4) ++stats.larger;
    if (corners.size() < 3 || corners.size() != n || HasNoArea(corners, box) || HasRepeatedPosition(corners)) {
      ++stats.degenerate;
    }
  }
  return stats;
}

}  // namespace Ovrin
