#pragma once

#include <memory>
#include <new>
#include <utility>

namespace Ovrin {

// std::allocator, except that a value made without arguments is left
// unwritten: a sequence sized once and then filled by several threads at
// once pays no first pass that writes every element on one thread. Only for
// values of any bit pattern that are written before they are read.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  UninitializedAllocator() noexcept = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
};

}  // namespace Ovrin
