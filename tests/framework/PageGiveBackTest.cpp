#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/MemoryPages.h"

namespace Ovrin {
namespace {

std::size_t PageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// A mapping whose pages each read one value, so that a test sees which went.
class Pages {
 public:
  explicit Pages(std::size_t pageCount) : page(PageSize()), memory(pageCount * page) {
    std::memset(memory.get(), 0x5A, pageCount * page);
  }
  char* At(std::size_t p) const { return memory.get() + p * page; }
  // Whether page p reads as given back (zeros) throughout; false when it
  // reads as written throughout, and a failure when it is mixed.
  bool Gone(std::size_t p) const {
    const char* const first = At(p);
    const bool zero = first[0] == 0;
    for (std::size_t b = 0; b < page; ++b) {
      if ((first[b] == 0) != zero) {
        ADD_FAILURE() << "page " << p << " given back in part";
        break;
      }
    }
    return zero;
  }
  std::size_t page;

 private:
  SystemPages memory;
};

// Whole pages inside each range go, and nothing else: the partial pages at
// the ends of a range stay, and ranges past what one call takes go too.
TEST(PageGiveBack, RangesGiveBackTheirWholePagesAndNothingElse) {
  Pages pages(200);
  const std::size_t page = pages.page;
  std::vector<PageRange> ranges = {
      {pages.At(1), 2 * page},          // pages 1 and 2
      {pages.At(4) + 1, 2 * page},      // only page 5 is whole
      {pages.At(8) + 7, page - 7},      // no whole page
      {nullptr, 3 * page},              // nothing
      {pages.At(10), 0},                // nothing
      {pages.At(12), page + page / 2},  // page 12
  };
  // More ranges than one call takes: every other page from 20 on.
  for (std::size_t p = 20; p < 200; p += 2) ranges.push_back({pages.At(p), page});
  ReleasePageRanges(ranges);
  for (std::size_t p = 0; p < 200; ++p) {
    const bool gone = p == 1 || p == 2 || p == 5 || p == 12 || (p >= 20 && p % 2 == 0);
    EXPECT_EQ(gone, pages.Gone(p)) << p;
  }
}

struct DoneLog {
  std::atomic<int> calls[64] = {};
  const Pages* pages = nullptr;
  // Set when a done came before its page read as given back.
  std::atomic<bool> early{false};
};

void Done(void* context, std::uint64_t p) noexcept {
  auto& log = *static_cast<DoneLog*>(context);
  if (!log.pages->Gone(static_cast<std::size_t>(p))) log.early = true;
  ++log.calls[p];
}

// Ranges wait until they add up to the size, each told once its pages went;
// Flush and the destructor give back what still waits.
TEST(PageGiveBack, RangesWaitUntilTheyAddUpThenGoTogether) {
  Pages pages(8);
  DoneLog log;
  log.pages = &pages;
  {
    PageGiveBack together(3 * pages.page);
    together.Add(pages.At(0), pages.page, Done, &log, 0);
    together.Add(pages.At(1), pages.page, Done, &log, 1);
    EXPECT_FALSE(pages.Gone(0));
    EXPECT_FALSE(pages.Gone(1));
    EXPECT_EQ(0, log.calls[0] + log.calls[1]);
    together.Add(pages.At(2), pages.page, Done, &log, 2);
    for (std::size_t p = 0; p < 3; ++p) {
      EXPECT_TRUE(pages.Gone(p)) << p;
      EXPECT_EQ(1, log.calls[p]) << p;
    }
    together.Add(pages.At(4), pages.page, Done, &log, 4);
    together.Flush();
    EXPECT_TRUE(pages.Gone(4));
    EXPECT_EQ(1, log.calls[4]);
    together.Flush();  // nothing waits
    together.Add(pages.At(6), pages.page);
    EXPECT_FALSE(pages.Gone(6));
  }
  EXPECT_TRUE(pages.Gone(6));
  EXPECT_FALSE(pages.Gone(3));
  EXPECT_FALSE(pages.Gone(5));
  EXPECT_FALSE(pages.Gone(7));
  for (std::size_t p = 0; p < 8; ++p) EXPECT_EQ(p == 0 || p == 1 || p == 2 || p == 4 ? 1 : 0, log.calls[p]) << p;
  EXPECT_FALSE(log.early);

  // Size 0: each range goes as it comes.
  Pages more(2);
  PageGiveBack each(0);
  each.Add(more.At(1), more.page);
  EXPECT_TRUE(more.Gone(1));
  EXPECT_FALSE(more.Gone(0));
}

// Threads adding at once: every range goes once, each done after its pages.
TEST(PageGiveBack, ThreadsAddingAtOnceEachHaveTheirRangesGoOnce) {
  constexpr std::size_t kThreads = 4;
  constexpr std::size_t kPerThread = 16;
  Pages pages(kThreads * kPerThread);
  DoneLog log;
  log.pages = &pages;
  {
    PageGiveBack together(5 * pages.page);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (std::size_t k = 0; k < kPerThread; ++k) {
          const std::size_t p = k * kThreads + t;
          together.Add(pages.At(p), pages.page, Done, &log, p);
        }
        together.Flush();
      });
    }
    for (std::thread& thread : threads) thread.join();
    // Each flushed after its adds: none waits.
    for (std::size_t p = 0; p < kThreads * kPerThread; ++p) {
      EXPECT_TRUE(pages.Gone(p)) << p;
      EXPECT_EQ(1, log.calls[p]) << p;
    }
  }
  EXPECT_FALSE(log.early);
}

}  // namespace
}  // namespace Ovrin
