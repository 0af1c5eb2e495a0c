#include "objects/OBJReleaseSpans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace Ovrin {
namespace {

using Span = OBJReleaseSpans::Span;

struct SpansCase {
  const char* label;
  std::size_t step;
  std::vector<Span> read;  // in the order one thread reads them
  std::size_t mostReleases;
};

// Faces of other threads lie between and around the spans one thread reads:
// a give-back that covered a face not read would take it from them. Every
// face read goes back once, in spans that join only spans following on and
// pass the step only when a single span does; what joins, joins.
TEST(OBJReleaseSpans, GivesBackEachFaceReadOnceAndNoOtherInFewSteps) {
  const std::vector<SpansCase> cases = {
      {"spans following on, within the step", 100, {{0, 10}, {10, 30}, {30, 31}, {31, 60}}, 1},
      {"spans following on, past the step", 100, {{0, 40}, {40, 80}, {80, 120}, {120, 160}, {160, 200}}, 3},
      {"a gap between spans", 100, {{0, 10}, {10, 20}, {25, 30}, {30, 40}}, 2},
      {"spans going backwards", 100, {{50, 60}, {40, 50}, {30, 40}}, 3},
      {"a span longer than the step", 10, {{0, 4}, {4, 50}, {50, 52}}, 3},
      {"empty spans among them", 100, {{5, 5}, {5, 9}, {9, 9}, {9, 12}, {20, 20}, {12, 14}}, 1},
      {"with step 0, each as it comes", 0, {{0, 10}, {10, 20}, {20, 30}}, 3},
  };
  for (const SpansCase& c : cases) {
    SCOPED_TRACE(c.label);
    OBJReleaseSpans spans(c.step);
    std::vector<int> readCount(256, 0);
    std::vector<int> released(256, 0);
    std::vector<Span> given;
    const auto give = [&](Span span) {
      if (span.Empty()) return;
      ASSERT_LT(span.first, span.end);
      given.push_back(span);
      for (std::size_t f = span.first; f < span.end; ++f) ++released[f];
    };
    for (const Span& span : c.read) {
      for (std::size_t f = span.first; f < span.end; ++f) ++readCount[f];
      const Span now = spans.Add(span);
      if (c.step == 0) {
        EXPECT_EQ(now.first, span.first);
        EXPECT_EQ(now.end, span.end);
      }
      give(now);
    }
    give(spans.Flush());
    EXPECT_TRUE(spans.Flush().Empty());
    for (std::size_t f = 0; f < readCount.size(); ++f) ASSERT_EQ(readCount[f], released[f]) << "face " << f;
    EXPECT_LE(given.size(), c.mostReleases);
    for (const Span& span : given) {
      if (c.step != 0 && span.end - span.first > c.step) {
        // Only a single span read may pass the step.
        EXPECT_TRUE(std::any_of(c.read.begin(), c.read.end(),
                                [&](const Span& read) { return read.first == span.first && read.end == span.end; }))
            << span.first << "-" << span.end;
      }
    }
  }
}

}  // namespace
}  // namespace Ovrin
