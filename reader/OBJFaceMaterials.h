#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Ovrin {

// Face index -> material name, answering as an ordered map would, but stored
// as runs of consecutive faces that share one interned name: files switch
// material rarely, and a node per face would cost more than the face itself.
class OBJFaceMaterials {
 public:
  static constexpr std::uint32_t kNoName = 0xFFFFFFFFu;

  // Faces arrive in increasing order; a face set twice keeps the later name.
  void Set(std::uint32_t face, std::string_view name);
  // Every face of [first, end), none of them set yet and all past the faces
  // set so far.
  void SetRange(std::uint32_t first, std::uint32_t end, std::string_view name);
  // Gives every face of the name at `index` another name; the index stays,
  // even where another index holds that name already.
  void Rename(std::uint32_t index, std::string_view name);

  // The name of a face, or null when it has none.
  const std::string* Find(std::uint32_t face) const noexcept;
  // Index of the face's name in Names(), or kNoName.
  std::uint32_t NameIndex(std::uint32_t face) const noexcept;
  // The same, also giving the faces [first, end) around face that have the
  // same answer: a consumer walking the faces then looks up once per run.
  std::uint32_t NameIndex(std::uint32_t face, std::uint32_t& first, std::uint32_t& end) const noexcept;
  // The same, trying first the run the caller's previous lookup ended at
  // (hint, kept by the caller, any value at first) and the one after it: a
  // caller walking the faces in order, mesh after mesh, finds each run
  // without a search.
  std::uint32_t NameIndex(std::uint32_t face, std::uint32_t& first, std::uint32_t& end,
                          std::size_t& hint) const noexcept;
  bool Contains(std::uint32_t face) const noexcept { return NameIndex(face) != kNoName; }
  // Number of faces that have a name (the size of the equivalent map).
  std::size_t size() const noexcept { return namedFaces; }
  bool empty() const noexcept { return runs.empty(); }
  const std::vector<std::string>& Names() const noexcept { return names; }

 private:
  struct Run {
    std::uint32_t firstFace;
    std::uint32_t endFace;  // one past the last face of the run
    std::uint32_t name;
  };
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
  };

  std::uint32_t Intern(std::string_view name);

  std::vector<Run> runs;
  std::vector<std::string> names;
  // Transparent, so that looking a name up costs no string.
  std::unordered_map<std::string, std::uint32_t, NameHash, std::equal_to<>> nameIndex;
  std::size_t namedFaces = 0;
};

}  // namespace Ovrin
