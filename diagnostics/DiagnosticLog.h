#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Ovrin {

class EventManager;

// Every kind of content an import may not take as written. The order is the
// order of the summaries.
enum class DiagnosticKind : std::uint8_t {
  // The file as a whole.
  kFileNotRegular,
  kFileNotReadable,
  kFileWithoutFaces,
  // OBJ statements that are not read.
  kPointStatement,
  kLineStatement,
  kSmoothingStatement,
  kParameterVertexStatement,
  kFreeFormStatement,
  kOtherStatement,
  kUnknownStatement,
  kEmptyStatement,
  // Coordinate lines.
  kNumberNotRead,
  kExtraCoordinates,
  // Face lines, and the polygons made of them.
  kCornerNotIndex,
  kCornerComment,
  kCornerIndexZero,
  kCornerPastLastVertex,
  kCornerBeforeFirstVertex,
  kCornerIndexNotRead,
  kNormalIndexOutside,
  kTextureIndexOutside,
  kFaceTooFewCorners,
  kNormalsGivenUp,
  kTexturesGivenUp,
  kRepeatedCornersDropped,
  kFaceInNoMesh,
  // Materials.
  kUndefinedMaterial,
  kLibraryNotRead,
  kMaterialDefinedTwice,
  kMtlNumberNotRead,
  kMtlMapNotRead,
  kMtlStatementNotRead,
  kMtlUnknownStatement,
  kCount
};

inline constexpr std::size_t kDiagnosticKinds = static_cast<std::size_t>(DiagnosticKind::kCount);

// The short stable name of a kind, such as "face-corner-past-last-vertex".
std::string_view DiagnosticCode(DiagnosticKind kind) noexcept;

// One event of the account: an occurrence, or the summary of a kind.
struct Diagnostic {
  DiagnosticKind kind;
  std::string file;     // empty for a summary over several files
  std::uint64_t line;   // 1-based; 0 for the whole file and for a summary
  std::uint64_t count;  // 1, or for a summary the occurrences in all
  std::string message;  // names file and line
  bool summary;
};

// What an import did not take as written, bounded whatever the input: per
// kind a count, and the first kShownPerKind occurrences in file order, each
// with its file, line and text. The text of an occurrence is made only when
// it is kept. Logs of parts of a file, or of passes over it, merge into one.
class DiagnosticLog {
 public:
  static constexpr std::size_t kShownPerKind = 20;

  // Files are numbered in the order they are first named; the account lists
  // them in that order.
  std::uint32_t FileNumber(std::string_view path);

  // An empty log that numbers files as this one does, for notes taken at
  // once with others' and merged back.
  DiagnosticLog Branch() const {
    DiagnosticLog branch;
    branch.files = files;
    return branch;
  }

  // Counts one occurrence at line (0: the whole file) of file, and keeps it,
  // with the text describe() gives, while it is among the first of its kind.
  template <class Describe>
  void Note(DiagnosticKind kind, std::uint32_t file, std::uint64_t line, Describe&& describe) {
    PerKind& found = Counted(kind, file, 1);
    if (found.shown.size() == kShownPerKind && !Before(file, line, found.shown.back())) return;
    Keep(found, Entry{file, line, std::string(describe())});
  }

  // Counts occurrences that are known not to be among the first shown.
  void CountMore(DiagnosticKind kind, std::uint32_t file, std::uint64_t count);

  std::uint64_t Count(DiagnosticKind kind) const noexcept { return kinds[static_cast<std::size_t>(kind)].count; }
  std::uint64_t Total() const noexcept;
  // Forgets every occurrence of the kind.
  void Discard(DiagnosticKind kind) noexcept;

  // Room for the lines of faces [0, count), which the reader writes as it
  // meets them, for what is noted once they are polygons; left unwritten
  // until then. A line past 32 bits is kept as UINT32_MAX.
  std::uint32_t* FaceLines(std::size_t count);
  // 0 for a face of no known line.
  std::uint64_t LineOfFace(std::uint32_t face) const noexcept;

  // Takes over what another log found. The lines of its first file are
  // counted from lineOffset on (a part of the file that starts after
  // lineOffset lines), and so are those of its faces; its faces are
  // numbered from faceOffset on and must follow the faces of this log.
  // Its face lines are moved, not copied.
  void Merge(DiagnosticLog&& other, std::uint64_t lineOffset = 0, std::uint32_t faceOffset = 0);

  // The account: the occurrences kept, in file order, then a summary of each
  // kind that had more of them.
  std::vector<Diagnostic> Account() const;
  // Sends the account to the host as warning events.
  void Report(const EventManager& manager) const;

 private:
  struct Entry {
    std::uint32_t file;
    std::uint64_t line;
    std::string text;
  };
  struct PerKind {
    std::uint64_t count = 0;
    std::uint32_t file = 0;  // of the first occurrence
    bool severalFiles = false;
    std::vector<Entry> shown;  // in file order
  };

  static bool Before(std::uint32_t file, std::uint64_t line, const Entry& entry) noexcept {
    return file != entry.file ? file < entry.file : line < entry.line;
  }
  static void Keep(PerKind& kind, Entry entry);
  PerKind& Counted(DiagnosticKind kind, std::uint32_t file, std::uint64_t count) noexcept;

  std::array<PerKind, kDiagnosticKinds> kinds;
  std::vector<std::string> files;
  // The face lines of one part of the file, counted from lineOffset on.
  struct FaceLineRun {
    std::uint32_t firstFace;
    std::uint64_t lineOffset;
    std::unique_ptr<std::uint32_t[]> lines;
    std::size_t count;
  };
  std::vector<FaceLineRun> faceLines;  // by first face
};

// A word of the file as an account quotes it: in single quotes, at most 40
// bytes of it, bytes that are no printable text as \xNN.
std::string Quoted(std::string_view bytes, std::size_t mostBytes = 40);
// A count with thousands separated by commas: 9,812.
std::string Thousands(std::uint64_t value);
// The count and the noun that fits it: "1 vertex", "9,812 vertices".
std::string Counted(std::uint64_t count, std::string_view one, std::string_view many);

}  // namespace Ovrin
