#include "reader/OBJFileReader.h"

#include <algorithm>
#include <optional>

#include "diagnostics/FileDiagnostics.h"
#include "framework/LocaleHelper.h"
#include "framework/UTF8String.h"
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
  // The usual indices first: one to seven digits, without a sign or after a
  // minus (relative ones).
  std::uint64_t word;
  if (LoadDigitWord(p, begin, end, word)) {
    std::uint64_t values;
    const unsigned count = LeadingDigits(word, values);
    if (count - 1 < 7) {
      out = static_cast<std::int32_t>(LeadingDigitsValue(values, count));
      p += count;
      return true;
    }
    if (static_cast<char>(word) == '-' && LoadDigitWord(p + 1, begin, end, word)) {
      const unsigned negativeCount = LeadingDigits(word, values);
      if (negativeCount - 1 < 7) {
        out = -static_cast<std::int32_t>(LeadingDigitsValue(values, negativeCount));
        p += 1 + negativeCount;
        return true;
      }
    }
  }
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
  if (AppendDigits(q, begin, end, magnitude) > 10) [[unlikely]] {
    // The value may have wrapped, but is far out of range anyway unless it
    // has leading zeros: count those out.
    const char* significant = digits;
    while (significant != q && *significant == '0') {
      ++significant;
    }
    if (q - significant > 10) {
      return false;
    }
  }
  if (magnitude > (std::uint64_t{1} << 31) - 1 + (negative ? 1 : 0)) {
    return false;
  }
  out = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                 : static_cast<std::int32_t>(magnitude);
  p = q;
  return true;
}

// A chunk that parses other than it counted: the file changed between the
// passes. The read fails rather than write past what was made for it.
struct CountMismatchError {};
[[noreturn]] void CountMismatch() { throw CountMismatchError{}; }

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
    TextLineReader::BufferPool& buffers;
    ~ReleaseChunks() {
      std::vector<Chunk>().swap(chunks);
      buffers.Clear();
    }
  } release{chunks, lineBuffers};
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

void OBJFileReader::Each(std::size_t n, const std::function<void(std::size_t)>& work,
                         const std::function<void()>& done) {
  const auto finish = [&] {
    if (done) done();
  };
  if (workThreads == nullptr) {
    for (std::size_t i = 0; i < n; ++i) work(i);
    if (n != 0) finish();
  } else {
    // In order: the chunks grow smaller towards the end of the file.
    workThreads->ForEachInOrder(n, work, finish);
  }
}

std::size_t OBJFileReader::BlockSizeFor(const Chunk& chunk) const noexcept {
  // A small chunk needs no large buffer (tests cut files into thousands).
  const std::uint64_t bytes = chunk.to == TextLineReader::kToTheEnd ? fileSize : chunk.to - chunk.from;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(TextLineReader::kBlockSize, std::max<std::uint64_t>(bytes, 64)));
}

bool OBJFileReader::ParseElements(const std::string& utf8Path) {
  std::vector<char> read(chunks.size(), 0);
  positionsInFile = modelData->positions.size();
  positionLimit = static_cast<std::uint32_t>(std::min<std::uint64_t>(positionsInFile, std::uint64_t{1} << 31));
  // A thread past its last chunk lets a line buffer go while others still
  // parse: let go all at once at the end, each would cost the calling thread
  // a round of every thread's address translations.
  MakeListBlock();
  // The diagnostics count lines from the file's start, known only once every
  // chunk is parsed: their replay waits.
  if (diagnostics == nullptr && chunks.size() > 1) {
    chunkStates = std::make_unique<std::atomic<char>[]>(chunks.size());
  }
  Each(
      chunks.size(),
      [&](std::size_t i) {
        read[i] = ParseChunk(chunks[i], utf8Path) ? 1 : 0;
        if (chunkStates == nullptr) return;
        chunkStates[i].store(read[i] != 0 ? kChunkParsed : kChunkFailed);
        ReplayParsedChunks();
      },
      [&] {
        lineBuffers.LetGoOfOne();
        FaultInLists();
      });
  if (std::find(read.begin(), read.end(), 0) != read.end()) {
    return false;
  }
  if (diagnostics != nullptr) {
    // Each chunk counted its lines from its start.
    std::uint64_t lines = 0;
    for (Chunk& chunk : chunks) {
      chunk.linesBefore = lines;
      lines += chunk.lines;
      diagnostics->Merge(std::move(*chunk.notes), chunk.linesBefore, static_cast<std::uint32_t>(chunk.first.faces));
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
    bool parsed;
    if (diagnostics == nullptr) {
      parsed = ParseChunkLines<false>(chunk, utf8Path);
    } else {
      chunk.notes = std::make_unique<DiagnosticLog>();
      chunk.notes->FileNumber(utf8Path);
      parsed = ParseChunkLines<true>(chunk, utf8Path);
    }
    if (parsed) {
      PrepareStatements(chunk);
      NoteChunkLists(chunk);
    }
    return parsed;
  } catch (const CountMismatchError&) {
    return false;
  }
}

template <bool kDiagnose>
bool OBJFileReader::ParseChunkLines(Chunk& chunk, const std::string& utf8Path) {
  TextLineReader source(BlockSizeFor(chunk), &lineBuffers);
  if (!source.Open(utf8Path, chunk.from, chunk.to)) {
    return false;
  }
  [[maybe_unused]] DiagnosticLog* const log = chunk.notes.get();
  [[maybe_unused]] LineNotes* notes = nullptr;
  std::optional<LineNotes> chunkNotes;
  if constexpr (kDiagnose) notes = &chunkNotes.emplace(LineNotes{*log, source});
  // The diagnosing read notes a line once the walk over the lines has
  // stopped behind it: a call made inside the walk would cost every line
  // the registers it takes.
  enum class Pending : char { kNotRead, kCoordinates, kFace };
  [[maybe_unused]] Pending pending = Pending::kNotRead;
  [[maybe_unused]] std::string_view pendingLine;
  [[maybe_unused]] std::string_view pendingKeyword;
  const auto notRead = [&](std::string_view ignored) {
    pending = Pending::kNotRead;
    pendingLine = ignored;
    return false;
  };
  const auto unusualCoordinates = [&](std::string_view line, std::string_view keyword) {
    pending = Pending::kCoordinates;
    pendingLine = line;
    pendingKeyword = keyword;
    return false;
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
  // Past the chunk's last corner lie the next chunk's.
  const std::size_t cornerLimit = chunk.first.corners + counted.corners;
  // With diagnostics, the line of each face, for what its polygon loses.
  [[maybe_unused]] std::uint32_t* faceLines = nullptr;
  if constexpr (kDiagnose) faceLines = log->FaceLines(counted.faces);
  const auto keep = [&](Statement::Kind kind, std::string_view text) {
    std::uint64_t lineNumber = 0;
    if constexpr (kDiagnose) lineNumber = notes->Line();
    chunk.statements.push_back({kind, faces, std::string(text), lineNumber});
  };
  // With diagnostics, false for a line to be noted.
  const auto handle = [&](std::string_view line) __attribute__((always_inline)) {
    switch (line[0]) {
      case 'v':
        if (IsStatement(line, "v")) {
          if (local.positions == counted.elements.positions) CountMismatch();
          if constexpr (kDiagnose) {
            bool usual;
            positions[local.positions++] = ParseVertexLineInline<PolygonVertex, true>(line, "v ", &usual);
            ++read.positions;
            if (!usual) [[unlikely]]
              return unusualCoordinates(line, "v ");
          } else {
            positions[local.positions++] = ParseVertexLineInline<PolygonVertex>(line, "v ");
            ++read.positions;
          }
        } else if (IsStatement(line, "vn")) {
          if (local.normals == counted.elements.normals) CountMismatch();
          if constexpr (kDiagnose) {
            bool usual;
            normals[local.normals++] = ParseVertexLineInline<Normal, true>(line, "vn ", &usual);
            ++read.normals;
            if (!usual) [[unlikely]]
              return unusualCoordinates(line, "vn ");
          } else {
            normals[local.normals++] = ParseVertexLineInline<Normal>(line, "vn ");
            ++read.normals;
          }
        } else if (IsStatement(line, "vt")) {
          if (local.textureVertices == counted.elements.textureVertices) CountMismatch();
          if constexpr (kDiagnose) {
            bool usual;
            textureVertices[local.textureVertices++] =
                ParseVertexLineInline<MeshTextureVertex2D, true>(line, "vt ", &usual);
            ++read.textureVertices;
            if (!usual) [[unlikely]]
              return unusualCoordinates(line, "vt ");
          } else {
            textureVertices[local.textureVertices++] = ParseVertexLineInline<MeshTextureVertex2D>(line, "vt ");
            ++read.textureVertices;
          }
        } else {
          if constexpr (kDiagnose) return notRead(line);
        }
        break;
      case 'f':
        if (IsStatement(line, "f")) {
          // The diagnosing read flags the unusual face line, and parses it
          // again to note what it loses.
          bool flagged = false;
          const std::size_t room = cornerLimit - cornerOffset;
          OBJFaceVertex* const slots = model.faces.CornerSlots(cornerOffset);
          std::size_t count;
          if constexpr (kDiagnose) {
            const FlaggedFace parsed = ParseFlaggedFaceLine(line, read, slots, room);
            count = parsed.count;
            flagged = parsed.flagged;
          } else {
            count = ParseFaceLine<Parse::kPlain>(line, read, slots, room, flagged, nullptr, nullptr);
          }
          if (count >= 3) {
            if (faces == counted.faces || count > room) CountMismatch();
            if constexpr (kDiagnose) {
              faceLines[faces] = static_cast<std::uint32_t>(std::min<std::uint64_t>(notes->Line(), UINT32_MAX));
            }
            cornerOffset += count;
            model.faces.EndFace(chunk.first.faces + faces, cornerOffset);
            ++faces;
          }
          if constexpr (kDiagnose) {
            if (flagged) [[unlikely]] {
              pending = Pending::kFace;
              pendingLine = line;
              return false;
            }
          }
        } else {
          if constexpr (kDiagnose) return notRead(line);
        }
        break;
      case 'g':
        if (groupsHonoured && IsStatement(line, "g")) {
          keep(Statement::kGroup, line);
        } else {
          if constexpr (kDiagnose) return notRead(line);
        }
        break;
      case 'o':
        if (objectsHonoured && IsStatement(line, "o")) {
          keep(Statement::kObject, line);
        } else {
          if constexpr (kDiagnose) return notRead(line);
        }
        break;
      case 'm':
        // The second attempt at the file name keeps the line's blanks.
        if (IsStatement(line, "mtllib")) {
          keep(Statement::kMtlLib, source.Normalized());
        } else {
          if constexpr (kDiagnose) return notRead(line);
        }
        break;
      case 'u':
        if (IsStatement(line, "usemtl")) {
          keep(Statement::kUseMtl, line);
        } else {
          if constexpr (kDiagnose) return notRead(line);
        }
        break;
      default:
        if constexpr (kDiagnose) return notRead(line);
        break;
    }
    if constexpr (kDiagnose) return true;
  };
  if constexpr (kDiagnose) {
    // The diagnosing read counts every physical line, for the lines it notes.
    while (!source.ForEachLine<true>(handle)) {
      switch (pending) {
        case Pending::kNotRead:
          NoteNotRead(pendingLine, *notes);
          break;
        case Pending::kCoordinates:
          NoteCoordinateLine(pendingLine, pendingKeyword, *notes);
          break;
        case Pending::kFace:
          NoteFaceLine(pendingLine, read, *notes);
          break;
      }
    }
    chunk.lines = source.LinesRead();
  } else {
    source.ForEachLine<false>(handle);
  }
  source.Close();
  if (faces != counted.faces || cornerOffset != chunk.first.corners + counted.corners ||
      local.positions != counted.elements.positions || local.normals != counted.elements.normals ||
      local.textureVertices != counted.elements.textureVertices) {
    CountMismatch();
  }
  return true;
}

// The words of the line as a string stream reads them, one corner per read:
// a read that reaches the end of the line is the last, and a read that
// finds only white space still adds a corner, which has no indices.
template <OBJFileReader::Parse kParse>
inline std::size_t OBJFileReader::ParseFaceLine(std::string_view line, const ElementCounts& counts, OBJFaceVertex* out,
                                                std::size_t room, [[maybe_unused]] bool& flagged,
                                                [[maybe_unused]] FaceReading* face,
                                                [[maybe_unused]] LineNotes* notes) const {
  constexpr bool kNoted = kParse == Parse::kNoted;
  constexpr bool kFlagged = kParse == Parse::kFlagged;
  const char* p = line.data() + 2;
  const char* const end = line.data() + line.size();
  std::size_t count = 0;
  OBJFaceVertex spare;  // where the corners past the room go
  [[maybe_unused]] const std::uint64_t positionCount = positionsInFile;
  // Set on the rarer branches only, where whatever the noted reading would
  // not settle as clean is met.
  [[maybe_unused]] volatile bool odd = false;
  // Taken as unsigned, a position below 0 is above every vertex too.
  [[maybe_unused]] std::uint32_t largestPosition = 0;
  for (;;) {
    while (p != end && IsCSpace(*p)) {
      ++p;
    }
    [[maybe_unused]] const char* const word = p;
    CornerReading reading;
    OBJFaceVertex& corner = count < room ? out[count] : spare;
    corner = ParseFaceVertex<kParse>(p, line.data(), end, counts, &reading, odd);
    ++count;
    if constexpr (kFlagged) {
      largestPosition = std::max(largestPosition, static_cast<std::uint32_t>(corner.position));
    }
    if constexpr (kNoted) {
      // A corner read in full that designates its elements is settled here.
      const bool clean = !face->comment &&
                         (reading.bits & (CornerReading::kPosition | CornerReading::kPartial | CornerReading::kZero)) ==
                             CornerReading::kPosition &&
                         static_cast<std::uint64_t>(static_cast<std::int64_t>(corner.position)) < positionCount &&
                         (corner.normal >= 0 || !reading.Has(CornerReading::kNormal)) &&
                         (corner.texture >= 0 || !reading.Has(CornerReading::kTexture));
      if (!clean) {
        NoteCorner(std::string_view(word, static_cast<std::size_t>(p - word)), corner, reading, *face, *notes);
      }
    }
    if (p == end) {
      break;
    }
  }
  if constexpr (kNoted) {
    if (count < 3) {
      notes->log.Note(DiagnosticKind::kFaceTooFewCorners, 0, notes->Line(), [&] {
        return "face with " + Counted(count, "corner", "corners") + "; at least 3 are needed, the face is left out";
      });
    }
  }
  if constexpr (kFlagged) {
    if (count < 3 || largestPosition >= positionLimit) odd = true;
    flagged = odd;
  }
  return count;
}

OBJFileReader::FlaggedFace OBJFileReader::ParseFlaggedFaceLine(std::string_view line, const ElementCounts& read,
                                                               OBJFaceVertex* out, std::size_t room) const {
  FlaggedFace parsed;
  parsed.count = ParseFaceLine<Parse::kFlagged>(line, read, out, room, parsed.flagged, nullptr, nullptr);
  return parsed;
}

void OBJFileReader::NoteFaceLine(std::string_view line, const ElementCounts& read, LineNotes& notes) const {
  FaceReading face;
  bool flagged = false;
  ParseFaceLine<Parse::kNoted>(line, read, nullptr, 0, flagged, &face, &notes);
}

// p, p/t, p//n or p/t/n; the word ends at white space or the end of the line,
// and what follows the last index read is ignored.
template <OBJFileReader::Parse kParse>
inline OBJFaceVertex OBJFileReader::ParseFaceVertex(const char*& p, const char* begin, const char* end,
                                                    const ElementCounts& read, [[maybe_unused]] CornerReading* reading,
                                                    [[maybe_unused]] volatile bool& odd) const noexcept {
  constexpr bool kNoted = kParse == Parse::kNoted;
  constexpr bool kFlagged = kParse == Parse::kFlagged;
  OBJFaceVertex corner;
  std::int32_t index = 0;
  // Kept in a register and stored once.
  [[maybe_unused]] unsigned how = 0;
  [[maybe_unused]] const auto readIndex = [&](unsigned which) {
    if constexpr (kNoted) how |= which;
  };
  // An index of the file: 1-based when positive; 0 and below count back from
  // the end of what was read so far, so -1 is the latest element and 0 the
  // one the next line of that kind will add. An index of 0, or one before
  // the first element, is told on the rarer branch.
  const auto resolve = [&](std::int64_t count) {
    if (index > 0) return index - 1;
    const auto resolved = static_cast<std::int32_t>(index + count);
    if constexpr (kNoted) {
      if (index == 0) how |= CornerReading::kZero;
    }
    if constexpr (kFlagged) {
      if (index == 0 || resolved < 0) odd = true;
    }
    return resolved;
  };
  [[maybe_unused]] const auto missing = [&] {
    if constexpr (kNoted) how |= CornerReading::kPartial;
    if constexpr (kFlagged) odd = true;
  };
  if (ParseIndex(p, begin, end, index)) {
    corner.position = resolve(read.positions);
    readIndex(CornerReading::kPosition);
    if (p != end && *p == '/') {
      ++p;
      if (p != end && *p == '/') {
        ++p;
        if (ParseIndex(p, begin, end, index)) {
          corner.normal = resolve(read.normals);
          readIndex(CornerReading::kNormal);
        } else {
          missing();
        }
      } else if (ParseIndex(p, begin, end, index)) {
        corner.texture = resolve(read.textureVertices);
        readIndex(CornerReading::kTexture);
        if (p != end && *p == '/') {
          ++p;
          if (ParseIndex(p, begin, end, index)) {
            corner.normal = resolve(read.normals);
            readIndex(CornerReading::kNormal);
          } else {
            missing();
          }
        }
      } else {
        missing();
      }
    }
  }
  [[maybe_unused]] const char* const stopped = p;
  while (p != end && !IsCSpace(*p)) {
    // Text after the last index read.
    if constexpr (kFlagged) odd = true;
    ++p;
  }
  if constexpr (kNoted) {
    // Text of the word after the last index read.
    if (p != stopped && (how & CornerReading::kPosition) != 0) how |= CornerReading::kPartial;
    reading->bits = how;
  }
  // Past the file's last element of its kind: the corner has none. A word
  // that is no index leaves the position at -1, which the caller flags.
  if (corner.normal >= normalCount) {
    corner.normal = -1;
    if constexpr (kFlagged) odd = true;
  }
  if (corner.texture >= textureVertexCount) {
    corner.texture = -1;
    if constexpr (kFlagged) odd = true;
  }
  return corner;
}

}  // namespace Ovrin
