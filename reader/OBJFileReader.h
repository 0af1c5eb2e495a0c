#pragma once

// Public surface fixed for the rest of the plug-in; the reading itself is
// declared and built in this folder.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics/DiagnosticLog.h"
#include "framework/UTF16String.h"
#include "materials/MTLMaterial.h"
#include "reader/OBJModelData.h"
#include "reader/OBJReadScope.h"
#include "text/TextLineReader.h"

namespace Ovrin {

class MTLFileReader;
struct VertexLineReading;

class OBJFileReader {
 public:
  explicit OBJFileReader(OBJReadScope readScope);
  virtual ~OBJFileReader();
  OBJFileReader(const OBJFileReader&) = delete;
  OBJFileReader& operator=(const OBJFileReader&) = delete;

  // Reads the file in two passes; false only when the path is empty or the
  // file cannot be opened. Called once per reader.
  bool Read(const UTF16String& path);

  // A file of at least this many bytes is read with two threads: counted in
  // two halves at once, then its coordinates read on the second thread while
  // this one reads the rest. By default from 1 MiB on a machine of several
  // cores, and never on one core. The result is the same either way.
  static constexpr std::uint64_t kNeverParallel = UINT64_MAX;
  void SetParallelThreshold(std::uint64_t fileBytes) noexcept { parallelFrom = fileBytes; }

  // With a log, the read notes there, with file and line, what it does not
  // take as written, and names the faces that may be noted once they are
  // polygons. Without one (the default) it looks at nothing of the kind.
  void SetDiagnostics(DiagnosticLog* log) noexcept { diagnostics = log; }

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
  // What one pass over the file acts on: the coordinate lines, everything
  // else, or both. Passes with different parts touch disjoint data.
  enum PassParts : unsigned { kCoordinates = 1, kTheRest = 2, kEverything = 3 };

  // What the counting pass finds in a part of the file.
  struct Tally {
    std::int32_t positions = 0;  // each saturates at INT32_MAX
    std::int32_t normals = 0;
    std::int32_t textureVertices = 0;
    std::size_t faceLines = 0;
    std::size_t corners = 0;
    void Add(const Tally& other) noexcept;
  };

  // What a pass notes, when it notes: a log of its own, so that passes on
  // two threads share nothing.
  struct PassNotes {
    DiagnosticLog log;
    TextLineReader* source = nullptr;
    std::uint32_t file = 0;
    std::uint64_t Line() noexcept { return source->LineNumber(); }
  };
  // How the word of a face corner was read.
  struct CornerReading {
    bool position = false;  // an index was read for each of these
    bool texture = false;
    bool normal = false;
    bool zero = false;     // one of them was written 0
    bool partial = false;  // a slash without an index after it, or text after the last index
  };
  // What the corners of one face line had, so far.
  struct FaceReading {
    bool comment = false;
    bool leftOut = false;  // a corner designates no vertex
    bool withNormal = false;
    bool withoutNormal = false;
    bool withTexture = false;
    bool withoutTexture = false;
    bool repeated = false;
  };
  struct MaterialUse {
    std::uint64_t count = 0;
    std::vector<std::uint64_t> lines;  // the first ones
  };

  bool CountElements(const UTF16String& path);
  void ResolveMaterialNames();
  static Tally CountPart(TextLineReader& source);
  bool ParseElements(const UTF16String& path);
  // Both parts of the file, on two threads when it is large.
  template <bool kDiagnose>
  bool ParseParts(const std::string& utf8Path, PassNotes* restNotes, PassNotes* coordinateNotes);
  template <bool kDiagnose>
  bool ParsePass(TextLineReader& source, const std::string& utf8Path, unsigned parts, PassNotes* notes);

  void ParsePositionLine(std::string_view line);
  void ParseNormalLine(std::string_view line);
  void ParseTextureVertexLine(std::string_view line);
  // A coordinate line read with an account of what was not taken.
  template <class Value>
  Value ParseNotedVertexLine(std::string_view line, std::string_view keyword, PassNotes& notes);
  void NoteVertexLine(std::string_view keyword, const VertexLineReading& reading, PassNotes& notes);
  template <bool kDiagnose>
  void ParseFaceLine(std::string_view line, const ElementCounts& read, PassNotes* notes);
  // One corner from the word at p, which is left at the word's end; the line
  // runs from begin to end. With kDiagnose, says how the word was read.
  template <bool kDiagnose>
  OBJFaceVertex ParseFaceVertex(const char*& p, const char* begin, const char* end, const ElementCounts& read,
                                CornerReading* reading) const noexcept;
  void NoteCorner(std::string_view word, const OBJFaceVertex& corner, const CornerReading& reading, FaceReading& face,
                  PassNotes& notes) const;
  // A line of a kind that the pass does not read.
  void NoteNotRead(std::string_view line, bool groupsHonoured, bool objectsHonoured, PassNotes& notes) const;
  void NoteMaterialUse(PassNotes& notes);
  // A library of an "mtllib " line that could not be read under any name.
  void NoteLibraryNotRead(std::string_view name, std::string_view wholeName, PassNotes& notes);
  void NoteUndefinedMaterials(PassNotes& notes);
  void ParseGroupLine(std::string_view line);
  void ParseObjectLine(std::string_view line);
  void ParseUseMtlLine(std::string_view line);
  void ParseMtlLibLine(std::string_view line, PassNotes* notes);
  // The words after a "g " or "o " keyword joined by single blanks into
  // `key`; returns the last word. Both are made readable UTF-8.
  std::string_view ReadKey(std::string_view line);

  std::unique_ptr<OBJModelData> modelData;
  std::int32_t currentGroup = -1;
  std::int32_t currentObject = -1;
  OBJReadScope scope;
  std::int32_t positionCount = 0;
  std::int32_t textureVertexCount = 0;
  std::int32_t normalCount = 0;
  std::uint64_t parallelFrom;
  std::uint64_t fileSize = 0;
  UTF16String directory;
  std::unique_ptr<MTLFileReader> mtlReader;
  std::string currentMaterial;

  DiagnosticLog* diagnostics = nullptr;
  // Materials named by "usemtl " lines before any library defined them.
  std::unordered_map<std::string, MaterialUse, KeyHash, std::equal_to<>> materialUses;

  // Key -> index of the first group or object with that key.
  KeyIndex groupIndex;
  KeyIndex objectIndex;
  TextLineReader lines;
  // Buffers reused from line to line.
  std::vector<OBJFaceVertex> corners;
  std::string key;
  std::string readableName;
};

}  // namespace Ovrin
