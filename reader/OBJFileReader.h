#pragma once

// Public surface fixed for the rest of the plug-in; the reading itself is
// declared and built in this folder.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/UTF16String.h"
#include "materials/MTLMaterial.h"
#include "reader/OBJModelData.h"
#include "reader/OBJReadScope.h"
#include "text/TextLineReader.h"

namespace Ovrin {

class MTLFileReader;
class WorkThreads;

class OBJFileReader {
 public:
  explicit OBJFileReader(OBJReadScope readScope);
  virtual ~OBJFileReader();
  OBJFileReader(const OBJFileReader&) = delete;
  OBJFileReader& operator=(const OBJFileReader&) = delete;

  // Reads the file in two passes; false only when the path is empty or the
  // file cannot be opened. Called once per reader.
  bool Read(const UTF16String& path);

  // The threads the reading may use; null, the default, is the calling
  // thread alone. The file is cut into chunks at line starts that no
  // continuation crosses, counted and parsed at once and merged into the
  // model one thread makes: the result is the same at every thread count.
  void SetThreads(WorkThreads* threads) noexcept { workThreads = threads; }
  // Below this size a file is one chunk: threads would cost more than they
  // save.
  static constexpr std::uint64_t kParallelFrom = std::uint64_t{1} << 20;
  // Cuts the file into chunks of about this many bytes whatever its size and
  // the threads (0: as size and threads warrant), so that tests can put
  // chunk borders everywhere.
  void SetChunkBytes(std::uint64_t bytes) noexcept { forcedChunkBytes = bytes; }

  // Consumers may move sequences out of the model once they own copies.
  OBJModelData* ModelData() const noexcept { return modelData.get(); }
  // The materials of every library the "mtllib " lines name, or null without
  // such a line.
  const MTLMaterialTable* Materials() const noexcept;

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  using KeyIndex = std::unordered_map<std::string, std::int32_t, KeyHash, std::equal_to<>>;

  // Elements of each kind read so far, against which relative indices count.
  struct ElementCounts {
    std::int64_t positions = 0;
    std::int64_t textureVertices = 0;
    std::int64_t normals = 0;
  };

  // What the counting pass finds in a chunk: exactly what the parsing will
  // write there.
  struct Tally {
    ElementCounts elements;
    std::size_t faces = 0;
    std::size_t corners = 0;
  };
  // A statement that organises faces, kept by the chunk that reads it for the
  // merge, with the number of the chunk's faces before it.
  struct Statement {
    enum Kind : char { kGroup, kObject, kUseMtl, kMtlLib } kind;
    std::size_t facesBefore;
    std::string line;
  };
  struct Chunk {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    Tally counted;
    Tally first;  // the elements, faces and corners of the chunks before
    std::vector<Statement> statements;
  };
  // Faces [first, end) of one group and object (-1: none).
  struct FaceRun {
    std::size_t first;
    std::size_t end;
    std::int32_t group;
    std::int32_t object;
  };
  bool CountElements(const std::string& utf8Path);
  Tally CountChunk(TextLineReader& source) const;
  bool ParseElements(const std::string& utf8Path);
  bool ParseChunk(Chunk& chunk, const std::string& utf8Path);
  bool ParseChunkLines(Chunk& chunk, const std::string& utf8Path);
  void Merge();
  void FillFaceLists(const std::vector<FaceRun>& runs);
  void ResolveMaterialNames();
  void Each(std::size_t n, const std::function<void(std::size_t)>& work);
  std::size_t BlockSizeFor(const Chunk& chunk) const noexcept;

  void ParseFaceLine(std::string_view line, const ElementCounts& read, std::vector<OBJFaceVertex>& corners) const;
  // One corner from the word at p, which is left at the word's end; the line
  // runs from begin to end.
  OBJFaceVertex ParseFaceVertex(const char*& p, const char* begin, const char* end,
                                const ElementCounts& read) const noexcept;
  void ParseGroupLine(std::string_view line);
  void ParseObjectLine(std::string_view line);
  void ParseUseMtlLine(std::string_view line);
  void ParseMtlLibLine(std::string_view line);
  // The words after a "g " or "o " keyword joined by single blanks into
  // `key`; returns the last word. Both are made readable UTF-8.
  std::string_view ReadKey(std::string_view line);

  std::unique_ptr<OBJModelData> modelData;
  std::int32_t currentGroup = -1;
  std::int32_t currentObject = -1;
  OBJReadScope scope;
  bool groupsHonoured;
  bool objectsHonoured;
  // Saturated at INT32_MAX.
  std::int32_t textureVertexCount = 0;
  std::int32_t normalCount = 0;
  WorkThreads* workThreads = nullptr;
  std::uint64_t forcedChunkBytes = 0;
  std::uint64_t fileSize = 0;
  UTF16String directory;
  std::unique_ptr<MTLFileReader> mtlReader;
  std::string currentMaterial;
  std::vector<Chunk> chunks;

  // Key -> index of the first group or object with that key.
  KeyIndex groupIndex;
  KeyIndex objectIndex;
  // Reused from line to line.
  std::string key;
  std::string readableName;
};

}  // namespace Ovrin
