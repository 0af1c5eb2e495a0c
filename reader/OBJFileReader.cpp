#include "reader/OBJFileReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <boost/format.hpp>

#include "framework/LocaleHelper.h"
#include "framework/UTF8String.h"
#include "framework/UnicodeConversion.h"
#include "materials/MTLFileReader.h"
#include "platform/MemoryPages.h"
#include "producer/WorkThreads.h"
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

// An index of the file: 1-based when positive; 0 and below count back from
// the end of what was read so far, so -1 is the latest element and 0 the one
// the next line of that kind will add.
std::int32_t Resolve(std::int32_t index, std::int64_t count) noexcept {
  return index > 0 ? index - 1 : static_cast<std::int32_t>(index + count);
}

// The corners ParseFaceLine makes of a face line: one per word of the text
// after the keyword's blank (words are separated by C white space), and one
// more, without indices, when the line ends in white space. Sixteen bytes at
// a time; `padded` says that sixteen bytes past the line may be read.
std::size_t CountCorners(std::string_view line, bool padded) noexcept {
  const std::string_view text = line.substr(1);
  std::size_t count = 0;
  unsigned afterSpace = 1;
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
  const __m128i controlSpan = _mm_set1_epi8('\r' - '\t');
  for (; i < text.size() && (padded || i + 16 <= text.size()); i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    // '\t' to '\r', then the blank.
    const __m128i control = _mm_sub_epi8(chunk, tabByte);
    const __m128i isControl = _mm_cmpeq_epi8(_mm_min_epu8(control, controlSpan), control);
    const unsigned space =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, blankByte), isControl)));
    unsigned starts = ~space & ((space << 1) | afterSpace) & 0xFFFFu;
    if (i + 16 > text.size()) {
      starts &= (1u << (text.size() - i)) - 1;  // bytes past the text do not count
    }
    count += kBits[starts & 0xFF] + kBits[starts >> 8];
    afterSpace = (space >> 15) & 1;
  }
#else
  (void)padded;
#endif
  for (; i < text.size(); ++i) {
    const unsigned space = IsCSpace(text[i]) ? 1 : 0;
    count += ~space & afterSpace & 1;
    afterSpace = space;
  }
  return count + (IsCSpace(line.back()) ? 1 : 0);
}

// A chunk that parses other than it counted: the file changed between the
// passes. The read fails rather than write past what was made for it.
struct CountMismatchError {};
[[noreturn]] void CountMismatch() { throw CountMismatchError{}; }

const std::string& DefaultGroupName() {
  static const std::string name = boost::str(boost::format("Group: %1%") % 0);
  return name;
}

}  // namespace

OBJFileReader::OBJFileReader(OBJReadScope readScope)
    : modelData(std::make_unique<OBJModelData>()),
      scope(readScope),
      groupsHonoured(scope == OBJReadScope::kGroups || scope == OBJReadScope::kObjects),
      objectsHonoured(scope == OBJReadScope::kObjects) {}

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
  const std::string utf8Path = path.ToUTF8();
  struct ReleaseChunks {
    std::vector<Chunk>& chunks;
    ~ReleaseChunks() { std::vector<Chunk>().swap(chunks); }
  } release{chunks};
  if (!CountElements(utf8Path) || !ParseElements(utf8Path)) {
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

void OBJFileReader::Each(std::size_t n, const std::function<void(std::size_t)>& work) {
  if (workThreads == nullptr) {
    for (std::size_t i = 0; i < n; ++i) work(i);
  } else {
    workThreads->ForEach(n, work);
  }
}

std::size_t OBJFileReader::BlockSizeFor(const Chunk& chunk) const noexcept {
  // A small chunk needs no large buffer (tests cut files into thousands).
  const std::uint64_t bytes = chunk.to == TextLineReader::kToTheEnd ? fileSize : chunk.to - chunk.from;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(TextLineReader::kBlockSize, std::max<std::uint64_t>(bytes, 64)));
}

bool OBJFileReader::CountElements(const std::string& utf8Path) {
  TextLineReader first;
  if (!first.Open(utf8Path)) {
    return false;
  }
  fileSize = first.FileSize();
  const unsigned threads = workThreads == nullptr ? 1 : workThreads->Count();
  std::uint64_t chunkBytes = forcedChunkBytes;
  if (chunkBytes == 0 && threads > 1 && fileSize >= kParallelFrom) {
    // A few chunks per thread, so that the threads end together.
    chunkBytes = std::max<std::uint64_t>(kParallelFrom / 2, fileSize / (std::uint64_t{threads} * 4));
  }
  const std::vector<std::uint64_t> starts =
      chunkBytes == 0 ? std::vector<std::uint64_t>{0} : TextLineReader::ChunkStarts(utf8Path, fileSize, chunkBytes);
  chunks.resize(starts.size());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    chunks[i].from = starts[i];
    chunks[i].to = i + 1 < starts.size() ? starts[i + 1] : TextLineReader::kToTheEnd;
  }
  std::vector<char> opened(chunks.size(), 0);
  if (chunks.size() == 1) {
    chunks[0].counted = CountChunk(first);
    opened[0] = 1;
  } else {
    first.Close();
    Each(chunks.size(), [&](std::size_t i) {
      TextLineReader source(BlockSizeFor(chunks[i]));
      if (!source.Open(utf8Path, chunks[i].from, chunks[i].to)) return;
      opened[i] = 1;
      chunks[i].counted = CountChunk(source);
    });
  }
  if (std::find(opened.begin(), opened.end(), 0) != opened.end()) {
    return false;
  }
  Tally total;
  for (Chunk& chunk : chunks) {
    chunk.first = total;
    total.elements.positions += chunk.counted.elements.positions;
    total.elements.normals += chunk.counted.elements.normals;
    total.elements.textureVertices += chunk.counted.elements.textureVertices;
    total.faces += chunk.counted.faces;
    total.corners += chunk.counted.corners;
  }
  const auto saturated = [](std::int64_t count) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
  };
  normalCount = saturated(total.elements.normals);
  textureVertexCount = saturated(total.elements.textureVertices);
  // Every array is made at its final size at once: growing by copying would
  // set the peak memory of a large read, and each chunk writes its own part.
  OBJModelData& model = *modelData;
  ReserveOnHugePages(model.positions, static_cast<std::size_t>(total.elements.positions));
  ReserveOnHugePages(model.normals, static_cast<std::size_t>(total.elements.normals));
  ReserveOnHugePages(model.textureVertices, static_cast<std::size_t>(total.elements.textureVertices));
  model.positions.resize(static_cast<std::size_t>(total.elements.positions));
  model.normals.resize(static_cast<std::size_t>(total.elements.normals));
  model.textureVertices.resize(static_cast<std::size_t>(total.elements.textureVertices));
  model.faces.Resize(total.faces, total.corners);
  return true;
}

OBJFileReader::Tally OBJFileReader::CountChunk(TextLineReader& source) const {
  Tally tally;
  std::string_view line;
  while (source.Next(line)) {
    if (line[0] == 'f') {
      if (IsStatement(line, "f")) {
        // Lines that will be dropped take no room.
        const std::size_t count = CountCorners(line, source.Padded());
        if (count >= 3) {
          ++tally.faces;
          tally.corners += count;
        }
      }
      continue;
    }
    if (line[0] != 'v') {
      continue;
    }
    if (IsStatement(line, "v")) {
      ++tally.elements.positions;
    } else if (IsStatement(line, "vn")) {
      ++tally.elements.normals;
    } else if (IsStatement(line, "vt")) {
      ++tally.elements.textureVertices;
    }
  }
  source.Close();
  return tally;
}

bool OBJFileReader::ParseElements(const std::string& utf8Path) {
  std::vector<char> read(chunks.size(), 0);
  Each(chunks.size(), [&](std::size_t i) { read[i] = ParseChunk(chunks[i], utf8Path) ? 1 : 0; });
  if (std::find(read.begin(), read.end(), 0) != read.end()) {
    return false;
  }
  Merge();
  return true;
}

// Writes the chunk's elements and faces where the counts before it put them,
// and keeps its organising statements for the merge.
bool OBJFileReader::ParseChunk(Chunk& chunk, const std::string& utf8Path) {
  try {
    return ParseChunkLines(chunk, utf8Path);
  } catch (const CountMismatchError&) {
    return false;
  }
}

bool OBJFileReader::ParseChunkLines(Chunk& chunk, const std::string& utf8Path) {
  TextLineReader source(BlockSizeFor(chunk));
  if (!source.Open(utf8Path, chunk.from, chunk.to)) {
    return false;
  }
  OBJModelData& model = *modelData;
  PolygonVertex* const positions = model.positions.data() + chunk.first.elements.positions;
  Normal* const normals = model.normals.data() + chunk.first.elements.normals;
  MeshTextureVertex2D* const textureVertices = model.textureVertices.data() + chunk.first.elements.textureVertices;
  const Tally& counted = chunk.counted;
  // Every coordinate line adds one element: the faces count their relative
  // indices against these.
  ElementCounts read = chunk.first.elements;
  ElementCounts local;
  std::size_t faces = 0;
  std::size_t cornerOffset = chunk.first.corners;
  std::vector<OBJFaceVertex> corners;
  std::string_view line;
  const auto keep = [&](Statement::Kind kind, std::string_view text) {
    chunk.statements.push_back({kind, faces, std::string(text)});
  };
  while (source.Next(line)) {
    switch (line[0]) {
      case 'v':
        if (IsStatement(line, "v")) {
          if (local.positions == counted.elements.positions) CountMismatch();
          positions[local.positions++] = ParseVertexLine<PolygonVertex>(line, "v ");
          ++read.positions;
        } else if (IsStatement(line, "vn")) {
          if (local.normals == counted.elements.normals) CountMismatch();
          normals[local.normals++] = ParseVertexLine<Normal>(line, "vn ");
          ++read.normals;
        } else if (IsStatement(line, "vt")) {
          if (local.textureVertices == counted.elements.textureVertices) CountMismatch();
          textureVertices[local.textureVertices++] = ParseVertexLine<MeshTextureVertex2D>(line, "vt ");
          ++read.textureVertices;
        }
        break;
      case 'f':
        if (IsStatement(line, "f")) {
          ParseFaceLine(line, read, corners);
          if (corners.size() >= 3) {
            if (faces == counted.faces || cornerOffset + corners.size() > chunk.first.corners + counted.corners) {
              CountMismatch();
            }
            model.faces.Put(chunk.first.faces + faces, cornerOffset, corners);
            cornerOffset += corners.size();
            ++faces;
          }
        }
        break;
      case 'g':
        if (groupsHonoured && IsStatement(line, "g")) keep(Statement::kGroup, line);
        break;
      case 'o':
        if (objectsHonoured && IsStatement(line, "o")) keep(Statement::kObject, line);
        break;
      case 'm':
        // The second attempt at the file name keeps the line's blanks.
        if (IsStatement(line, "mtllib")) keep(Statement::kMtlLib, source.Normalized());
        break;
      case 'u':
        if (IsStatement(line, "usemtl")) keep(Statement::kUseMtl, line);
        break;
      default:
        break;
    }
  }
  source.Close();
  if (faces != counted.faces || cornerOffset != chunk.first.corners + counted.corners ||
      local.positions != counted.elements.positions || local.normals != counted.elements.normals ||
      local.textureVertices != counted.elements.textureVertices) {
    CountMismatch();
  }
  return true;
}

// The statements of all chunks in the order of the file, as one thread
// meets them: the cost is in their number and the chunks', not the faces'.
void OBJFileReader::Merge() {
  std::vector<FaceRun> runs;
  OBJModelData& model = *modelData;
  std::size_t runStart = 0;
  const auto endRun = [&](std::size_t end) {
    if (end <= runStart) return;
    if (!currentMaterial.empty()) {
      model.faceMaterials.SetRange(static_cast<std::uint32_t>(runStart), static_cast<std::uint32_t>(end),
                                   currentMaterial);
    }
    if (currentGroup >= 0 || currentObject >= 0) {
      if (!runs.empty() && runs.back().end == runStart && runs.back().group == currentGroup &&
          runs.back().object == currentObject) {
        runs.back().end = end;
      } else {
        runs.push_back({runStart, end, currentGroup, currentObject});
      }
    }
    runStart = end;
  };
  for (Chunk& chunk : chunks) {
    for (const Statement& statement : chunk.statements) {
      endRun(chunk.first.faces + statement.facesBefore);
      switch (statement.kind) {
        case Statement::kGroup:
          ParseGroupLine(statement.line);
          break;
        case Statement::kObject:
          ParseObjectLine(statement.line);
          break;
        case Statement::kUseMtl:
          ParseUseMtlLine(statement.line);
          break;
        case Statement::kMtlLib:
          ParseMtlLibLine(statement.line);
          break;
      }
    }
    endRun(chunk.first.faces + chunk.counted.faces);
    std::vector<Statement>().swap(chunk.statements);
  }
  FillFaceLists(runs);
}

// Each group's and object's faces, in the order of the file, written by
// pieces at once.
void OBJFileReader::FillFaceLists(const std::vector<FaceRun>& runs) {
  OBJModelData& model = *modelData;
  std::vector<std::size_t> groupSizes(model.groups.size(), 0);
  std::vector<std::size_t> objectSizes(model.objects.size(), 0);
  struct Piece {
    std::int32_t* out;
    std::size_t first;
    std::size_t end;
  };
  for (const FaceRun& run : runs) {
    if (run.group >= 0) groupSizes[static_cast<std::size_t>(run.group)] += run.end - run.first;
    if (run.object >= 0) objectSizes[static_cast<std::size_t>(run.object)] += run.end - run.first;
  }
  for (std::size_t g = 0; g < model.groups.size(); ++g) model.groups[g].faceIndices.resize(groupSizes[g]);
  for (std::size_t o = 0; o < model.objects.size(); ++o) model.objects[o].faceIndices.resize(objectSizes[o]);
  std::fill(groupSizes.begin(), groupSizes.end(), 0);
  std::fill(objectSizes.begin(), objectSizes.end(), 0);
  constexpr std::size_t kPieceFaces = std::size_t{1} << 16;
  std::vector<Piece> pieces;
  const auto cut = [&](std::int32_t* out, std::size_t first, std::size_t end) {
    for (std::size_t at = first; at < end; at += kPieceFaces) {
      pieces.push_back({out + (at - first), at, std::min(end, at + kPieceFaces)});
    }
  };
  for (const FaceRun& run : runs) {
    if (run.group >= 0) {
      std::size_t& filled = groupSizes[static_cast<std::size_t>(run.group)];
      cut(model.groups[static_cast<std::size_t>(run.group)].faceIndices.data() + filled, run.first, run.end);
      filled += run.end - run.first;
    }
    if (run.object >= 0) {
      std::size_t& filled = objectSizes[static_cast<std::size_t>(run.object)];
      cut(model.objects[static_cast<std::size_t>(run.object)].faceIndices.data() + filled, run.first, run.end);
      filled += run.end - run.first;
    }
  }
  Each(pieces.size(), [&](std::size_t i) {
    const Piece& piece = pieces[i];
    for (std::size_t face = piece.first; face < piece.end; ++face) {
      piece.out[face - piece.first] = static_cast<std::int32_t>(face);
    }
  });
}

// The words of the line as a string stream reads them, one corner per read:
// a read that reaches the end of the line is the last, and a read that
// finds only white space still adds a corner, which has no indices.
void OBJFileReader::ParseFaceLine(std::string_view line, const ElementCounts& counts,
                                  std::vector<OBJFaceVertex>& corners) const {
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
