#include "reader/OBJFileReader.h"

// The counting pass of OBJFileReader: where the chunks begin, and what each
// holds, so that the parsing writes into arrays of their final size.

#include <cstdint>

#include "producer/WorkThreads.h"
#include "text/Keyword.h"
#include "text/NumberScan.h"

namespace Ovrin {
bool OBJFileReader::CountElements(const std::string& utf8Path) {
  TextLineReader first(TextLineReader::kBlockSize, &lineBuffers);
  if (!first.Open(utf8Path)) {
    return false;
  }
  fileSize = first.FileSize();
  const unsigned threads = workThreads == nullptr ? 1 : workThreads->Count();
  std::uint64_t chunkBytes = forcedChunkBytes != 0 ? forcedChunkBytes : WorkThreads::ForcedChunkBytes();
  std::uint64_t shrinkBy = 0;
  if (chunkBytes == 0 && threads > 1 && fileSize >= kParallelFrom) {
    // Large chunks first, taken in order, and ever smaller ones towards the
    // end, so that the threads end together: with 8 equal chunks a thread,
    // the first of 8 threads to end on a 1 GB file waited a tenth of the
    // parse for the last.
    chunkBytes = std::max<std::uint64_t>(kParallelFrom / 2, fileSize / (std::uint64_t{threads} * 32));
    shrinkBy = std::uint64_t{threads} * 2;
  }
  const std::vector<std::uint64_t> starts = chunkBytes == 0
                                                ? std::vector<std::uint64_t>{0}
                                                : TextLineReader::ChunkStarts(utf8Path, fileSize, chunkBytes, shrinkBy);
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
      TextLineReader source(BlockSizeFor(chunks[i]), &lineBuffers);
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
  // They are left unwritten, so that each chunk's parse faults in its own
  // part on its own thread.
  OBJModelData& model = *modelData;
  model.positions.resize(static_cast<std::size_t>(total.elements.positions));
  model.normals.resize(static_cast<std::size_t>(total.elements.normals));
  model.textureVertices.resize(static_cast<std::size_t>(total.elements.textureVertices));
  model.faces.Resize(total.faces, total.corners);
  return true;
}

namespace {

struct Tally {
  std::int64_t positions = 0;
  std::int64_t normals = 0;
  std::int64_t textureVertices = 0;
  std::size_t faces = 0;
  std::size_t corners = 0;
};

// What CountChunk finds, inlined into each of its builds.
[[gnu::always_inline]] inline Tally CountLines(TextLineReader& source) {
  Tally tally;
  // The statements as IsStatement tells them: keyword, then a blank.
  source.ForEachLine([&](std::string_view line) {
    if (line.size() < 2) return;
    if (line[0] == 'f') {
      if (!IsBlank(line[1])) return;
      // The corners ParseFaceLine makes: one per word after the keyword,
      // and one more, without indices, when the line ends in white space.
      // Lines that will be dropped take no room.
      const std::size_t count = TextLineReader::CountWords(line, source.Padded()) - 1 + (IsCSpace(line.back()) ? 1 : 0);
      if (count >= 3) {
        ++tally.faces;
        tally.corners += count;
      }
    } else if (line[0] == 'v') {
      if (IsBlank(line[1])) {
        ++tally.positions;
      } else if (line.size() > 2 && IsBlank(line[2])) {
        tally.normals += line[1] == 'n' ? 1 : 0;
        tally.textureVertices += line[1] == 't' ? 1 : 0;
      }
    }
  });
  return tally;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Word starts are counted with popcnt where the processor has it.
__attribute__((target("popcnt"))) Tally CountLinesWithPopcnt(TextLineReader& source) { return CountLines(source); }
#endif

}  // namespace

OBJFileReader::Counts OBJFileReader::CountChunk(TextLineReader& source) const {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool popcnt = __builtin_cpu_supports("popcnt");
  const Tally tally = popcnt ? CountLinesWithPopcnt(source) : CountLines(source);
#else
  const Tally tally = CountLines(source);
#endif
  source.Close();
  Counts counts;
  counts.elements = {tally.positions, tally.textureVertices, tally.normals};
  counts.faces = tally.faces;
  counts.corners = tally.corners;
  return counts;
}

}  // namespace Ovrin
