#include "reader/OBJFileReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <boost/format.hpp>

#include "diagnostics/FileDiagnostics.h"
#include "framework/LocaleHelper.h"
#include "framework/UTF8String.h"
#include "framework/UnicodeConversion.h"
#include "materials/MTLFileReader.h"
#include "platform/MemoryPages.h"
#include "reader/ParseVertexLine.h"
#include "text/Keyword.h"
#include "text/NumberScan.h"
#include "text/WordStream.h"

namespace Ovrin {
namespace {

// A decimal index as std::stoi reads it inside a word (which holds no white
// space): false, and nothing taken, without digits or outside 32 bits.
[[gnu::always_inline]] inline bool ParseIndex(const char*& p, const char* begin, const char* end,
                                              std::int32_t& out) noexcept {
  const char* q = p;
  const bool negative = q != end && *q == '-';
  if (q != end && (*q == '-' || *q == '+')) {
    ++q;
  }
  if (q == end || !IsDecimalDigit(*q)) {
    return false;
  }
  const char* const digits = q;
  std::uint64_t magnitude = 0;
  AppendDigits(q, begin, end, magnitude);
  // Beyond ten digits the value has wrapped, but is far out of range anyway
  // unless it has leading zeros: count those out.
  const char* significant = digits;
  while (significant != q && *significant == '0') {
    ++significant;
  }
  if (q - significant > 10 || magnitude > (negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1)) {
    return false;
  }
  out = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                 : static_cast<std::int32_t>(magnitude);
  p = q;
  return true;
}

void Increment(std::int32_t& count) noexcept {
  if (count != INT32_MAX) {
    ++count;
  }
}

// An index of the file: 1-based when positive; 0 and below count back from
// the end of what was read so far, so -1 is the latest element and 0 the one
// the next line of that kind will add.
std::int32_t Resolve(std::int32_t index, std::int64_t count) noexcept {
  return index > 0 ? index - 1 : static_cast<std::int32_t>(index + count);
}

// Words separated by blanks or tabs, which is how the corners of a face
// line are written: a word starts where a byte that is no blank follows one
// that is, the text being taken to follow a blank. Sixteen bytes at a time;
// `padded` says that sixteen bytes past the text may be read.
std::size_t CountWords(std::string_view text, bool padded) noexcept {
  std::size_t count = 0;
  unsigned afterBlank = 1;
  std::size_t i = 0;
#if defined(__SSE2__)
  static constexpr auto kBits = [] {
    std::array<std::uint8_t, 256> bits{};
    for (unsigned v = 0; v < 256; ++v) {
      bits[v] = static_cast<std::uint8_t>((v & 1) + (v >> 1 & 1) + (v >> 2 & 1) + (v >> 3 & 1) + (v >> 4 & 1) +
                                          (v >> 5 & 1) + (v >> 6 & 1) + (v >> 7 & 1));
    }
    return bits;
  }();
  const __m128i blankByte = _mm_set1_epi8(' ');
  const __m128i tabByte = _mm_set1_epi8('\t');
  for (; i < text.size() && (padded || i + 16 <= text.size()); i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const unsigned blank = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, blankByte), _mm_cmpeq_epi8(chunk, tabByte))));
    unsigned starts = ~blank & ((blank << 1) | afterBlank) & 0xFFFFu;
    if (i + 16 > text.size()) {
      starts &= (1u << (text.size() - i)) - 1;  // bytes past the text do not count
    }
    count += kBits[starts & 0xFF] + kBits[starts >> 8];
    afterBlank = (blank >> 15) & 1;
  }
#else
  (void)padded;
#endif
  for (; i < text.size(); ++i) {
    const unsigned blank = IsBlank(text[i]) ? 1 : 0;
    count += ~blank & afterBlank & 1;
    afterBlank = blank;
  }
  return count;
}

// Runs `beside` on a thread of its own while `here` runs on this one, and
// rethrows an exception of either once both have ended. Without a thread to
// be had, both run here, one after the other.
template <class Beside, class Here>
void RunTogether(Beside&& beside, Here&& here) {
  std::exception_ptr besideFailure;
  std::thread thread;
  try {
    thread = std::thread([&] {
      try {
        beside();
      } catch (...) {
        besideFailure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    beside();
    here();
    return;
  }
  try {
    here();
  } catch (...) {
    thread.join();
    throw;
  }
  thread.join();
  if (besideFailure) std::rethrow_exception(besideFailure);
}

// The first word of a trimmed line: its keyword.
std::string_view Keyword(std::string_view line) noexcept {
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

// Whether a "usemtl" name selects a material of the table: by itself, or by
// its first word (see ResolveMaterialNames).
bool Defines(const MTLMaterialTable* table, const std::string& name) {
  if (table == nullptr) return false;
  if (table->count(name) != 0) return true;
  const std::size_t blank = name.find(' ');
  return blank != std::string::npos && table->count(name.substr(0, blank)) != 0;
}

const std::string& DefaultGroupName() {
  static const std::string name = boost::str(boost::format("Group: %1%") % 0);
  return name;
}

}  // namespace

OBJFileReader::OBJFileReader(OBJReadScope readScope)
    : modelData(std::make_unique<OBJModelData>()),
      scope(readScope),
      parallelFrom(std::thread::hardware_concurrency() >= 2 ? std::uint64_t{1} << 20 : kNeverParallel) {}

OBJFileReader::~OBJFileReader() = default;

const MTLMaterialTable* OBJFileReader::Materials() const noexcept {
  return mtlReader ? mtlReader->MaterialTable() : nullptr;
}

bool OBJFileReader::Read(const UTF16String& path) {
  if (path.IsEmpty()) {
    return false;
  }
  std::size_t separator = path.RFind(u'\\');
  if (separator == UTF16String::npos) {
    separator = path.RFind(u'/');
  }
  directory = separator == UTF16String::npos ? UTF16String() : path.Substr(0, separator + 1);
  const LocaleHelper locale{UTF8String("")};
  // The file is closed and the buffer given back however the read ends, an
  // allocation failure included.
  struct ReleaseLines {
    TextLineReader& source;
    ~ReleaseLines() { source.Release(); }
  } release{lines};
  if (diagnostics != nullptr) {
    diagnostics->FileNumber(path.ToUTF8());  // the file comes first in the account
  }
  const bool read = CountElements(path) && ParseElements(path);
  if (read) {
    ResolveMaterialNames();
  }
  if (diagnostics != nullptr) {
    const std::string utf8Path = path.ToUTF8();
    const std::uint32_t file = diagnostics->FileNumber(utf8Path);
    if (!read) {
      NoteUnopenedFile(*diagnostics, file, utf8Path);
    } else if (modelData->faces.empty()) {
      NoteFileWithoutFaces(*diagnostics, file, utf8Path);
    }
  }
  return read;
}

// A "usemtl" name that no library defines selects by its first word, as in
// "usemtl red # paint"; decided once every library is read.
void OBJFileReader::ResolveMaterialNames() {
  const MTLMaterialTable* table = Materials();
  if (table == nullptr) {
    return;
  }
  OBJFaceMaterials& faceMaterials = modelData->faceMaterials;
  for (std::uint32_t index = 0; index < faceMaterials.Names().size(); ++index) {
    const std::string& name = faceMaterials.Names()[index];
    const std::size_t blank = name.find(' ');
    if (blank == std::string::npos || table->count(name) != 0) {
      continue;
    }
    const std::string firstWord = name.substr(0, blank);
    if (table->count(firstWord) != 0) {
      faceMaterials.Rename(index, firstWord);
    }
  }
}

bool OBJFileReader::CountElements(const UTF16String& path) {
  const std::string utf8Path = path.ToUTF8();
  if (!lines.Open(utf8Path)) {
    return false;
  }
  fileSize = lines.FileSize();
  // A large file is counted in two halves at once, split where no logical
  // line runs across.
  const std::uint64_t split = fileSize >= parallelFrom ? TextLineReader::FreshLineNearMiddle(utf8Path, fileSize) : 0;
  Tally total;
  if (split == 0) {
    total = CountPart(lines);
  } else {
    lines.Close();
    TextLineReader secondHalf;
    Tally second;
    bool firstOpened = false;
    bool secondOpened = false;
    RunTogether(
        [&] {
          secondOpened = secondHalf.Open(utf8Path, split);
          if (secondOpened) second = CountPart(secondHalf);
        },
        [&] {
          firstOpened = lines.Open(utf8Path, 0, split);
          if (firstOpened) total = CountPart(lines);
        });
    if (!firstOpened || !secondOpened) return false;
    total.Add(second);
  }
  positionCount = total.positions;
  normalCount = total.normals;
  textureVertexCount = total.textureVertices;
  ReserveOnHugePages(modelData->positions, static_cast<std::size_t>(positionCount));
  ReserveOnHugePages(modelData->normals, static_cast<std::size_t>(normalCount));
  ReserveOnHugePages(modelData->textureVertices, static_cast<std::size_t>(textureVertexCount));
  // Faces too, so that the largest arrays never grow by copying: their
  // doubling would otherwise set the peak memory of a large read.
  modelData->faces.Reserve(total.faceLines, total.corners);
  return true;
}

void OBJFileReader::Tally::Add(const Tally& other) noexcept {
  const auto saturated = [](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{a} + b, INT32_MAX));
  };
  positions = saturated(positions, other.positions);
  normals = saturated(normals, other.normals);
  textureVertices = saturated(textureVertices, other.textureVertices);
  faceLines += other.faceLines;
  corners += other.corners;
}

OBJFileReader::Tally OBJFileReader::CountPart(TextLineReader& source) {
  Tally tally;
  std::string_view line;
  while (source.Next(line)) {
    if (line[0] == 'f') {
      if (IsStatement(line, "f")) {
        // Lines that will be dropped reserve nothing.
        const std::size_t words = CountWords(line.substr(1), source.Padded());
        if (words >= 3) {
          ++tally.faceLines;
          tally.corners += words;
        }
      }
      continue;
    }
    if (line[0] != 'v') {
      continue;
    }
    if (IsStatement(line, "v")) {
      Increment(tally.positions);
    } else if (IsStatement(line, "vn")) {
      Increment(tally.normals);
    } else if (IsStatement(line, "vt")) {
      Increment(tally.textureVertices);
    }
  }
  source.Close();
  return tally;
}

bool OBJFileReader::ParseElements(const UTF16String& path) {
  const std::string utf8Path = path.ToUTF8();
  if (diagnostics == nullptr) {
    return ParseParts<false>(utf8Path, nullptr, nullptr);
  }
  PassNotes restNotes;
  PassNotes coordinateNotes;
  restNotes.file = restNotes.log.FileNumber(utf8Path);
  coordinateNotes.file = coordinateNotes.log.FileNumber(utf8Path);
  const bool read = ParseParts<true>(utf8Path, &restNotes, &coordinateNotes);
  diagnostics->Merge(coordinateNotes.log);
  diagnostics->Merge(restNotes.log);
  return read;
}

template <bool kDiagnose>
bool OBJFileReader::ParseParts(const std::string& utf8Path, PassNotes* restNotes, PassNotes* coordinateNotes) {
  if (fileSize < parallelFrom) {
    return ParsePass<kDiagnose>(lines, utf8Path, kEverything, restNotes);
  }
  // The coordinates take half the work of a large file: they are read on a
  // thread of their own, from a reader of their own, into the sequences that
  // no other statement touches.
  TextLineReader coordinateSource;
  bool coordinatesRead = false;
  bool restRead = false;
  RunTogether(
      [&] { coordinatesRead = ParsePass<kDiagnose>(coordinateSource, utf8Path, kCoordinates, coordinateNotes); },
      [&] { restRead = ParsePass<kDiagnose>(lines, utf8Path, kTheRest, restNotes); });
  return restRead && coordinatesRead;
}

template <bool kDiagnose>
bool OBJFileReader::ParsePass(TextLineReader& source, const std::string& utf8Path, unsigned parts, PassNotes* notes) {
  source.CountLines(kDiagnose);
  if constexpr (kDiagnose) notes->source = &source;
  if (!source.Open(utf8Path)) {
    return false;
  }
  const bool coordinates = (parts & kCoordinates) != 0;
  const bool rest = (parts & kTheRest) != 0;
  const bool groupsHonoured = rest && (scope == OBJReadScope::kGroups || scope == OBJReadScope::kObjects);
  const bool objectsHonoured = rest && scope == OBJReadScope::kObjects;
  // Lines of no kind read are noted once, by the pass that reads the rest.
  const auto notRead = [&](std::string_view ignored) {
    if constexpr (kDiagnose) {
      if (rest) NoteNotRead(ignored, groupsHonoured, objectsHonoured, *notes);
    }
  };
  // Every coordinate line adds one element, read or not: the faces count
  // their relative indices against these.
  ElementCounts read;
  std::string_view line;
  while (source.Next(line)) {
    switch (line[0]) {
      case 'v':
        if (IsStatement(line, "v")) {
          if (coordinates) {
            if constexpr (kDiagnose) {
              modelData->positions.push_back(ParseNotedVertexLine<PolygonVertex>(line, "v ", *notes));
            } else {
              ParsePositionLine(line);
            }
          }
          ++read.positions;
        } else if (IsStatement(line, "vn")) {
          if (coordinates) {
            if constexpr (kDiagnose) {
              modelData->normals.push_back(ParseNotedVertexLine<Normal>(line, "vn ", *notes));
            } else {
              ParseNormalLine(line);
            }
          }
          ++read.normals;
        } else if (IsStatement(line, "vt")) {
          if (coordinates) {
            if constexpr (kDiagnose) {
              modelData->textureVertices.push_back(ParseNotedVertexLine<MeshTextureVertex2D>(line, "vt ", *notes));
            } else {
              ParseTextureVertexLine(line);
            }
          }
          ++read.textureVertices;
        } else {
          notRead(line);
        }
        break;
      case 'f':
        if (rest && IsStatement(line, "f")) {
          ParseFaceLine<kDiagnose>(line, read, notes);
        } else {
          notRead(line);
        }
        break;
      case 'g':
        if (groupsHonoured && IsStatement(line, "g")) {
          ParseGroupLine(line);
        } else {
          notRead(line);
        }
        break;
      case 'o':
        if (objectsHonoured && IsStatement(line, "o")) {
          ParseObjectLine(line);
        } else {
          notRead(line);
        }
        break;
      case 'm':
        if (rest && IsStatement(line, "mtllib")) {
          // The second attempt at the file name keeps the line's blanks.
          ParseMtlLibLine(source.Normalized(), notes);
        } else {
          notRead(line);
        }
        break;
      case 'u':
        if (rest && IsStatement(line, "usemtl")) {
          ParseUseMtlLine(line);
          if constexpr (kDiagnose) NoteMaterialUse(*notes);
        } else {
          notRead(line);
        }
        break;
      default:
        notRead(line);
        break;
    }
  }
  source.Close();
  if (!rest) {
    return true;
  }
  if constexpr (kDiagnose) NoteUndefinedMaterials(*notes);
  // The face lists are final now and live until the meshes are made, when the
  // memory peaks: their growth slack would count there.
  for (OBJGroup& group : modelData->groups) group.faceIndices.shrink_to_fit();
  for (OBJObject& object : modelData->objects) {
    object.faceIndices.shrink_to_fit();
    object.groupIndices.shrink_to_fit();
  }
  return true;
}

void OBJFileReader::ParsePositionLine(std::string_view line) {
  modelData->positions.push_back(ParseVertexLine<PolygonVertex>(line, "v "));
}

void OBJFileReader::ParseNormalLine(std::string_view line) {
  modelData->normals.push_back(ParseVertexLine<Normal>(line, "vn "));
}

void OBJFileReader::ParseTextureVertexLine(std::string_view line) {
  modelData->textureVertices.push_back(ParseVertexLine<MeshTextureVertex2D>(line, "vt "));
}

// The words of the line as a string stream reads them, one corner per read:
// a read that reaches the end of the line is the last, and a read that
// finds only white space still adds a corner, which has no indices.
template <bool kDiagnose>
void OBJFileReader::ParseFaceLine(std::string_view line, const ElementCounts& counts, PassNotes* notes) {
  const char* p = line.data() + 2;
  const char* const end = line.data() + line.size();
  corners.clear();
  [[maybe_unused]] FaceReading face;
  for (;;) {
    while (p != end && IsCSpace(*p)) {
      ++p;
    }
    [[maybe_unused]] const char* const word = p;
    CornerReading reading;
    corners.push_back(ParseFaceVertex<kDiagnose>(p, line.data(), end, counts, &reading));
    if constexpr (kDiagnose) {
      NoteCorner(std::string_view(word, static_cast<std::size_t>(p - word)), corners.back(), reading, face, *notes);
    }
    if (p == end) {
      break;
    }
  }
  if (corners.size() < 3) {
    if constexpr (kDiagnose) {
      notes->log.Note(DiagnosticKind::kFaceTooFewCorners, notes->file, notes->Line(), [&] {
        return "face with " + Counted(corners.size(), "corner", "corners") +
               "; at least 3 are needed, the face is left out";
      });
    }
    return;
  }
  OBJModelData& model = *modelData;
  model.faces.Append(corners);
  const std::size_t faceIndex = model.faces.size() - 1;
  if constexpr (kDiagnose) {
    // A face whose polygon may lose corners, normals or texture vertices.
    const bool loop = corners.front().position == corners.back().position;
    if (face.leftOut || face.repeated || loop || (face.withNormal && face.withoutNormal) ||
        (face.withTexture && face.withoutTexture)) {
      notes->log.NoteFaceLine(static_cast<std::uint32_t>(faceIndex), notes->Line());
    }
  }
  if (!currentMaterial.empty()) {
    model.faceMaterials.Set(static_cast<std::uint32_t>(faceIndex), currentMaterial);
  }
  if (currentGroup >= 0) {
    model.groups[static_cast<std::size_t>(currentGroup)].faceIndices.push_back(static_cast<std::int32_t>(faceIndex));
  }
  if (currentObject >= 0) {
    model.objects[static_cast<std::size_t>(currentObject)].faceIndices.push_back(static_cast<std::int32_t>(faceIndex));
  }
}

// p, p/t, p//n or p/t/n; the word ends at white space or the end of the line,
// and what follows the last index read is ignored.
template <bool kDiagnose>
OBJFaceVertex OBJFileReader::ParseFaceVertex(const char*& p, const char* begin, const char* end,
                                             const ElementCounts& read,
                                             [[maybe_unused]] CornerReading* reading) const noexcept {
  OBJFaceVertex corner;
  std::int32_t index = 0;
  [[maybe_unused]] const auto readIndex = [&](bool& which) {
    if constexpr (kDiagnose) {
      which = true;
      reading->zero = reading->zero || index == 0;
    }
  };
  [[maybe_unused]] const auto missing = [&] {
    if constexpr (kDiagnose) reading->partial = true;
  };
  if (ParseIndex(p, begin, end, index)) {
    corner.position = Resolve(index, read.positions);
    readIndex(reading->position);
    if (p != end && *p == '/') {
      ++p;
      if (p != end && *p == '/') {
        ++p;
        if (ParseIndex(p, begin, end, index)) {
          corner.normal = Resolve(index, read.normals);
          readIndex(reading->normal);
        } else {
          missing();
        }
      } else if (ParseIndex(p, begin, end, index)) {
        corner.texture = Resolve(index, read.textureVertices);
        readIndex(reading->texture);
        if (p != end && *p == '/') {
          ++p;
          if (ParseIndex(p, begin, end, index)) {
            corner.normal = Resolve(index, read.normals);
            readIndex(reading->normal);
          } else {
            missing();
          }
        }
      } else {
        missing();
      }
    }
    if (p != end && !IsCSpace(*p)) missing();
  }
  while (p != end && !IsCSpace(*p)) {
    ++p;
  }
  // Past the file's last element of its kind: the corner has none.
  if (corner.normal >= normalCount) {
    corner.normal = -1;
  }
  if (corner.texture >= textureVertexCount) {
    corner.texture = -1;
  }
  return corner;
}

template <class Value>
Value OBJFileReader::ParseNotedVertexLine(std::string_view line, std::string_view keyword, PassNotes& notes) {
  VertexLineReading reading;
  const Value value = ParseVertexLine<Value, true>(line, keyword, &reading);
  NoteVertexLine(keyword, reading, notes);
  return value;
}

void OBJFileReader::NoteVertexLine(std::string_view keyword, const VertexLineReading& reading, PassNotes& notes) {
  const std::string name(keyword.substr(0, keyword.size() - 1));
  const bool texture = name == "vt";
  const int wanted = texture ? 2 : 3;
  std::string_view rest = reading.rest;
  const auto skipSpace = [&] {
    while (!rest.empty() && IsCSpace(rest.front())) rest.remove_prefix(1);
  };
  skipSpace();
  if (reading.read < wanted) {
    // "vt u" is complete: v defaults to 0.
    if (rest.empty() && texture) return;
    notes.log.Note(DiagnosticKind::kNumberNotRead, notes.file, notes.Line(), [&] {
      const std::string ordinal = std::to_string(reading.read + 1);
      if (rest.empty()) {
        return "'" + name + "' line with " + std::to_string(reading.read) + " of " + std::to_string(wanted) +
               " coordinates; the missing ones count as 0";
      }
      const std::string why = reading.failure == ScanStatus::kOutOfRange ? " is out of range" : " is not a number";
      return "'" + name + "' coordinate " + ordinal + " " + Quoted(Keyword(rest)) + why +
             "; it and those after it count as 0";
    });
    return;
  }
  // What follows the coordinates read: numbers, then perhaps other text. A
  // comment is no content.
  int extra = 0;
  double firstValue = 0.0;
  std::string_view firstWord;
  std::string_view text;
  for (;;) {
    skipSpace();
    if (rest.empty() || rest.front() == '#') break;
    const DoubleScan scan = ScanDouble(rest);
    if (scan.status == ScanStatus::kInvalid || (scan.used < rest.size() && !IsCSpace(rest[scan.used]))) {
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
  if (text.empty() && extra == 0) return;
  notes.log.Note(DiagnosticKind::kExtraCoordinates, notes.file, notes.Line(), [&] {
    if (extra == 0) return "'" + name + "' line: text after the coordinates not read: " + Quoted(text);
    std::string said = "'" + name + "' line: ";
    if (name == "v" && extra == 1) {
      said += "vertex weight " + Quoted(firstWord) + " not imported";
    } else if (texture && extra == 1) {
      said += "third texture coordinate " + Quoted(firstWord) + " not imported";
    } else {
      said += std::to_string(extra) + (extra == 1 ? " number" : " numbers") + " after the coordinates not imported";
      if (name == "v" && extra >= 3) said += " (vertex colours are not imported)";
    }
    if (!text.empty()) said += ", nor the text " + Quoted(text);
    return said;
  });
}

void OBJFileReader::NoteCorner(std::string_view word, const OBJFaceVertex& corner, const CornerReading& reading,
                               FaceReading& face, PassNotes& notes) const {
  if (face.comment) return;  // a word of the comment
  DiagnosticLog& log = notes.log;
  if (!word.empty() && word.front() == '#') {
    face.comment = true;
    face.leftOut = true;
    log.Note(DiagnosticKind::kCornerComment, notes.file, notes.Line(),
             [] { return std::string("comment behind the face corners; its words are read as corners and left out"); });
    return;
  }
  if (!reading.position) {
    face.leftOut = true;
    log.Note(DiagnosticKind::kCornerNotIndex, notes.file, notes.Line(),
             [&] { return Quoted(word) + " is not a face corner index; the corner is left out"; });
    return;
  }
  if (reading.partial) {
    log.Note(DiagnosticKind::kCornerIndexNotRead, notes.file, notes.Line(), [&] {
      return "face corner " + Quoted(word) + " is not read in full; what follows its last index is ignored";
    });
  }
  if (reading.zero) {
    log.Note(DiagnosticKind::kCornerIndexZero, notes.file, notes.Line(), [&] {
      return "face corner " + Quoted(word) +
             " has an index 0, which designates no element; it counts as the element after those read so far";
    });
  }
  if (corner.position >= positionCount) {
    face.leftOut = true;
    log.Note(DiagnosticKind::kCornerPastLastVertex, notes.file, notes.Line(), [&] {
      return "face corner " + Quoted(word) + " is past the last vertex (the file has " +
             Counted(positionCount, "vertex", "vertices") + "); the corner is left out";
    });
  } else if (corner.position < 0) {
    face.leftOut = true;
    log.Note(DiagnosticKind::kCornerBeforeFirstVertex, notes.file, notes.Line(),
             [&] { return "face corner " + Quoted(word) + " is before the first vertex; the corner is left out"; });
  }
  if (reading.normal && corner.normal < 0) {
    log.Note(DiagnosticKind::kNormalIndexOutside, notes.file, notes.Line(), [&] {
      return "face corner " + Quoted(word) + ": its normal index is outside the file's " +
             Counted(normalCount, "normal", "normals") + "; the corner has no normal";
    });
  }
  if (reading.texture && corner.texture < 0) {
    log.Note(DiagnosticKind::kTextureIndexOutside, notes.file, notes.Line(), [&] {
      return "face corner " + Quoted(word) + ": its texture index is outside the file's " +
             Counted(textureVertexCount, "texture vertex", "texture vertices") +
             "; the corner has no texture coordinates";
    });
  }
  if (corner.position < 0 || corner.position >= positionCount) return;
  (corner.normal >= 0 ? face.withNormal : face.withoutNormal) = true;
  (corner.texture >= 0 ? face.withTexture : face.withoutTexture) = true;
  // The corner before, if it was kept, is the last of the list but this one.
  if (corners.size() >= 2 && corners[corners.size() - 2].position == corner.position) face.repeated = true;
}

void OBJFileReader::NoteNotRead(std::string_view line, bool groupsHonoured, bool objectsHonoured,
                                PassNotes& notes) const {
  const std::string_view keyword = Keyword(line);
  if (OneOf(keyword, kReadKeywords)) {
    // Groups and objects the hierarchy option leaves out are the host's choice.
    if ((keyword == "g" && !groupsHonoured) || (keyword == "o" && !objectsHonoured)) return;
    notes.log.Note(DiagnosticKind::kEmptyStatement, notes.file, notes.Line(),
                   [&] { return Quoted(keyword) + " with nothing after it; the line is ignored"; });
    return;
  }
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
    kind = DiagnosticKind::kOtherStatement;
    what = "other files and commands are not run";
  }
  notes.log.Note(kind, notes.file, notes.Line(), [&] {
    if (kind == DiagnosticKind::kUnknownStatement) return Quoted(keyword) + " is no OBJ statement; the line is ignored";
    return Quoted(keyword) + " statement not read: " + std::string(what);
  });
}

void OBJFileReader::NoteMaterialUse(PassNotes& notes) {
  // A name defined once stays defined; the others are judged at the end,
  // when every library has been read.
  if (Defines(Materials(), currentMaterial)) return;
  auto found = materialUses.find(std::string_view(currentMaterial));
  if (found == materialUses.end()) found = materialUses.try_emplace(currentMaterial).first;
  MaterialUse& use = found->second;
  ++use.count;
  if (use.lines.size() < DiagnosticLog::kShownPerKind) use.lines.push_back(notes.Line());
}

void OBJFileReader::NoteUndefinedMaterials(PassNotes& notes) {
  const MTLMaterialTable* table = Materials();
  for (const auto& [name, use] : materialUses) {
    if (Defines(table, name)) continue;
    for (const std::uint64_t line : use.lines) {
      notes.log.Note(DiagnosticKind::kUndefinedMaterial, notes.file, line, [&] {
        return "'usemtl' names " + Quoted(name) + ", which no material library defines; its faces have no style";
      });
    }
    notes.log.CountMore(DiagnosticKind::kUndefinedMaterial, notes.file, use.count - use.lines.size());
  }
  materialUses = {};
}

void OBJFileReader::NoteLibraryNotRead(std::string_view name, std::string_view wholeName, PassNotes& notes) {
  notes.log.Note(DiagnosticKind::kLibraryNotRead, notes.file, notes.Line(), [&] {
    constexpr std::size_t kPathBytes = 400;
    std::vector<UTF16String> tried = MTLFileReader::NamedPaths(directory, name);
    if (!wholeName.empty()) {
      for (UTF16String& path : MTLFileReader::NamedPaths(directory, wholeName)) tried.push_back(std::move(path));
    }
    std::string said = "'mtllib' library " + Quoted(name) + " cannot be read; tried ";
    for (std::size_t i = 0; i < tried.size(); ++i) {
      if (i != 0) said += i + 1 == tried.size() ? " and " : ", ";
      said += Quoted(tried[i].ToUTF8(), kPathBytes);
    }
    return said;
  });
}

std::string_view OBJFileReader::ReadKey(std::string_view line) {
  WordStream stream(line, 2);
  key.clear();
  std::string_view word;
  while (stream.Good()) {
    word = {};
    stream.ReadWord(word);
    if (!key.empty()) {
      key += ' ';
    }
    key += word;
  }
  if (Unicode::IsValidUTF8(key)) {
    return word;
  }
  // Written on Windows: key and name are read as Windows-1252 alike.
  Unicode::MakeReadableUTF8(key);
  readableName.clear();
  Unicode::AppendWindows1252AsUTF8(word, readableName);
  return readableName;
}

void OBJFileReader::ParseGroupLine(std::string_view line) {
  OBJModelData& model = *modelData;
  const std::string_view name = ReadKey(line);
  if (!name.empty()) {
    const auto found = groupIndex.find(std::string_view(key));
    if (found != groupIndex.end()) {
      currentGroup = found->second;
      return;
    }
  }
  OBJGroup group;
  if (name.empty()) {
    group.name = group.key = DefaultGroupName();
  } else {
    group.name = name;
    group.key = key;
  }
  currentGroup = static_cast<std::int32_t>(model.groups.size());
  if (scope == OBJReadScope::kObjects && currentObject >= 0) {
    model.objects[static_cast<std::size_t>(currentObject)].groupIndices.push_back(currentGroup);
  }
  groupIndex.try_emplace(group.key, currentGroup);
  model.groups.push_back(std::move(group));
}

void OBJFileReader::ParseObjectLine(std::string_view line) {
  OBJModelData& model = *modelData;
  const std::string_view name = ReadKey(line);
  if (!name.empty()) {
    const auto found = objectIndex.find(std::string_view(key));
    if (found != objectIndex.end()) {
      currentObject = found->second;
      return;
    }
  }
  OBJObject object;
  if (name.empty()) {
    object.name = object.key = boost::str(boost::format("Object: %1%") % model.objects.size());
  } else {
    object.name = name;
    object.key = key;
  }
  currentObject = static_cast<std::int32_t>(model.objects.size());
  objectIndex.try_emplace(object.key, currentObject);
  model.objects.push_back(std::move(object));
}

// The whole name, its words joined by single blanks as "newmtl" stores
// names; ResolveMaterialNames falls back on the first word.
void OBJFileReader::ParseUseMtlLine(std::string_view line) {
  WordStream stream(line, 7);
  std::string_view word;
  if (!stream.ReadWord(word)) {
    return;
  }
  currentMaterial.assign(word);
  while (stream.ReadWord(word)) {
    currentMaterial += ' ';
    currentMaterial += word;
  }
  Unicode::MakeReadableUTF8(currentMaterial);
}

void OBJFileReader::ParseMtlLibLine(std::string_view line, PassNotes* notes) {
  if (!mtlReader) {
    mtlReader = std::make_unique<MTLFileReader>();
  }
  mtlReader->SetDiagnostics(notes != nullptr ? &notes->log : nullptr);
  WordStream stream(line, 7);
  std::string_view word;
  bool first = true;
  while (stream.ReadWord(word)) {
    if (!mtlReader->ReadNamed(directory, word)) {
      // The first word not found may be the start of one name with blanks
      // in it: the whole rest of the line.
      const bool whole = first && stream.Good();
      if (whole && mtlReader->ReadNamed(directory, line.substr(7))) {
        return;
      }
      if (notes != nullptr) {
        NoteLibraryNotRead(word, whole ? line.substr(7) : std::string_view(), *notes);
      }
    }
    first = false;
  }
}

}  // namespace Ovrin
