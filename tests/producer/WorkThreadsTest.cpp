#include "producer/WorkThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/UsableCpus.h"

namespace Ovrin {
namespace {

TEST(WorkThreads, TheBudgetBoundsTheThreads) {
  const unsigned usable = UsableCpuCount();
  ASSERT_GE(usable, 1u);
  EXPECT_EQ(1u, WorkThreads::Resolve(1));
  EXPECT_EQ(usable, WorkThreads::Resolve(0));
  EXPECT_EQ(std::min(usable, 3u), WorkThreads::Resolve(3));
  EXPECT_EQ(1u, WorkThreads(1).Count());
}

// Every index once; with one thread all on the calling thread, in order.
TEST(WorkThreads, ForEachRunsEveryIndexOnce) {
  for (const std::uint32_t budget : {1u, 2u, 0u}) {
    WorkThreads threads(budget);
    std::vector<std::atomic<int>> runs(1000);
    std::vector<std::size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> elsewhere{false};
    threads.ForEach(runs.size(), [&](std::size_t i) {
      ++runs[i];
      if (std::this_thread::get_id() != caller) elsewhere = true;
      if (budget == 1) order.push_back(i);
    });
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(1, runs[i].load()) << i;
    if (budget == 1) {
      EXPECT_FALSE(elsewhere);
      for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(i, order[i]);
    }
  }
}

// Pieces are taken in order by whichever thread is free: each thread's
// pieces rise, and a piece held up holds up no other. Each thread that took
// pieces is done once, after its last.
TEST(WorkThreads, ForEachInOrderTakesPiecesInOrderAroundOneHeldUp) {
  for (const std::uint32_t budget : {1u, 4u}) {
    WorkThreads threads(budget);
    constexpr std::size_t kPieces = 500;
    std::vector<std::atomic<int>> runs(kPieces);
    std::mutex lock;
    std::map<std::thread::id, std::size_t> lastOf;
    bool rising = true;
    std::atomic<std::size_t> othersDone{0};
    bool heldUpAlone = true;
    std::map<std::thread::id, int> doneOn;
    bool workAfterDone = false;
    const auto done = [&] {
      const std::lock_guard<std::mutex> guard(lock);
      ++doneOn[std::this_thread::get_id()];
    };
    threads.ForEachInOrder(
        kPieces,
        [&](std::size_t i) {
          ++runs[i];
          {
            const std::lock_guard<std::mutex> guard(lock);
            workAfterDone = workAfterDone || doneOn.count(std::this_thread::get_id()) != 0;
            const auto [last, first] = lastOf.try_emplace(std::this_thread::get_id(), i);
            if (!first) {
              rising = rising && last->second < i;
              last->second = i;
            }
          }
          if (i != 0) {
            ++othersDone;
          } else if (threads.Count() > 1) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (othersDone < kPieces - 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            heldUpAlone = othersDone == kPieces - 1;
          }
        },
        done);
    for (std::size_t i = 0; i < kPieces; ++i) ASSERT_EQ(1, runs[i].load()) << i;
    EXPECT_TRUE(rising) << "budget " << budget;
    EXPECT_TRUE(heldUpAlone) << "budget " << budget;
    EXPECT_FALSE(workAfterDone) << "budget " << budget;
    ASSERT_EQ(lastOf.size(), doneOn.size()) << "budget " << budget;
    for (const auto& [thread, times] : doneOn) {
      EXPECT_EQ(1u, lastOf.count(thread));
      EXPECT_EQ(1, times);
    }
    EXPECT_THROW(threads.ForEachInOrder(64,
                                        [](std::size_t i) {
                                          if (i == 17) throw std::runtime_error("piece");
                                        }),
                 std::runtime_error);
  }
}

TEST(WorkThreads, ForEachRethrowsAFailure) {
  for (const std::uint32_t budget : {1u, 4u}) {
    WorkThreads threads(budget);
    EXPECT_THROW(threads.ForEach(64,
                                 [](std::size_t i) {
                                   if (i == 17) throw std::runtime_error("chunk");
                                 }),
                 std::runtime_error);
  }
}

// Each piece goes to one taker once. A taker takes its own row from the
// front, one piece after the other; what others take of a row is its back,
// so that the pieces of a row split in two runs at most. A row whose taker
// never comes is taken by the others.
TEST(WorkThreads, PieceRowsDealEveryPieceOnceEachRowFromItsFront) {
  const struct {
    std::size_t pieces;
    unsigned rows;
    unsigned takers;  // the first ones of the rows; the rest never come
  } cases[] = {{0, 3, 3}, {2, 5, 5}, {5, 5, 5}, {1000, 4, 4}, {1000, 7, 3}, {300, 6, 1}, {97, 1, 4}};
  for (const auto& c : cases) {
    for (int repeat = 0; repeat < 20; ++repeat) {
      SCOPED_TRACE(std::to_string(c.pieces) + " pieces, " + std::to_string(c.rows) + " rows, " +
                   std::to_string(c.takers) + " takers");
      WorkThreads::PieceRows rows(c.pieces, c.rows);
      std::vector<std::vector<std::size_t>> taken(c.takers);
      {
        std::vector<std::thread> takers;
        for (unsigned t = 0; t < c.takers; ++t) {
          takers.emplace_back([&, t] {
            for (std::size_t p = rows.Take(t); p < c.pieces; p = rows.Take(t)) taken[t].push_back(p);
          });
        }
        for (std::thread& taker : takers) taker.join();
      }
      std::vector<unsigned> takerOf(c.pieces, c.takers);
      for (unsigned t = 0; t < c.takers; ++t) {
        for (const std::size_t p : taken[t]) {
          ASSERT_EQ(takerOf[p], c.takers) << "piece " << p << " taken twice";
          takerOf[p] = t;
        }
      }
      for (std::size_t p = 0; p < c.pieces; ++p) ASSERT_NE(takerOf[p], c.takers) << "piece " << p << " never taken";
      for (unsigned row = 0; row < c.rows; ++row) {
        const std::size_t first = c.pieces * row / c.rows;
        const std::size_t end = c.pieces * (row + 1) / c.rows;
        ASSERT_EQ(first, rows.First(row));
        // The own taker's pieces of the row: the front, in order, first.
        std::size_t own = first;
        if (row < c.takers) {
          for (const std::size_t p : taken[row]) {
            if (p < first || p >= end) continue;
            ASSERT_EQ(p, own) << "row " << row;
            ++own;
          }
          for (std::size_t k = 0; k < own - first; ++k) ASSERT_EQ(taken[row][k], first + k) << "row " << row;
        }
        for (std::size_t p = own; p < end; ++p) EXPECT_NE(takerOf[p], row) << "row " << row << ", piece " << p;
      }
    }
  }
}

TEST(UsableCpus, QuotaText) {
  const struct {
    const char* text;
    std::optional<unsigned> cpus;
  } cases[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2u}, {"250000 100000", 3u},    {"50000 100000", 1u},
      {"-1 100000", std::nullopt},    {"", std::nullopt},      {"100000", std::nullopt}, {"100000 0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cpus, CpusOfQuota(c.text)) << c.text;
}

}  // namespace
}  // namespace Ovrin
