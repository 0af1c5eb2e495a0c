#include "reader/OBJFileReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <boost/format.hpp>

#include "diagnostics/FileDiagnostics.h"
#include "framework/LocaleHelper.h"
#include "framework/UTF8String.h"
#include "framework/UnicodeConversion.h"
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
    count += static_cast<std::size_t>(kBits[starts & 0xFF] + kBits[starts >> 8]);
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

const std::string& DefaultGroupName() {
  static const std::string name = boost::str(boost::format("Group: %1%") % 0);
  return name;
}

}  // namespace

OBJFileReader::OBJFileReader(OBJReadScope readScope, OBJMaterialLibraries* materialLibraries)
    : modelData(std::make_unique<OBJModelData>()),
      scope(readScope),
      groupsHonoured(scope == OBJReadScope::kGroups || scope == OBJReadScope::kObjects),
      objectsHonoured(scope == OBJReadScope::kObjects),
      libraries(materialLibraries) {}

OBJFileReader::~OBJFileReader() = default;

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
  if (diagnostics != nullptr) {
    diagnostics->FileNumber(utf8Path);  // the file comes first in the account
    if (libraries != nullptr) libraries->SetDiagnostics(diagnostics);
  }
  const bool read = CountElements(utf8Path) && ParseElements(utf8Path);
  if (read) {
    ResolveMaterialNames();
  }
  if (diagnostics != nullptr) {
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
  if (libraries == nullptr || !namesLibraries) {
    return;
  }
  OBJFaceMaterials& faceMaterials = modelData->faceMaterials;
  for (std::uint32_t index = 0; index < faceMaterials.Names().size(); ++index) {
    const std::string& name = faceMaterials.Names()[index];
    const std::size_t blank = name.find(' ');
    if (blank == std::string::npos || libraries->Defines(name)) {
      continue;
    }
    const std::string firstWord = name.substr(0, blank);
    if (libraries->Defines(firstWord)) {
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
  Counts total;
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

OBJFileReader::Counts OBJFileReader::CountChunk(TextLineReader& source) const {
  Counts counts;
  std::string_view line;
  while (source.Next(line)) {
    if (line[0] == 'f') {
      if (IsStatement(line, "f")) {
        // Lines that will be dropped take no room.
        const std::size_t count = CountCorners(line, source.Padded());
        if (count >= 3) {
          ++counts.faces;
          counts.corners += count;
        }
      }
      continue;
    }
    if (line[0] != 'v') {
      continue;
    }
    if (IsStatement(line, "v")) {
      ++counts.elements.positions;
    } else if (IsStatement(line, "vn")) {
      ++counts.elements.normals;
    } else if (IsStatement(line, "vt")) {
      ++counts.elements.textureVertices;
    }
  }
  source.Close();
  return counts;
}

bool OBJFileReader::ParseElements(const std::string& utf8Path) {
  std::vector<char> read(chunks.size(), 0);
  Each(chunks.size(), [&](std::size_t i) { read[i] = ParseChunk(chunks[i], utf8Path) ? 1 : 0; });
  if (std::find(read.begin(), read.end(), 0) != read.end()) {
    return false;
  }
  if (diagnostics != nullptr) {
    // Each chunk counted its lines from its start.
    std::uint64_t lines = 0;
    for (Chunk& chunk : chunks) {
      chunk.linesBefore = lines;
      lines += chunk.lineFeeds;
      diagnostics->Merge(*chunk.notes, chunk.linesBefore, static_cast<std::uint32_t>(chunk.first.faces));
      chunk.notes.reset();
    }
  }
  Merge();
  return true;
}

// Writes the chunk's elements and faces where the counts before it put them,
// and keeps its organising statements for the merge.
bool OBJFileReader::ParseChunk(Chunk& chunk, const std::string& utf8Path) {
  try {
    if (diagnostics == nullptr) {
      return ParseChunkLines<false>(chunk, utf8Path);
    }
    chunk.notes = std::make_unique<DiagnosticLog>();
    chunk.notes->FileNumber(utf8Path);
    return ParseChunkLines<true>(chunk, utf8Path);
  } catch (const CountMismatchError&) {
    return false;
  }
}

template <bool kDiagnose>
bool OBJFileReader::ParseChunkLines(Chunk& chunk, const std::string& utf8Path) {
  TextLineReader source(BlockSizeFor(chunk));
  source.CountLines(kDiagnose);
  if (!source.Open(utf8Path, chunk.from, chunk.to)) {
    return false;
  }
  [[maybe_unused]] DiagnosticLog* const log = chunk.notes.get();
  [[maybe_unused]] LineNotes* notes = nullptr;
  std::optional<LineNotes> chunkNotes;
  if constexpr (kDiagnose) notes = &chunkNotes.emplace(LineNotes{*log, source});
  const auto notRead = [&](std::string_view ignored) {
    if constexpr (kDiagnose) NoteNotRead(ignored, *notes);
  };
  OBJModelData& model = *modelData;
  PolygonVertex* const positions = model.positions.data() + chunk.first.elements.positions;
  Normal* const normals = model.normals.data() + chunk.first.elements.normals;
  MeshTextureVertex2D* const textureVertices = model.textureVertices.data() + chunk.first.elements.textureVertices;
  const Counts& counted = chunk.counted;
  // Every coordinate line adds one element: the faces count their relative
  // indices against these.
  ElementCounts read = chunk.first.elements;
  ElementCounts local;
  std::size_t faces = 0;
  std::size_t cornerOffset = chunk.first.corners;
  std::vector<OBJFaceVertex> corners;
  std::string_view line;
  const auto keep = [&](Statement::Kind kind, std::string_view text) {
    std::uint64_t lineNumber = 0;
    if constexpr (kDiagnose) lineNumber = notes->Line();
    chunk.statements.push_back({kind, faces, std::string(text), lineNumber});
  };
  while (source.Next(line)) {
    switch (line[0]) {
      case 'v':
        if (IsStatement(line, "v")) {
          if (local.positions == counted.elements.positions) CountMismatch();
          if constexpr (kDiagnose) {
            positions[local.positions++] = ParseNotedVertexLine<PolygonVertex>(line, "v ", *notes);
          } else {
            positions[local.positions++] = ParseVertexLine<PolygonVertex>(line, "v ");
          }
          ++read.positions;
        } else if (IsStatement(line, "vn")) {
          if (local.normals == counted.elements.normals) CountMismatch();
          if constexpr (kDiagnose) {
            normals[local.normals++] = ParseNotedVertexLine<Normal>(line, "vn ", *notes);
          } else {
            normals[local.normals++] = ParseVertexLine<Normal>(line, "vn ");
          }
          ++read.normals;
        } else if (IsStatement(line, "vt")) {
          if (local.textureVertices == counted.elements.textureVertices) CountMismatch();
          if constexpr (kDiagnose) {
            textureVertices[local.textureVertices++] = ParseNotedVertexLine<MeshTextureVertex2D>(line, "vt ", *notes);
          } else {
            textureVertices[local.textureVertices++] = ParseVertexLine<MeshTextureVertex2D>(line, "vt ");
          }
          ++read.textureVertices;
        } else {
          notRead(line);
        }
        break;
      case 'f':
        if (IsStatement(line, "f")) {
          FaceReading face;
          ParseFaceLine<kDiagnose>(line, read, corners, &face, notes);
          if (corners.size() >= 3) {
            if (faces == counted.faces || cornerOffset + corners.size() > chunk.first.corners + counted.corners) {
              CountMismatch();
            }
            model.faces.Put(chunk.first.faces + faces, cornerOffset, corners);
            if constexpr (kDiagnose) {
              // A face whose polygon may lose corners, normals or texture
              // vertices.
              const bool loop = corners.front().position == corners.back().position;
              if (face.leftOut || face.repeated || loop || (face.withNormal && face.withoutNormal) ||
                  (face.withTexture && face.withoutTexture)) {
                log->NoteFaceLine(static_cast<std::uint32_t>(faces), notes->Line());
              }
            }
            cornerOffset += corners.size();
            ++faces;
          }
        } else {
          notRead(line);
        }
        break;
      case 'g':
        if (groupsHonoured && IsStatement(line, "g")) {
          keep(Statement::kGroup, line);
        } else {
          notRead(line);
        }
        break;
      case 'o':
        if (objectsHonoured && IsStatement(line, "o")) {
          keep(Statement::kObject, line);
        } else {
          notRead(line);
        }
        break;
      case 'm':
        // The second attempt at the file name keeps the line's blanks.
        if (IsStatement(line, "mtllib")) {
          keep(Statement::kMtlLib, source.Normalized());
        } else {
          notRead(line);
        }
        break;
      case 'u':
        if (IsStatement(line, "usemtl")) {
          keep(Statement::kUseMtl, line);
        } else {
          notRead(line);
        }
        break;
      default:
        notRead(line);
        break;
    }
  }
  if constexpr (kDiagnose) chunk.lineFeeds = source.LineFeedsRead();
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
          if (diagnostics != nullptr) NoteMaterialUse(chunk.linesBefore + statement.lineNumber);
          break;
        case Statement::kMtlLib:
          ParseMtlLibLine(statement.line, chunk.linesBefore + statement.lineNumber);
          break;
      }
    }
    endRun(chunk.first.faces + chunk.counted.faces);
    std::vector<Statement>().swap(chunk.statements);
  }
  if (diagnostics != nullptr) NoteUndefinedMaterials();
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
template <bool kDiagnose>
void OBJFileReader::ParseFaceLine(std::string_view line, const ElementCounts& counts,
                                  std::vector<OBJFaceVertex>& corners, [[maybe_unused]] FaceReading* face,
                                  [[maybe_unused]] LineNotes* notes) const {
  const char* p = line.data() + 2;
  const char* const end = line.data() + line.size();
  corners.clear();
  for (;;) {
    while (p != end && IsCSpace(*p)) {
      ++p;
    }
    [[maybe_unused]] const char* const word = p;
    CornerReading reading;
    corners.push_back(ParseFaceVertex<kDiagnose>(p, line.data(), end, counts, &reading));
    if constexpr (kDiagnose) {
      NoteCorner(std::string_view(word, static_cast<std::size_t>(p - word)), corners.back(), reading, corners, *face,
                 *notes);
    }
    if (p == end) {
      break;
    }
  }
  if constexpr (kDiagnose) {
    if (corners.size() < 3) {
      notes->log.Note(DiagnosticKind::kFaceTooFewCorners, 0, notes->Line(), [&] {
        return "face with " + Counted(corners.size(), "corner", "corners") +
               "; at least 3 are needed, the face is left out";
      });
    }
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
Value OBJFileReader::ParseNotedVertexLine(std::string_view line, std::string_view keyword, LineNotes& notes) {
  VertexLineReading reading;
  const Value value = ParseVertexLine<Value, true>(line, keyword, &reading);
  NoteVertexLine(keyword, reading, notes);
  return value;
}

void OBJFileReader::NoteVertexLine(std::string_view keyword, const VertexLineReading& reading, LineNotes& notes) {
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
    notes.log.Note(DiagnosticKind::kNumberNotRead, 0, notes.Line(), [&] {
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
  notes.log.Note(DiagnosticKind::kExtraCoordinates, 0, notes.Line(), [&] {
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
                               const std::vector<OBJFaceVertex>& corners, FaceReading& face, LineNotes& notes) const {
  const std::int64_t positionCount = static_cast<std::int64_t>(modelData->positions.size());
  if (face.comment) return;  // a word of the comment
  DiagnosticLog& log = notes.log;
  if (!word.empty() && word.front() == '#') {
    face.comment = true;
    face.leftOut = true;
    log.Note(DiagnosticKind::kCornerComment, 0, notes.Line(),
             [] { return std::string("comment behind the face corners; its words are read as corners and left out"); });
    return;
  }
  if (!reading.position) {
    face.leftOut = true;
    log.Note(DiagnosticKind::kCornerNotIndex, 0, notes.Line(),
             [&] { return Quoted(word) + " is not a face corner index; the corner is left out"; });
    return;
  }
  if (reading.partial) {
    log.Note(DiagnosticKind::kCornerIndexNotRead, 0, notes.Line(), [&] {
      return "face corner " + Quoted(word) + " is not read in full; what follows its last index is ignored";
    });
  }
  if (reading.zero) {
    log.Note(DiagnosticKind::kCornerIndexZero, 0, notes.Line(), [&] {
      return "face corner " + Quoted(word) +
             " has an index 0, which designates no element; it counts as the element after those read so far";
    });
  }
  if (corner.position >= positionCount) {
    face.leftOut = true;
    log.Note(DiagnosticKind::kCornerPastLastVertex, 0, notes.Line(), [&] {
      return "face corner " + Quoted(word) + " is past the last vertex (the file has " +
             Counted(static_cast<std::uint64_t>(positionCount), "vertex", "vertices") + "); the corner is left out";
    });
  } else if (corner.position < 0) {
    face.leftOut = true;
    log.Note(DiagnosticKind::kCornerBeforeFirstVertex, 0, notes.Line(),
             [&] { return "face corner " + Quoted(word) + " is before the first vertex; the corner is left out"; });
  }
  if (reading.normal && corner.normal < 0) {
    log.Note(DiagnosticKind::kNormalIndexOutside, 0, notes.Line(), [&] {
      return "face corner " + Quoted(word) + ": its normal index is outside the file's " +
             Counted(static_cast<std::uint64_t>(normalCount), "normal", "normals") + "; the corner has no normal";
    });
  }
  if (reading.texture && corner.texture < 0) {
    log.Note(DiagnosticKind::kTextureIndexOutside, 0, notes.Line(), [&] {
      return "face corner " + Quoted(word) + ": its texture index is outside the file's " +
             Counted(static_cast<std::uint64_t>(textureVertexCount), "texture vertex", "texture vertices") +
             "; the corner has no texture coordinates";
    });
  }
  if (corner.position < 0 || corner.position >= positionCount) return;
  (corner.normal >= 0 ? face.withNormal : face.withoutNormal) = true;
  (corner.texture >= 0 ? face.withTexture : face.withoutTexture) = true;
  // The corner before, if it was kept, is the last of the list but this one.
  if (corners.size() >= 2 && corners[corners.size() - 2].position == corner.position) face.repeated = true;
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
  notes.log.Note(kind, 0, notes.Line(), [&] {
    if (kind == DiagnosticKind::kUnknownStatement) return Quoted(keyword) + " is no OBJ statement; the line is ignored";
    return Quoted(keyword) + " statement not read: " + std::string(what);
  });
}

void OBJFileReader::NoteMaterialUse(std::uint64_t line) {
  // A name defined once stays defined; the others are judged at the end,
  // when every library has been read.
  if (Selects(currentMaterial)) return;
  auto found = materialUses.find(std::string_view(currentMaterial));
  if (found == materialUses.end()) found = materialUses.try_emplace(currentMaterial).first;
  MaterialUse& use = found->second;
  ++use.count;
  if (use.lines.size() < DiagnosticLog::kShownPerKind) use.lines.push_back(line);
}

// As ResolveMaterialNames decides: by the name, or by its first word.
bool OBJFileReader::Selects(const std::string& name) const {
  if (libraries == nullptr) return false;
  if (libraries->Defines(name)) return true;
  const std::size_t blank = name.find(' ');
  return blank != std::string::npos && libraries->Defines(name.substr(0, blank));
}

void OBJFileReader::NoteUndefinedMaterials() {
  for (const auto& [usedName, use] : materialUses) {
    // A plain reference, which the lambda may capture (a structured binding it
    // may not, for clang 14).
    const std::string& name = usedName;
    if (Selects(name)) continue;
    for (const std::uint64_t line : use.lines) {
      diagnostics->Note(DiagnosticKind::kUndefinedMaterial, 0, line, [&] {
        return "'usemtl' names " + Quoted(name) + ", which no material library defines; its faces have no style";
      });
    }
    diagnostics->CountMore(DiagnosticKind::kUndefinedMaterial, 0, use.count - use.lines.size());
  }
  materialUses = {};
}

void OBJFileReader::NoteLibraryNotRead(std::string_view name, std::string_view wholeName, std::uint64_t line) {
  diagnostics->Note(DiagnosticKind::kLibraryNotRead, 0, line, [&] {
    constexpr std::size_t kPathBytes = 400;
    std::vector<UTF16String> tried = libraries->PathsTried(directory, name);
    if (!wholeName.empty()) {
      for (UTF16String& path : libraries->PathsTried(directory, wholeName)) tried.push_back(std::move(path));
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

void OBJFileReader::ParseMtlLibLine(std::string_view line, std::uint64_t lineNumber) {
  namesLibraries = true;
  if (libraries == nullptr) {
    return;
  }
  WordStream stream(line, 7);
  std::string_view word;
  bool first = true;
  while (stream.ReadWord(word)) {
    if (!libraries->ReadLibrary(directory, word)) {
      // The first word not found may be the start of one name with blanks
      // in it: the whole rest of the line.
      const bool whole = first && stream.Good();
      if (whole && libraries->ReadLibrary(directory, line.substr(7))) {
        return;
      }
      if (diagnostics != nullptr) {
        NoteLibraryNotRead(word, whole ? line.substr(7) : std::string_view(), lineNumber);
      }
    }
    first = false;
  }
}

}  // namespace Ovrin
