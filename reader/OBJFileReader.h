#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics/DiagnosticLog.h"
#include "framework/IndexHashTable.h"
#include "framework/UTF16String.h"
#include "reader/OBJMaterialLibraries.h"
#include "reader/OBJModelData.h"
#include "reader/OBJReadScope.h"
#include "text/TextLineReader.h"

namespace Ovrin {

class WorkThreads;

// Reads one OBJ file into an OBJModelData: the vertices, normals, texture
// vertices and faces, and, as far as the scope asks, the groups and objects,
// with each face's material name. A first pass counts what the file holds so
// that the second writes into arrays of their final size; malformed content
// never fails the read. The material libraries it names are handed to an
// OBJMaterialLibraries as they are met.
class OBJFileReader {
 public:
  // The libraries an "mtllib" line names go to materialLibraries; without
  // it they are not read.
  explicit OBJFileReader(OBJReadScope readScope, OBJMaterialLibraries* materialLibraries = nullptr);
  ~OBJFileReader();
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

  // With a log, the read notes there, with file and line, what it does not
  // take as written, and names the faces that may be noted once they are
  // polygons. Without one (the default) it looks at nothing of the kind.
  void SetDiagnostics(DiagnosticLog* log) noexcept { diagnostics = log; }

  // Consumers may move sequences out of the model once they own copies.
  OBJModelData* ModelData() const noexcept { return modelData.get(); }
  // Whether the file has an "mtllib" line.
  bool NamesMaterialLibraries() const noexcept { return namesLibraries; }

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };

  // Elements of each kind read so far, against which relative indices count.
  struct ElementCounts {
    std::int64_t positions = 0;
    std::int64_t textureVertices = 0;
    std::int64_t normals = 0;
  };

  // What the counting pass finds in a chunk, exactly what the parsing will
  // write there: elements, faces and corners.
  struct Counts {
    ElementCounts elements;
    std::size_t faces = 0;
    std::size_t corners = 0;
  };
  // A statement that organises faces, kept by the chunk that reads it for the
  // merge, with the number of the chunk's faces before it. The chunk's thread
  // reads it as far as its place in the file does not matter
  // (PrepareStatements), so that the merge only looks keys up.
  struct Statement {
    enum Kind : char { kGroup, kObject, kUseMtl, kMtlLib } kind;
    std::size_t facesBefore;
    // The line as read; prepared, the key of a group or object, the name of
    // a material.
    std::string text;
    std::uint64_t lineNumber;  // in the chunk; 0 without diagnostics
    // Prepared: a group or object has a name, a material line a word.
    bool named = false;
    std::size_t hash = 0;        // of a prepared key
    std::size_t nameLength = 0;  // of a prepared key's name, its tail
  };
  struct Chunk {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    Counts counted;
    Counts first;  // the elements, faces and corners of the chunks before
    std::vector<Statement> statements;
    // With diagnostics: what the chunk notes, with its line numbers counted
    // from its start, and the physical lines it holds.
    std::unique_ptr<DiagnosticLog> notes;
    std::uint64_t lines = 0;
    std::uint64_t linesBefore = 0;
  };
  // Where a chunk notes, when it notes.
  struct LineNotes {
    DiagnosticLog& log;
    TextLineReader& source;
    std::uint64_t Line() noexcept { return source.LineNumber(); }
  };
  // How the word of a face corner was read.
  struct CornerReading {
    static constexpr unsigned kPosition = 1;  // an index was read for each of these
    static constexpr unsigned kTexture = 2;
    static constexpr unsigned kNormal = 4;
    static constexpr unsigned kZero = 8;      // one of them was written 0
    static constexpr unsigned kPartial = 16;  // a slash without an index after it, or text after the last index
    unsigned bits = 0;
    bool Has(unsigned what) const noexcept { return (bits & what) != 0; }
  };
  // What the corners of one face line had, so far.
  struct FaceReading {
    bool comment = false;  // the words from here on are a comment's
  };
  struct MaterialUse {
    std::uint64_t count = 0;
    std::vector<std::uint64_t> lines;  // the first ones
  };
  // Faces [first, end) of one group and object (-1: none).
  struct FaceRun {
    std::size_t first;
    std::size_t end;
    std::int32_t group;
    std::int32_t object;
  };
  bool CountElements(const std::string& utf8Path);
  Counts CountChunk(TextLineReader& source) const;
  bool ParseElements(const std::string& utf8Path);
  bool ParseChunk(Chunk& chunk, const std::string& utf8Path);
  template <bool kDiagnose>
  bool ParseChunkLines(Chunk& chunk, const std::string& utf8Path);
  // The statements of the chunks, replayed as chunks are parsed or all at
  // once after the parse, then each group's and object's faces listed.
  void Merge();
  void EndRun(std::size_t end);
  void ReplayChunk(Chunk& chunk, bool deferLibraries);
  void ReplayParsedChunks();
  void FillFaceLists(const std::vector<FaceRun>& runs);
  // With the file in chunks on several threads, the block of face lists is
  // made before the parse, as large as they may come to be, and a thread
  // past its last chunk faults in what the chunks parsed so far will surely
  // fill, while others still parse: the fill then meets few faults.
  void MakeListBlock();
  void NoteChunkLists(const Chunk& chunk) noexcept;
  void FaultInLists() noexcept;
  void ResolveMaterialNames();
  // work(i) for every i in [0, n), in order, then done() once on each
  // thread that took any.
  void Each(std::size_t n, const std::function<void(std::size_t)>& work, const std::function<void()>& done = {});
  std::size_t BlockSizeFor(const Chunk& chunk) const noexcept;

  // How a line is parsed: kPlain as without diagnostics; kFlagged the same,
  // and says whether the line may hold content not taken as written; kNoted
  // notes that content, for the few lines flagged.
  enum class Parse { kPlain, kFlagged, kNoted };
  // The number of corners of a face line, the first `room` of them written
  // in place from out on, the others nowhere; with kNoted, notes what they
  // lose and says in face what they have. With kFlagged, sets flagged when
  // the line is to be noted.
  template <Parse kParse>
  [[gnu::always_inline]] std::size_t ParseFaceLine(std::string_view line, const ElementCounts& read, OBJFaceVertex* out,
                                                   std::size_t room, bool& flagged, FaceReading* face,
                                                   LineNotes* notes) const;
  // One corner from the word at p, which is left at the word's end; the line
  // runs from begin to end. With kNoted, says in reading how the word was
  // read; with kFlagged, sets odd when it was not read as usual.
  template <Parse kParse>
  [[gnu::always_inline]] OBJFaceVertex ParseFaceVertex(const char*& p, const char* begin, const char* end,
                                                       const ElementCounts& read, CornerReading* reading,
                                                       volatile bool& odd) const noexcept;
  // ParseFaceLine<kFlagged> out of the line walk, where the registers it
  // needs would cost every line.
  // Returned in two registers.
  struct FlaggedFace {
    std::size_t count = 0;
    bool flagged = false;
  };
  [[gnu::noinline]] FlaggedFace ParseFlaggedFaceLine(std::string_view line, const ElementCounts& read,
                                                     OBJFaceVertex* out, std::size_t room) const;
  // A flagged face line parsed again, noting.
  [[gnu::noinline]] void NoteFaceLine(std::string_view line, const ElementCounts& read, LineNotes& notes) const;
  // A coordinate line that was not the usual: its wanted numbers and nothing
  // but white space after them.
  [[gnu::noinline]] static void NoteCoordinateLine(std::string_view line, std::string_view keyword, LineNotes& notes);
  void NoteCorner(std::string_view word, const OBJFaceVertex& corner, const CornerReading& reading, FaceReading& face,
                  LineNotes& notes) const;
  // A line of a kind that is not read.
  void NoteNotRead(std::string_view line, LineNotes& notes) const;
  void NoteMaterialUse(std::uint64_t line);
  void NoteUndefinedMaterials();
  bool Selects(const std::string& materialName) const;
  // A library of an "mtllib " line that could not be read under any name.
  void NoteLibraryNotRead(std::string_view name, std::string_view wholeName, std::uint64_t line);
  // Reads each group, object and material line of the chunk into its key or
  // name; what it may use is the chunk's alone.
  static void PrepareStatements(Chunk& chunk);
  // A prepared statement, whose key the record it makes may take.
  void AddGroup(Statement& statement);
  void AddObject(Statement& statement);
  // line: its number, for the diagnostics.
  void ParseMtlLibLine(std::string_view line, std::uint64_t lineNumber);
  void PrefetchGroupAfter(const std::vector<Statement>& statements, std::size_t at) const;

  std::unique_ptr<OBJModelData> modelData;
  std::int32_t currentGroup = -1;
  std::int32_t currentObject = -1;
  OBJReadScope scope;
  bool groupsHonoured;
  bool objectsHonoured;
  // Saturated at INT32_MAX.
  std::int32_t textureVertexCount = 0;
  std::int32_t normalCount = 0;
  std::uint64_t positionsInFile = 0;  // of the whole file, once counted
  // A corner's position taken as unsigned designates a vertex below this.
  std::uint32_t positionLimit = 0;
  WorkThreads* workThreads = nullptr;
  std::uint64_t forcedChunkBytes = 0;
  std::uint64_t fileSize = 0;
  UTF16String directory;
  OBJMaterialLibraries* libraries;
  bool namesLibraries = false;
  std::string currentMaterial;
  std::vector<Chunk> chunks;
  // The replay: faces from runStart on are not yet in a run.
  std::vector<FaceRun> faceRuns;
  std::size_t runStart = 0;
  // Without diagnostics and with several chunks, the chunks are replayed as
  // they are parsed (ReplayParsedChunks): per chunk whether it is parsed,
  // the chunks replayed, and whether a thread replays; the libraries that
  // "mtllib" lines name wait for the end of the parse, to be read in order
  // on the calling thread.
  static constexpr char kChunkParsed = 1;
  static constexpr char kChunkFailed = 2;
  std::unique_ptr<std::atomic<char>[]> chunkStates;
  std::size_t replayedChunks = 0;
  std::atomic<bool> replaying{false};
  std::vector<std::string> libraryLines;
  // The block made by MakeListBlock: its size in faces, the faces parsed
  // chunks surely list, the chunks parsed, and the next 2 MiB stretch of the
  // block to fault in.
  std::size_t listBlockSize = 0;
  std::atomic<std::size_t> surelyListed{0};
  std::atomic<std::size_t> chunksParsed{0};
  std::atomic<std::size_t> nextStretch{0};
  TextLineReader::BufferPool lineBuffers;  // of the chunks' readers, during a read
  DiagnosticLog* diagnostics = nullptr;
  // Materials named by "usemtl " lines before any library defined them.
  std::unordered_map<std::string, MaterialUse, KeyHash, std::equal_to<>> materialUses;

  // Positions in the model's groups and objects by key, the keys being the
  // records' own: a file of 200,000 groups keeps no second copy of them.
  IndexHashTable groupIndex;
  IndexHashTable objectIndex;
};

}  // namespace Ovrin
