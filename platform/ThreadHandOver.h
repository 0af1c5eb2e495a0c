#pragma once

// oneTBB hands work from thread to thread inside its library, which
// ThreadSanitizer does not see. A file that runs work on oneTBB tells the
// sanitizer of the order each hand-over gives: what one thread wrote before
// HandOver(token) is visible to another after TakeOver(token). Outside a
// ThreadSanitizer build (OVRIN_THREAD_SANITIZER, set by the build for such
// files) both do nothing.

#ifdef OVRIN_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace Ovrin::ThreadHandOver {

inline void HandOver([[maybe_unused]] const void* token) noexcept {
#ifdef OVRIN_THREAD_SANITIZER
  __tsan_release(const_cast<void*>(token));
#endif
}

inline void TakeOver([[maybe_unused]] const void* token) noexcept {
#ifdef OVRIN_THREAD_SANITIZER
  __tsan_acquire(const_cast<void*>(token));
#endif
}

// A scope whose end, thrown out of or not, hands token over (or takes it).
struct HandOverAtEnd {
  const void* token;
  ~HandOverAtEnd() { HandOver(token); }
};
struct TakeOverAtEnd {
  const void* token;
  ~TakeOverAtEnd() { TakeOver(token); }
};

}  // namespace Ovrin::ThreadHandOver
