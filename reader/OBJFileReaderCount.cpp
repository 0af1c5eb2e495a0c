#include "reader/OBJFileReader.h"

// The counting pass of OBJFileReader: where the chunks begin, and what each
// holds, so that the parsing writes into arrays of their final size.

#include <array>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "producer/WorkThreads.h"
#include "text/Keyword.h"
#include "text/NumberScan.h"

namespace Ovrin {
namespace {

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

}  // namespace

bool OBJFileReader::CountElements(const std::string& utf8Path) {
  TextLineReader first(TextLineReader::kBlockSize, &lineBuffers);
  if (!first.Open(utf8Path)) {
    return false;
  }
  fileSize = first.FileSize();
  const unsigned threads = workThreads == nullptr ? 1 : workThreads->Count();
  std::uint64_t chunkBytes = forcedChunkBytes != 0 ? forcedChunkBytes : WorkThreads::ForcedChunkBytes();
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
  OBJModelData& model = *modelData;
  model.positions.resize(static_cast<std::size_t>(total.elements.positions));
  model.normals.resize(static_cast<std::size_t>(total.elements.normals));
  model.textureVertices.resize(static_cast<std::size_t>(total.elements.textureVertices));
  model.faces.Resize(total.faces, total.corners);
  return true;
}

OBJFileReader::Counts OBJFileReader::CountChunk(TextLineReader& source) const {
  Counts counts;
  source.ForEachLine([&](std::string_view line) {
    if (line[0] == 'f') {
      if (IsStatement(line, "f")) {
        // Lines that will be dropped take no room.
        const std::size_t count = CountCorners(line, source.Padded());
        if (count >= 3) {
          ++counts.faces;
          counts.corners += count;
        }
      }
      return;
    }
    if (line[0] != 'v') {
      return;
    }
    if (IsStatement(line, "v")) {
      ++counts.elements.positions;
    } else if (IsStatement(line, "vn")) {
      ++counts.elements.normals;
    } else if (IsStatement(line, "vt")) {
      ++counts.elements.textureVertices;
    }
  });
  source.Close();
  return counts;
}

}  // namespace Ovrin
