/*
 * Turns departures from what the reader expects into diagnostic messages. The line-level methods
 * judge coordinate lines, face corners and unread statements, and write to the log behind
 * LineNotes, whose line numbers come from the chunk's own source. The material and library methods
 * write straight to the reader's diagnostics, with line numbers handed to them. Undefined
 * materials take two steps: uses are gathered in materialUses while the statements are taken in,
 * and judged once the libraries have been read. Messages go to the log as callables, so the text
 * is not put together before the log asks for it.
 */
#include "reader/OBJFileReader.h"

// What OBJFileReader notes, when asked to, about content it does not take as
// written.

#include <algorithm>
#include <array>

#include "diagnostics/FileDiagnostics.h"
#include "reader/ParseVertexLine.h"
#include "text/Keyword.h"
#include "text/NumberScan.h"

namespace Ovrin {
namespace {

// The first word of a trimmed line: its keyword.
std::string_view Keyword(std::string_view line) noexcept {
  // The result is a view into line, with no copy. White space at the front would give an empty
  // word, so a caller with untrimmed text skips it first.
  std::size_t length = 0;
  while (length < line.size() && !IsCSpace(line[length])) ++length;
  return line.substr(0, length);
}

template <std::size_t N>
bool OneOf(std::string_view word, const std::array<std::string_view, N>& words) noexcept {
  return std::find(words.begin(), words.end(), word) != words.end();
}

constexpr std::array<std::string_view, 14> kFreeFormKeywords = {
    "cstype", "deg", "bmat", "step", "curv", "curv2", "surf", "parm", "trim", "hole", "scrv", "sp", "end", "con"};
constexpr std::array<std::string_view, 11> kAttributeKeywords = {
    "mg", "bevel", "c_interp", "d_interp", "lod", "usemap", "maplib", "shadow_obj", "trace_obj", "ctech", "stech"};
constexpr std::array<std::string_view, 8> kReadKeywords = {"v", "vn", "vt", "f", "g", "o", "mtllib", "usemtl"};

}  // namespace

void OBJFileReader::NoteCoordinateLine(std::string_view line, std::string_view keyword, LineNotes& notes) {
  // The numbers are read again here to learn how many succeeded, why the reading stopped and what
  // text is left over.
  const VertexLineReading reading = ReadVertexLine(line, keyword);
  // The keyword comes with the character that ends it, which is dropped: "vt " becomes "vt".
  const std::string name(keyword.substr(0, keyword.size() - 1));
  const bool texture = name == "vt";
  const int wanted = texture ? 2 : 3;
  std::string_view rest = reading.rest;
  const auto skipSpace = [&] {
    while (!rest.empty() && IsCSpace(rest.front())) rest.remove_prefix(1);
  };
  // Brings rest to the first word not taken, which the messages below quote.
  skipSpace();
  if (reading.read < wanted) {
    // "vt u" is complete: v defaults to 0.
    if (rest.empty() && texture) return;
    notes.log.Note(DiagnosticKind::kNumberNotRead, 0, notes.Line(), [&] {
      // Counted from 1, while reading.read is the number of good coordinates before it: "v 1 x 3"
      // reads 1, so the message names coordinate 2 and quotes "x".
      const std::string ordinal = std::to_string(reading.read + 1);
      if (rest.empty()) {
        return "'" + name + "' line with " + std::to_string(reading.read) + " of " + std::to_string(wanted) +
               " coordinates; the missing ones count as 0";
      }
      const std::string why = reading.failure == ScanStatus::kOutOfRange ? " is out of range" : " is not a number";
      return "'" + name + "' coordinate " + ordinal + " " + Quoted(Keyword(rest)) + why +
             "; it and those after it count as 0";
    });
    // The words left over include wanted coordinates here, so they must not go on to be counted as
    // extra ones.
    return;
  }
  // What follows the coordinates read: numbers, then perhaps other text. A
  // comment is no content.
  int extra = 0;
  // Only the first extra number is kept, because its value and wording matter only when it is the
  // sole one.
  double firstValue = 0.0;
  std::string_view firstWord;
  std::string_view text;
  for (;;) {
    skipSpace();
    if (rest.empty() || rest.front() == '#') break;
    const DoubleScan scan = ScanDouble(rest);
    // A number has to end at white space or at the end of the line, so "5abc" is text as a whole.
    // A scan that used nothing stops here too, since rest starts with a visible character; each
    // further pass therefore shortens rest and the loop ends. A number out of range is not
    // kInvalid and still counts as a number.
    if (scan.status == ScanStatus::kInvalid || (scan.used < rest.size() && !IsCSpace(rest[scan.used]))) {
      // Just the first such word is quoted, and counting stops there: "v 1 2 3 7 abc 8" gives one
      // extra number and the text "abc".
      text = Keyword(rest);
      break;
    }
    if (extra == 0) {
      firstValue = scan.value;
      firstWord = rest.substr(0, scan.used);
    }
    ++extra;
    rest.remove_prefix(scan.used);
  }
  // A weight of 1 and a third texture coordinate of 0 are what the model
  // holds anyway.
  if (text.empty() && extra == 1 && firstValue == (texture ? 0.0 : 1.0) && name != "vn") return;
  // Nothing but white space or a comment followed. Past this point, no extra number means there is
  // text, which the first message relies on.
  if (text.empty() && extra == 0) return;
  notes.log.Note(DiagnosticKind::kExtraCoordinates, 0, notes.Line(), [&] {
    if (extra == 0) return "'" + name + "' line: text after the coordinates not read: " + Quoted(text);
    std::string said = "'" + name + "' line: ";
    if (name == "v" && extra == 1) {
      said += "vertex weight " + Quoted(firstWord) + " not imported";
    } else if (texture && extra == 1) {
      said += "third texture coordinate " + Quoted(firstWord) + " not imported";
    } else {
      said += std::to_string(extra) + (extra == 1 ? " number" : " numbers") + " after the coordinates not imported";
      // Three or more extras fit "v x y z r g b", hence the hint about colours.
      if (name == "v" && extra >= 3) said += " (vertex colours are not imported)";
    }
    if (!text.empty()) said += ", nor the text " + Quoted(text);
    return said;
  });
}

// Called word by word along a face line, with the same face throughout. A comment or a word
// without a position index ends the judging at once; the later checks do not exclude each other,
// so one corner may get several notes.
void OBJFileReader::NoteCorner(std::string_view word, const OBJFaceVertex& corner, const CornerReading& reading,
                               FaceReading& face, LineNotes& notes) const {
  // The counting pass gave the array its final size, so this is the total of the whole file, even
  // while chunks are still being parsed.
  const std::int64_t positionCount = static_cast<std::int64_t>(modelData->positions.size());
  if (face.comment) return;  // a word of the comment
  DiagnosticLog& log = notes.log;
  // Has to come before the index test, which would otherwise report "#" as a bad corner. In "f 1 2
  // 3 # a b" the "#" is noted once, and "a" and "b" are then passed over.
  if (!word.empty() && word.front() == '#') {
    face.comment = true;
    log.Note(DiagnosticKind::kCornerComment, 0, notes.Line(),
             [] { return std::string("comment behind the face corners; its words are read as corners and left out"); });
    return;
  }
  if (!reading.Has(CornerReading::kPosition)) {
    log.Note(DiagnosticKind::kCornerNotIndex, 0, notes.Line(),
             [&] { return Quoted(word) + " is not a face corner index; the corner is left out"; });
    return;
  }
  if (reading.Has(CornerReading::kPartial)) {
    log.Note(DiagnosticKind::kCornerIndexNotRead, 0, notes.Line(), [&] {
      return "face corner " + Quoted(word) + " is not read in full; what follows its last index is ignored";
    });
  }
  if (reading.Has(CornerReading::kZero)) {
    log.Note(DiagnosticKind::kCornerIndexZero, 0, notes.Line(), [&] {
      return "face corner " + Quoted(word) +
             " has an index 0, which designates no element; it counts as the element after those read so far";
    });
  }
  // Positions count from 0, so with 8 vertices 7 is the last valid one and 8 is already past the
  // end.
  if (corner.position >= positionCount) {
    log.Note(DiagnosticKind::kCornerPastLastVertex, 0, notes.Line(), [&] {
      return "face corner " + Quoted(word) + " is past the last vertex (the file has " +
             Counted(static_cast<std::uint64_t>(positionCount), "vertex", "vertices") + "); the corner is left out";
    });
  } else if (corner.position < 0) {
    log.Note(DiagnosticKind::kCornerBeforeFirstVertex, 0, notes.Line(),
             [&] { return "face corner " + Quoted(word) + " is before the first vertex; the corner is left out"; });
  }
  // The bit tells that a normal index was written; a negative value alone would not show that.
  // Unlike a bad position, this costs the corner its normal and not its place in the face.
  if (reading.Has(CornerReading::kNormal) && corner.normal < 0) {
    // The count printed is saturated, so it stops at INT32_MAX however many normals there are.
    log.Note(DiagnosticKind::kNormalIndexOutside, 0, notes.Line(), [&] {
      return "face corner " + Quoted(word) + ": its normal index is outside the file's " +
             Counted(static_cast<std::uint64_t>(normalCount), "normal", "normals") + "; the corner has no normal";
    });
  }
  if (reading.Has(CornerReading::kTexture) && corner.texture < 0) {
    log.Note(DiagnosticKind::kTextureIndexOutside, 0, notes.Line(), [&] {
      return "face corner " + Quoted(word) + ": its texture index is outside the file's " +
             Counted(static_cast<std::uint64_t>(textureVertexCount), "texture vertex", "texture vertices") +
             "; the corner has no texture coordinates";
    });
  }
}

void OBJFileReader::NoteNotRead(std::string_view line, LineNotes& notes) const {
  const std::string_view keyword = Keyword(line);
  if (OneOf(keyword, kReadKeywords)) {
    // Groups and objects the hierarchy option leaves out are the host's choice.
    if ((keyword == "g" && !groupsHonoured) || (keyword == "o" && !objectsHonoured)) return;
    notes.log.Note(DiagnosticKind::kEmptyStatement, 0, notes.Line(),
                   [&] { return Quoted(keyword) + " with nothing after it; the line is ignored"; });
    return;
  }
  // The default holds when no branch below matches; what then stays empty, and the message must
  // not use it.
  DiagnosticKind kind = DiagnosticKind::kUnknownStatement;
  std::string_view what;
  if (keyword == "p") {
    kind = DiagnosticKind::kPointStatement;
    what = "points are not imported";
  } else if (keyword == "l") {
    kind = DiagnosticKind::kLineStatement;
    what = "lines are not imported";
  } else if (keyword == "s") {
    kind = DiagnosticKind::kSmoothingStatement;
    what = "smoothing groups are not imported";
  } else if (keyword == "vp") {
    kind = DiagnosticKind::kParameterVertexStatement;
    what = "parameter-space vertices are not imported";
  } else if (OneOf(keyword, kFreeFormKeywords)) {
    kind = DiagnosticKind::kFreeFormStatement;
    what = "free-form curves and surfaces are not imported";
  } else if (OneOf(keyword, kAttributeKeywords)) {
    kind = DiagnosticKind::kOtherStatement;
    what = "display and render attributes are not imported";
  } else if (keyword == "call" || keyword == "csh") {
    // Shares its kind with the attributes above, so the two differ in the log by their text alone.
    kind = DiagnosticKind::kOtherStatement;
    what = "other files and commands are not run";
  }
  notes.log.Note(kind, 0, notes.Line(), [&] {
    if (kind == DiagnosticKind::kUnknownStatement) return Quoted(keyword) + " is no OBJ statement; the line is ignored";
    return Quoted(keyword) + " statement not read: " + std::string(what);
  });
}

// Takes the name from currentMaterial, which must already be that of the line being noted.
void OBJFileReader::NoteMaterialUse(std::uint64_t line) {
  // A name defined once stays defined; the others are judged at the end,
  // when every library has been read.
  if (Selects(currentMaterial)) return;
  auto found = materialUses.find(std::string_view(currentMaterial));
  if (found == materialUses.end()) found = materialUses.try_emplace(currentMaterial).first;
  MaterialUse& use = found->second;
  ++use.count;
  // Lines are kept up to the log's limit while count goes on, so a name used a million times takes
  // little memory. With a limit of 3, five uses would leave 3 lines and a count of 5.
  if (use.lines.size() < DiagnosticLog::kShownPerKind) use.lines.push_back(line);
}

// As ResolveMaterialNames decides: by the name, or by its first word.
bool OBJFileReader::Selects(const std::string& name) const {
  if (libraries == nullptr) return false;
  if (libraries->Defines(name)) return true;
  // For "red shiny" the whole name is tried first, then "red". Only a space divides the words
  // here, not a tab.
  const std::size_t blank = name.find(' ');
  return blank != std::string::npos && libraries->Defines(name.substr(0, blank));
}

// Needs diagnostics to be set, and must run after the last library is read. The map has no fixed
// order, so neither have the names noted; the lines of one name keep the order they were recorded
// in.
void OBJFileReader::NoteUndefinedMaterials() {
  for (const auto& [usedName, use] : materialUses) {
    // A plain reference, which the lambda may capture (a structured binding it
    // may not, for clang 14).
    const std::string& name = usedName;
    // Asked a second time because a library read after the "usemtl" line may have defined the name
    // since.
    if (Selects(name)) continue;
    for (const std::uint64_t line : use.lines) {
      diagnostics->Note(DiagnosticKind::kUndefinedMaterial, 0, line, [&] {
        return "'usemtl' names " + Quoted(name) + ", which no material library defines; its faces have no style";
      });
    }
    // Adds the uses whose lines were not kept. Each kept line was counted as well, so the
    // difference cannot fall below 0.
    diagnostics->CountMore(DiagnosticKind::kUndefinedMaterial, 0, use.count - use.lines.size());
  }
  // Empties the record, so a use is not reported twice.
  materialUses = {};
}

// Uses libraries and diagnostics without a test, so both must be set. An empty wholeName means
// there is no second name whose paths to list.
void OBJFileReader::NoteLibraryNotRead(std::string_view name, std::string_view wholeName, std::uint64_t line) {
  diagnostics->Note(DiagnosticKind::kLibraryNotRead, 0, line, [&] {
    constexpr std::size_t kPathBytes = 400;
    std::vector<UTF16String> tried = libraries->PathsTried(directory, name);
    if (!wholeName.empty()) {
      for (UTF16String& path : libraries->PathsTried(directory, wholeName)) tried.push_back(std::move(path));
    }
    std::string said = "'mtllib' library " + Quoted(name) + " cannot be read; tried ";
    for (std::size_t i = 0; i < tried.size(); ++i) {
      // Joins the paths as a sentence would: three give "a, b and c", two give "a and b".
      if (i != 0) said += i + 1 == tried.size() ? " and " : ", ";
      said += Quoted(tried[i].ToUTF8(), kPathBytes);
    }
    return said;
  });
}

}  // namespace Ovrin
