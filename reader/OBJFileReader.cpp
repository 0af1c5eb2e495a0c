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
  if (!CountElements(path) || !ParseElements(path)) {
    return false;
  }
  ResolveMaterialNames();
  return true;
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
  if (fileSize < parallelFrom) {
    return ParsePass(lines, utf8Path, kEverything);
  }
  // The coordinates take half the work of a large file: they are read on a
  // thread of their own, from a reader of their own, into the sequences that
  // no other statement touches.
  TextLineReader coordinateSource;
  bool coordinatesRead = false;
  bool restRead = false;
  RunTogether([&] { coordinatesRead = ParsePass(coordinateSource, utf8Path, kCoordinates); },
              [&] { restRead = ParsePass(lines, utf8Path, kTheRest); });
  return restRead && coordinatesRead;
}

bool OBJFileReader::ParsePass(TextLineReader& source, const std::string& utf8Path, unsigned parts) {
  if (!source.Open(utf8Path)) {
    return false;
  }
  const bool coordinates = (parts & kCoordinates) != 0;
  const bool rest = (parts & kTheRest) != 0;
  const bool groupsHonoured = rest && (scope == OBJReadScope::kGroups || scope == OBJReadScope::kObjects);
  const bool objectsHonoured = rest && scope == OBJReadScope::kObjects;
  // Every coordinate line adds one element, read or not: the faces count
  // their relative indices against these.
  ElementCounts read;
  std::string_view line;
  while (source.Next(line)) {
    switch (line[0]) {
      case 'v':
        if (IsStatement(line, "v")) {
          if (coordinates) ParsePositionLine(line);
          ++read.positions;
        } else if (IsStatement(line, "vn")) {
          if (coordinates) ParseNormalLine(line);
          ++read.normals;
        } else if (IsStatement(line, "vt")) {
          if (coordinates) ParseTextureVertexLine(line);
          ++read.textureVertices;
        }
        break;
      case 'f':
        if (rest && IsStatement(line, "f")) {
          ParseFaceLine(line, read);
        }
        break;
      case 'g':
        if (groupsHonoured && IsStatement(line, "g")) {
          ParseGroupLine(line);
        }
        break;
      case 'o':
        if (objectsHonoured && IsStatement(line, "o")) {
          ParseObjectLine(line);
        }
        break;
      case 'm':
        if (rest && IsStatement(line, "mtllib")) {
          // The second attempt at the file name keeps the line's blanks.
          ParseMtlLibLine(source.Normalized());
        }
        break;
      case 'u':
        if (rest && IsStatement(line, "usemtl")) {
          ParseUseMtlLine(line);
        }
        break;
      default:
        break;
    }
  }
  source.Close();
  if (!rest) {
    return true;
  }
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
void OBJFileReader::ParseFaceLine(std::string_view line, const ElementCounts& counts) {
  const char* p = line.data() + 2;
  const char* const end = line.data() + line.size();
  corners.clear();
  for (;;) {
    while (p != end && IsCSpace(*p)) {
      ++p;
    }
    corners.push_back(ParseFaceVertex(p, line.data(), end, counts));
    if (p == end) {
      break;
    }
  }
  if (corners.size() < 3) {
    return;
  }
  OBJModelData& model = *modelData;
  model.faces.Append(corners);
  const std::size_t face = model.faces.size() - 1;
  if (!currentMaterial.empty()) {
    model.faceMaterials.Set(static_cast<std::uint32_t>(face), currentMaterial);
  }
  if (currentGroup >= 0) {
    model.groups[static_cast<std::size_t>(currentGroup)].faceIndices.push_back(static_cast<std::int32_t>(face));
  }
  if (currentObject >= 0) {
    model.objects[static_cast<std::size_t>(currentObject)].faceIndices.push_back(static_cast<std::int32_t>(face));
  }
}

// p, p/t, p//n or p/t/n; the word ends at white space or the end of the line,
// and what follows the last index read is ignored.
OBJFaceVertex OBJFileReader::ParseFaceVertex(const char*& p, const char* begin, const char* end,
                                             const ElementCounts& read) const noexcept {
  OBJFaceVertex corner;
  std::int32_t index = 0;
  if (ParseIndex(p, begin, end, index)) {
    corner.position = Resolve(index, read.positions);
    if (p != end && *p == '/') {
      ++p;
      if (p != end && *p == '/') {
        ++p;
        if (ParseIndex(p, begin, end, index)) {
          corner.normal = Resolve(index, read.normals);
        }
      } else if (ParseIndex(p, begin, end, index)) {
        corner.texture = Resolve(index, read.textureVertices);
        if (p != end && *p == '/') {
          ++p;
          if (ParseIndex(p, begin, end, index)) {
            corner.normal = Resolve(index, read.normals);
          }
        }
      }
    }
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

void OBJFileReader::ParseMtlLibLine(std::string_view line) {
  if (!mtlReader) {
    mtlReader = std::make_unique<MTLFileReader>();
  }
  WordStream stream(line, 7);
  std::string_view word;
  bool first = true;
  while (stream.ReadWord(word)) {
    // The first word not found may be the start of one name with blanks in
    // it: the whole rest of the line.
    if (!mtlReader->ReadNamed(directory, word) && first && stream.Good() &&
        mtlReader->ReadNamed(directory, line.substr(7))) {
      return;
    }
    first = false;
  }
}

}  // namespace Ovrin
