#include "reader/OBJFileReader.h"

// The statements of OBJFileReader that organise faces (groups, objects,
// materials and their libraries), applied in file order once every chunk is
// parsed.

#include <algorithm>
#include <functional>
#include <memory>

#include <boost/format.hpp>

#include "diagnostics/FileDiagnostics.h"
#include "framework/UnicodeConversion.h"
#include "platform/MemoryPages.h"
#include "producer/WorkThreads.h"
#include "text/Keyword.h"
#include "text/WordStream.h"

namespace Ovrin {
namespace {

std::size_t HashOfKey(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

// The first of records whose key is key, of hash HashOfKey(key), or npos.
template <class Records>
std::size_t FindKey(const IndexHashTable& index, const Records& records, std::string_view key, std::size_t hash) {
  return index.Find(hash, [&](std::size_t i) { return records[i].key == key; });
}

// The words after the keyword joined by single blanks into out; the last
// word.
std::string_view JoinWords(std::string_view line, std::string& out) {
  WordStream stream(line, 2);
  out.clear();
  std::string_view word;
  while (stream.Good()) {
    word = {};
    stream.ReadWord(word);
    if (!out.empty()) {
      out += ' ';
    }
    out += word;
  }
  return word;
}

// The length of name as the tail of key, which a name read by ReadKey is.
std::size_t TailLength(std::string_view key, std::string_view name) noexcept {
  return key.ends_with(name) ? name.size() : key.size();
}

const std::string& DefaultGroupName() {
  static const std::string name = boost::str(boost::format("Group: %1%") % 0);
  return name;
}

}  // namespace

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

// The faces since the last statement that changed them take the group,
// object and material then current.
void OBJFileReader::EndRun(std::size_t end) {
  if (end <= runStart) return;
  if (!currentMaterial.empty()) {
    modelData->faceMaterials.SetRange(static_cast<std::uint32_t>(runStart), static_cast<std::uint32_t>(end),
                                      currentMaterial);
  }
  if (currentGroup >= 0 || currentObject >= 0) {
    if (!faceRuns.empty() && faceRuns.back().end == runStart && faceRuns.back().group == currentGroup &&
        faceRuns.back().object == currentObject) {
      faceRuns.back().end = end;
    } else {
      faceRuns.push_back({runStart, end, currentGroup, currentObject});
    }
  }
  runStart = end;
}

// One chunk's statements in the order of the file, after those of every
// chunk before it: the cost is in their number, not the faces'.
void OBJFileReader::ReplayChunk(Chunk& chunk, bool deferLibraries) {
  std::vector<Statement>& statements = chunk.statements;
  for (std::size_t s = 0; s < statements.size(); ++s) {
    Statement& statement = statements[s];
    EndRun(chunk.first.faces + statement.facesBefore);
    switch (statement.kind) {
      case Statement::kGroup:
        PrefetchGroupAfter(statements, s);
        AddGroup(statement);
        break;
      case Statement::kObject:
        AddObject(statement);
        break;
      case Statement::kUseMtl:
        if (statement.named) currentMaterial.assign(statement.text);
        if (diagnostics != nullptr) NoteMaterialUse(chunk.linesBefore + statement.lineNumber);
        break;
      case Statement::kMtlLib:
        if (deferLibraries) {
          libraryLines.push_back(std::move(statement.text));
        } else {
          ParseMtlLibLine(statement.text, chunk.linesBefore + statement.lineNumber);
        }
        break;
    }
  }
  EndRun(chunk.first.faces + chunk.counted.faces);
  std::vector<Statement>().swap(chunk.statements);
}

// Whichever thread ends a chunk replays what has been parsed in order since
// the last replay, one thread at a time, so that the replay runs beside the
// parse of later chunks and little of it is left once the parse ends. The
// states and the flag are sequentially consistent: a thread that finds the
// replay taken leaves its chunk to the thread that holds it, which looks
// again once it lets go.
void OBJFileReader::ReplayParsedChunks() {
  while (!replaying.exchange(true)) {
    std::size_t next = replayedChunks;
    while (next < chunks.size() && chunkStates[next].load(std::memory_order_acquire) == kChunkParsed) {
      ReplayChunk(chunks[next++], true);
    }
    replayedChunks = next;
    replaying.store(false);
    if (next == chunks.size() || chunkStates[next].load() != kChunkParsed) return;
  }
}

void OBJFileReader::Merge() {
  OBJModelData& model = *modelData;
  if (chunkStates == nullptr) {
    // Each "g " and "o " line makes at most one record: the tables grow no
    // copy of themselves while they fill. Replayed beside the parse, they
    // grow, away from the read's serial end.
    std::size_t groupLines = 0;
    std::size_t objectLines = 0;
    for (const Chunk& chunk : chunks) {
      for (const Statement& statement : chunk.statements) {
        groupLines += statement.kind == Statement::kGroup ? 1U : 0U;
        objectLines += statement.kind == Statement::kObject ? 1U : 0U;
      }
    }
    groupIndex.Reserve(groupLines);
    objectIndex.Reserve(objectLines);
    model.groups.reserve(groupLines);
    model.objects.reserve(objectLines);
    for (Chunk& chunk : chunks) ReplayChunk(chunk, false);
  } else {
    // The libraries in the order the file names them; nothing replayed
    // depends on what they define.
    for (const std::string& line : libraryLines) ParseMtlLibLine(line, 0);
    std::vector<std::string>().swap(libraryLines);
  }
  // Records are found by key only while the lines are replayed; the reader
  // lives on while the meshes are made, the memory peak.
  groupIndex = IndexHashTable();
  objectIndex = IndexHashTable();
  if (diagnostics != nullptr) NoteUndefinedMaterials();
  FillFaceLists(faceRuns);
  std::vector<FaceRun>().swap(faceRuns);
}

void OBJFileReader::MakeListBlock() {
  if (!groupsHonoured || chunks.size() < 2 || workThreads == nullptr || workThreads->Count() < 2) return;
  // A face is in the list of one group at most, and of one object without
  // groups. The pages past what the lists take are never touched.
  const std::size_t faces = modelData->faces.size();
  listBlockSize = objectsHonoured ? 2 * faces : faces;
  if (listBlockSize != 0) modelData->faceLists = std::make_unique_for_overwrite<std::int32_t[]>(listBlockSize);
}

void OBJFileReader::NoteChunkLists(const Chunk& chunk) noexcept {
  if (listBlockSize == 0) return;
  // Every face after a group line is in a group's list.
  for (const Statement& statement : chunk.statements) {
    if (statement.kind == Statement::kGroup) {
      surelyListed.fetch_add(chunk.counted.faces - statement.facesBefore, std::memory_order_relaxed);
      break;
    }
  }
  chunksParsed.fetch_add(1, std::memory_order_release);
}

// Stretch by stretch of 2 MiB of addresses, one thread each: threads that
// fault in pages of one stretch queue on the lock of its page table. By
// first writes: asking the system to populate the range slowed the threads
// still parsing. Never past the parse: what is left then the fill faults in
// on every thread.
void OBJFileReader::FaultInLists() noexcept {
  if (listBlockSize == 0) return;
  constexpr std::size_t kStep = std::size_t{256} << 10;  // between looks at the parse
  constexpr std::size_t kPageBytes = 4096;               // or a part of a page
  std::int32_t* const block = modelData->faceLists.get();
  const auto base = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t firstStretch = base / kPageBlockSize;
  for (;;) {
    std::size_t stretch = nextStretch.load(std::memory_order_relaxed);
    const std::uintptr_t from = std::max(base, (firstStretch + stretch) * kPageBlockSize);
    const std::uintptr_t to = (firstStretch + stretch + 1) * kPageBlockSize;
    if (to > base + surelyListed.load(std::memory_order_relaxed) * sizeof(std::int32_t)) return;
    if (!nextStretch.compare_exchange_weak(stretch, stretch + 1, std::memory_order_relaxed)) continue;
    for (std::uintptr_t at = from; at < to; at += kStep) {
      if (chunksParsed.load(std::memory_order_acquire) == chunks.size()) return;
      // Overwritten by the fill.
      for (std::uintptr_t page = at; page < std::min<std::uintptr_t>(at + kStep, to); page += kPageBytes) {
        block[(page - base) / sizeof(std::int32_t)] = 0;
      }
    }
  }
}

// Each group's and object's faces, in the order of the file, written by
// pieces at once.
void OBJFileReader::FillFaceLists(const std::vector<FaceRun>& runs) {
  OBJModelData& model = *modelData;
  // The lists of groups and objects are final too, and are still held when
  // every mesh is made, the memory peak: their growth slack would count there.
  model.groups.shrink_to_fit();
  model.objects.shrink_to_fit();
  // An object with groups takes its groups' faces: a list of its own would
  // be written and held for nothing.
  const auto listed = [&](std::int32_t object) {
    return object >= 0 && model.objects[static_cast<std::size_t>(object)].groupIndices.empty();
  };
  std::vector<std::size_t> groupSizes(model.groups.size(), 0);
  std::vector<std::size_t> objectSizes(model.objects.size(), 0);
  for (const FaceRun& run : runs) {
    if (run.group >= 0) groupSizes[static_cast<std::size_t>(run.group)] += run.end - run.first;
    if (listed(run.object)) objectSizes[static_cast<std::size_t>(run.object)] += run.end - run.first;
  }
  // Where each list starts in the block, and then how far it is written.
  constexpr std::size_t kNotPlaced = ~std::size_t{0};
  std::vector<std::size_t> groupAt(model.groups.size(), kNotPlaced);
  std::vector<std::size_t> objectAt(model.objects.size(), 0);
  std::size_t total = 0;
  const auto placeGroup = [&](std::size_t g) {
    if (groupAt[g] != kNotPlaced) return;
    groupAt[g] = total;
    total += groupSizes[g];
  };
  // In the order the meshes read them, object by object, its own list or its
  // groups'; then groups of no object. What the meshes made so far have read
  // is then one stretch of the block, whose pages go back in one call.
  for (std::size_t o = 0; o < model.objects.size(); ++o) {
    objectAt[o] = total;
    total += objectSizes[o];
    for (const std::int64_t group : model.objects[o].groupIndices) {
      if (group >= 0 && static_cast<std::size_t>(group) < model.groups.size()) {
        placeGroup(static_cast<std::size_t>(group));
      }
    }
  }
  for (std::size_t g = 0; g < model.groups.size(); ++g) placeGroup(g);
  // Left unwritten: the threads that fill it fault in their own pieces.
  if (total == 0) {
    model.faceLists = nullptr;
  } else if (total > listBlockSize) {
    model.faceLists = std::make_unique_for_overwrite<std::int32_t[]>(total);
  }
  std::int32_t* const block = model.faceLists.get();
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    model.groups[g].faceIndices = OBJFaceIndices({block + groupAt[g], groupSizes[g]});
  }
  for (std::size_t o = 0; o < model.objects.size(); ++o) {
    model.objects[o].faceIndices = OBJFaceIndices({block + objectAt[o], objectSizes[o]});
  }
  // Pieces of one run each, cut where the block crosses into the next 2 MiB
  // of addresses, and one such stretch a task: threads that fault in pages
  // of the same stretch queue on the one lock of its page table.
  struct Piece {
    std::int32_t* out;
    std::size_t first;
    std::size_t end;
  };
  const auto stretchOf = [](const std::int32_t* at) { return reinterpret_cast<std::uintptr_t>(at) / kPageBlockSize; };
  std::vector<Piece> pieces;
  const auto cut = [&](std::size_t& at, std::size_t first, std::size_t end) {
    for (std::size_t face = first; face < end;) {
      std::int32_t* const out = block + at + (face - first);
      const std::uintptr_t room = (stretchOf(out) + 1) * kPageBlockSize - reinterpret_cast<std::uintptr_t>(out);
      const std::size_t next = std::min(end, face + room / sizeof(std::int32_t));
      pieces.push_back({out, face, next});
      face = next;
    }
    at += end - first;
  };
  for (const FaceRun& run : runs) {
    if (run.group >= 0) cut(groupAt[static_cast<std::size_t>(run.group)], run.first, run.end);
    if (listed(run.object)) cut(objectAt[static_cast<std::size_t>(run.object)], run.first, run.end);
  }
  if (pieces.empty()) return;
  // The pieces by stretch, in the order cut: stretch s has those from
  // firsts[s] to firsts[s + 1].
  const std::uintptr_t firstStretch = stretchOf(block);
  std::vector<std::size_t> firsts(stretchOf(block + total - 1) - firstStretch + 2, 0);
  for (const Piece& piece : pieces) ++firsts[stretchOf(piece.out) - firstStretch + 1];
  for (std::size_t s = 1; s < firsts.size(); ++s) firsts[s] += firsts[s - 1];
  std::vector<Piece> byStretch(pieces.size());
  std::vector<std::size_t> placed(firsts.begin(), firsts.end() - 1);
  for (const Piece& piece : pieces) byStretch[placed[stretchOf(piece.out) - firstStretch]++] = piece;
  ReleaseMemory(pieces);
  Each(firsts.size() - 1, [&](std::size_t s) {
    for (std::size_t p = firsts[s]; p < firsts[s + 1]; ++p) {
      const Piece& piece = byStretch[p];
      for (std::size_t face = piece.first; face < piece.end; ++face) {
        piece.out[face - piece.first] = static_cast<std::int32_t>(face);
      }
    }
  });
}

void OBJFileReader::PrepareStatements(Chunk& chunk) {
  std::string key;  // reused from line to line
  std::string readableName;
  // A text short enough to be held in the string itself lets go of the
  // line's bytes here, on the chunk's thread, and not one by one in the
  // merge or after it.
  static const std::size_t kHeldInPlace = std::string().capacity();
  const auto take = [&](std::string& text) {
    text.assign(key);
    if (text.size() <= kHeldInPlace) text.shrink_to_fit();
  };
  for (Statement& statement : chunk.statements) {
    switch (statement.kind) {
      case Statement::kGroup:
      case Statement::kObject: {
        std::string_view name = JoinWords(statement.text, key);
        if (!Unicode::IsValidUTF8(key)) {
          // Written on Windows: key and name are read as Windows-1252 alike.
          Unicode::MakeReadableUTF8(key);
          readableName.clear();
          Unicode::AppendWindows1252AsUTF8(name, readableName);
          name = readableName;
        }
        statement.named = !name.empty();
        statement.nameLength = TailLength(key, name);
        statement.hash = HashOfKey(key);
        // Into the line's own bytes, which the key is no longer than unless
        // made readable: the record that takes the key holds no slack.
        take(statement.text);
        break;
      }
      case Statement::kUseMtl: {
        // The whole name, its words joined by single blanks as "newmtl"
        // stores names; ResolveMaterialNames falls back on the first word.
        WordStream stream(statement.text, 7);
        std::string_view word;
        statement.named = stream.ReadWord(word);
        if (!statement.named) break;
        key.assign(word);
        while (stream.ReadWord(word)) {
          key += ' ';
          key += word;
        }
        Unicode::MakeReadableUTF8(key);
        take(statement.text);
        break;
      }
      case Statement::kMtlLib:
        break;  // read in the merge: the libraries are read in file order
    }
  }
}

// The table of a file of many groups is larger than any cache, and a key
// found in it is a slot and a record away: the slot of the group line after
// the next is fetched while these two are replayed.
void OBJFileReader::PrefetchGroupAfter(const std::vector<Statement>& statements, std::size_t at) const {
  constexpr std::size_t kReach = 8;
  std::size_t groupsSeen = 0;
  for (std::size_t s = at + 1; s < statements.size() && s <= at + kReach; ++s) {
    if (statements[s].kind != Statement::kGroup || ++groupsSeen < 2) continue;
    if (statements[s].named) groupIndex.Prefetch(statements[s].hash);
    return;
  }
}

void OBJFileReader::AddGroup(Statement& statement) {
  OBJModelData& model = *modelData;
  if (statement.named) {
    const std::size_t found = FindKey(groupIndex, model.groups, statement.text, statement.hash);
    if (found != IndexHashTable::npos) {
      currentGroup = static_cast<std::int32_t>(found);
      return;
    }
  }
  OBJGroup group;
  if (statement.named) {
    group.key = std::move(statement.text);
    group.nameLength = statement.nameLength;
  } else {
    group.key = DefaultGroupName();
    group.nameLength = group.key.size();
  }
  currentGroup = static_cast<std::int32_t>(model.groups.size());
  if (scope == OBJReadScope::kObjects && currentObject >= 0) {
    model.objects[static_cast<std::size_t>(currentObject)].groupIndices.push_back(currentGroup);
  }
  // A default name may repeat an earlier key: the earlier group keeps it,
  // and the table holds each key once, so that a hundred thousand unnamed
  // groups cost no longer and longer probe.
  if (statement.named) {
    groupIndex.Insert(statement.hash, model.groups.size());
  } else {
    static const std::size_t defaultHash = HashOfKey(DefaultGroupName());
    if (FindKey(groupIndex, model.groups, group.key, defaultHash) == IndexHashTable::npos) {
      groupIndex.Insert(defaultHash, model.groups.size());
    }
  }
  model.groups.push_back(std::move(group));
}

void OBJFileReader::AddObject(Statement& statement) {
  OBJModelData& model = *modelData;
  if (statement.named) {
    const std::size_t found = FindKey(objectIndex, model.objects, statement.text, statement.hash);
    if (found != IndexHashTable::npos) {
      currentObject = static_cast<std::int32_t>(found);
      return;
    }
  }
  OBJObject object;
  std::size_t hash = statement.hash;
  if (statement.named) {
    object.key = std::move(statement.text);
    object.nameLength = statement.nameLength;
  } else {
    object.key = "Object: " + std::to_string(model.objects.size());
    object.nameLength = object.key.size();
    hash = HashOfKey(object.key);
  }
  currentObject = static_cast<std::int32_t>(model.objects.size());
  objectIndex.Insert(hash, model.objects.size());
  model.objects.push_back(std::move(object));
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
