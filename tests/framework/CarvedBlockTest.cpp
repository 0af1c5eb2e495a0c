#include "framework/CarvedBlock.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace Ovrin {
namespace {

// std::allocator that counts the storage it gives and takes back, so that a
// test sees which storage was not carved.
struct Counts {
  int given = 0;
  int taken = 0;
};
Counts counts;

template <class T>
struct CountingAllocator : std::allocator<T> {
  using value_type = T;
  CountingAllocator() noexcept = default;
  template <class U>
  CountingAllocator(const CountingAllocator<U>&) noexcept {}
  template <class U>
  struct rebind {
    using other = CountingAllocator<U>;
  };
  T* allocate(std::size_t n) {
    ++counts.given;
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* pointer, std::size_t n) noexcept {
    ++counts.taken;
    std::allocator<T>::deallocate(pointer, n);
  }
};

using Allocator = CarvingAllocator<std::uint64_t, CountingAllocator<std::uint64_t>>;
using Sequence = std::vector<std::uint64_t, Allocator>;

class CarvedBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { counts = {}; }
};

// Sequences sized from one block, filled at once on threads, each keep their
// own values, and the block stays until the last of them has gone, after its
// maker let go (ASan sees a block that goes too soon, LSan one that never
// goes).
TEST_F(CarvedBlockTest, SequencesCarvedFromOneBlockKeepTheirOwnValues) {
  const std::vector<std::size_t> sizes = {1, 3, 2, 7, 100, 1, 4096, 5};
  std::size_t bytes = 0;
  for (const std::size_t size : sizes) bytes += CarvedBlock::RoomFor(size * sizeof(std::uint64_t));
  std::vector<Sequence> sequences;
  {
    const CarvedBlock::Held block = CarvedBlock::Make(bytes);
    for (const std::size_t size : sizes) {
      Sequence& sequence = sequences.emplace_back(Allocator(block.get()));
      sequence.reserve(size);
      EXPECT_TRUE(block->Holds(sequence.data()));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sequence.data()) % alignof(std::max_align_t), 0u);
    }
    // The room is used up: a further one gets storage of its own.
    Sequence beyond{Allocator(block.get())};
    beyond.reserve(1);
    EXPECT_FALSE(block->Holds(beyond.data()));
  }
  EXPECT_EQ(counts.given, 1);
  std::vector<std::thread> fillers;
  for (std::size_t s = 0; s < sequences.size(); ++s) {
    fillers.emplace_back([&, s] {
      for (std::size_t i = 0; i < sizes[s]; ++i) sequences[s].push_back(s << 32 | i);
    });
  }
  for (std::thread& filler : fillers) filler.join();
  for (std::size_t s = 0; s < sequences.size(); ++s) {
    ASSERT_EQ(sequences[s].size(), sizes[s]);
    for (std::size_t i = 0; i < sizes[s]; ++i) ASSERT_EQ(sequences[s][i], s << 32 | i) << s << " " << i;
  }
  // In any order, from any thread.
  std::thread([&] { sequences.erase(sequences.begin() + 2); }).join();
  while (!sequences.empty()) sequences.pop_back();
  EXPECT_EQ(counts.given, 1);
  EXPECT_EQ(counts.taken, 1);
}

// A sequence that outgrows its carved room, one moved on, and a copy keep
// their values in storage of their own, which goes back to the base
// allocator; the carved room goes with the block.
TEST_F(CarvedBlockTest, StorageNotCarvedGoesBackToTheBaseAllocator) {
  Sequence grown;
  Sequence copy;
  {
    const CarvedBlock::Held block = CarvedBlock::Make(4 * sizeof(std::uint64_t));
    Sequence carved{Allocator(block.get())};
    carved.reserve(4);
    for (std::uint64_t i = 0; i < 4; ++i) carved.push_back(i);
    EXPECT_EQ(counts.given, 0);
    copy = carved;
    EXPECT_FALSE(block->Holds(copy.data()));
    carved.push_back(4);
    EXPECT_FALSE(block->Holds(carved.data()));
    grown = std::move(carved);
    EXPECT_EQ(counts.given, 2);
    EXPECT_EQ(counts.taken, 0);
  }
  EXPECT_EQ(std::vector<std::uint64_t>(grown.begin(), grown.end()), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(std::vector<std::uint64_t>(copy.begin(), copy.end()), (std::vector<std::uint64_t>{0, 1, 2, 3}));
  grown = Sequence();
  copy = Sequence();
  EXPECT_EQ(counts.taken, 2);
}

}  // namespace
}  // namespace Ovrin
