#pragma once

#include <cstddef>

namespace Ovrin {

// Spans of faces read by one thread, to be given back to the system in few
// long steps: each give-back stops every thread of the process to flush its
// address translations. Spans that follow on are joined, up to a step of
// faces; a span that does not follow on, or would pass the step, gives the
// joined ones back. Joined spans cover only faces added, each once.
class OBJReleaseSpans {
 public:
  struct Span {
    std::size_t first = 0;
    std::size_t end = 0;
    bool Empty() const noexcept { return first == end; }
  };

  // With step 0, every span goes back as it comes.
  explicit OBJReleaseSpans(std::size_t step = 0) noexcept : faces(step) {}
  // For the next spans; the spans held stay joined.
  void SetStep(std::size_t step) noexcept { faces = step; }

  // Faces [span.first, span.end), read; what is to go back now, if anything.
  Span Add(Span span) noexcept {
    if (span.Empty()) return {};
    if (faces == 0) return span;
    if (!held.Empty() && span.first == held.end && span.end - held.first < faces) {
      held.end = span.end;
      return {};
    }
    const Span out = held;
    held = span;
    return out;
  }
  // What is held, to go back now.
  Span Flush() noexcept {
    const Span out = held;
    held = {};
    return out;
  }

 private:
  std::size_t faces;
  Span held;
};

}  // namespace Ovrin
