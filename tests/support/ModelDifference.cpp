/*
 * Compares two models and names the first part that differs, or returns an empty string when none
 * does. Vertex arrays come first, then each face with its material, then groups and objects.
 * Counts are compared before elements, so an index taken from one model is valid in the other.
 */
#include "tests/support/ModelDifference.h"

#include <algorithm>
#include <cstring>

namespace Ovrin::TestSupport {

namespace {

// Bytewise, so 0.0 and -0.0 differ while identical NaNs match. Empty sequences skip memcmp,
// because data() may then be null.
template <class Sequence>
bool SameBits(const Sequence& a, const Sequence& b) {
  using Value = typename Sequence::value_type;
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Value)) == 0);
}

template <class Record>
std::string FirstRecordDifference(const char* kind, const std::vector<Record>& a, const std::vector<Record>& b) {
  if (a.size() != b.size()) return std::string(kind) + " count";
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string where = std::string(kind) + " " + std::to_string(i);
    if (a[i].Name() != b[i].Name()) return where + " name";
    if (a[i].key != b[i].key) return where + " key";
    if (a[i].faceIndices != b[i].faceIndices) return where + " faces";
    // Lets the template also accept records that have no groupIndices.
    if constexpr (requires { a[i].groupIndices; }) {
      if (a[i].groupIndices != b[i].groupIndices) return where + " groups";
    }
  }
  return {};
}

}  // namespace

std::string FirstModelDifference(const OBJModelData& a, const OBJModelData& b) {
  if (!SameBits(a.positions, b.positions)) return "positions";
  if (!SameBits(a.normals, b.normals)) return "normals";
  if (!SameBits(a.textureVertices, b.textureVertices)) return "texture vertices";
  if (a.faces.size() != b.faces.size()) return "face count";
  for (std::size_t face = 0; face < a.faces.size(); ++face) {
    const OBJFaceList::Face x = a.faces[face];
    const OBJFaceList::Face y = b.faces[face];
    // The size test must come first: std::equal is given no end for y.
    if (x.size() != y.size() || !std::equal(x.begin(), x.end(), y.begin())) return "face " + std::to_string(face);
    const std::string* first = a.faceMaterials.Find(static_cast<std::uint32_t>(face));
    const std::string* second = b.faceMaterials.Find(static_cast<std::uint32_t>(face));
    // Null on both sides counts as equal, null on one side as a difference; otherwise the names
    // are compared, not the pointers.
    if ((first == nullptr) != (second == nullptr) || (first != nullptr && *first != *second)) {
      return "material of face " + std::to_string(face);
    }
  }
  if (std::string difference = FirstRecordDifference("group", a.groups, b.groups); !difference.empty()) {
    return difference;
  }
  return FirstRecordDifference("object", a.objects, b.objects);
}

}  // namespace Ovrin::TestSupport
