#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "tools/JsonWriter.h"

namespace Ovrin::Json {

// Writes the elements of a long list with the threads of the budget, each
// element by the library's writer. The calling thread reads batches of
// elements from the mesh (the plug-in's objects are read from one thread)
// into one of two slots; a batch is cut into chunks formatted at once on
// the other threads, each chunk's text written as the continuation of the
// list (separators included), while the calling thread hands the previous
// batch to the list and reads the next. Memory stays that of two batches
// whatever the list's length.
class ListFormatter {
 public:
  explicit ListFormatter(std::uint32_t threads) {
    if (threads == 1) return;
    arena.emplace(threads == 0 ? tbb::task_arena::automatic : static_cast<int>(threads));
    group = std::make_unique<tbb::task_group>();
  }

  // read(slot, first, size) reads elements first to first + size - 1 into
  // the caller's batch of that slot (0 or 1); format(writer, slot, k) writes
  // element k of it.
  template <class Read, class Format>
  void Write(CompactWriter& list, std::uint32_t count, Read&& read, Format&& format) {
    list.StartArray();
    // A list of one chunk is formatted on the calling thread: handing it to
    // another would cost more than it does (a mesh per group makes many).
    const bool handOver = arena && count > kChunk;
    std::size_t batch = 0;
    for (std::uint32_t first = 0; first < count; first += kBatch, ++batch) {
      const std::size_t slot = batch % 2;
      const std::uint32_t size = std::min(kBatch, count - first);
      slots[slot].first = first;
      try {
        read(slot, first, size);
      } catch (...) {
        // The batch in formatting uses what is about to be unwound.
        Wait();
        throw;
      }
      Wait();
      Prepare(slots[slot], size);
      const auto formatSlot = [this, &format, slot] { FormatSlot(slots[slot], slot, format); };
      if (handOver) {
        arena->execute([&] { group->run(formatSlot); });
        running = true;
      } else {
        formatSlot();
      }
      if (batch > 0) Emit(slots[1 - slot], list);
    }
    Wait();
    if (batch > 0) Emit(slots[(batch - 1) % 2], list);
    list.EndArray();
  }

 private:
  static constexpr std::uint32_t kBatch = 1u << 15;
  static constexpr std::uint32_t kChunk = 1u << 9;

  struct Chunk {
    rapidjson::StringBuffer text;
    ChunkWriter writer{text};
  };
  struct Slot {
    std::uint32_t first = 0;  // of the list, the batch's first element
    std::uint32_t size = 0;
    std::size_t chunkCount = 0;
    std::vector<std::unique_ptr<Chunk>> chunks;
  };

  void Wait() {
    if (!running) return;
    running = false;
    arena->execute([&] { group->wait(); });
  }

  static void Prepare(Slot& slot, std::uint32_t size) {
    slot.size = size;
    slot.chunkCount = (size + kChunk - 1) / kChunk;
    while (slot.chunks.size() < slot.chunkCount) slot.chunks.push_back(std::make_unique<Chunk>());
  }

  template <class FormatElement>
  void FormatSlot(Slot& slot, std::size_t slotIndex, FormatElement& format) {
    const auto formatChunk = [&](std::size_t c) {
      Chunk& chunk = *slot.chunks[c];
      chunk.text.Clear();
      const auto begin = static_cast<std::uint32_t>(c * kChunk);
      const std::uint32_t end = std::min<std::uint32_t>(slot.size, begin + kChunk);
      chunk.writer.ContinueList(chunk.text, slot.first + begin > 0);
      for (std::uint32_t k = begin; k < end; ++k) format(chunk.writer, slotIndex, k);
    };
    if (arena && slot.chunkCount > 1) {
      tbb::parallel_for(std::size_t{0}, slot.chunkCount, formatChunk);
    } else {
      for (std::size_t c = 0; c < slot.chunkCount; ++c) formatChunk(c);
    }
  }

  static void Emit(const Slot& slot, CompactWriter& list) {
    for (std::size_t c = 0; c < slot.chunkCount; ++c) {
      const Chunk& chunk = *slot.chunks[c];
      const std::size_t values = std::min<std::size_t>(kChunk, slot.size - c * kChunk);
      list.WrittenValues(std::string_view(chunk.text.GetString(), chunk.text.GetSize()), values);
    }
  }

  std::optional<tbb::task_arena> arena;
  std::unique_ptr<tbb::task_group> group;  // held apart: its destructor may throw
  bool running = false;                    // a batch was handed to group
  std::array<Slot, 2> slots;
};

}  // namespace Ovrin::Json
