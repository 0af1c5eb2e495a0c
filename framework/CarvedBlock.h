#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace Ovrin {

// One allocation carved into the storage of many sequences sized at once:
// the thread that sizes them then grows no heap and faults in no page per
// sequence (an allocator writes its bookkeeping next to each block it gives),
// and the threads that fill them fault their pages in. The memory goes back
// once the maker and every allocator that carves from it have let go.
class CarvedBlock {
 public:
  struct Release {
    void operator()(CarvedBlock* block) const noexcept { block->LetGo(); }
  };
  using Held = std::unique_ptr<CarvedBlock, Release>;
  // Room for bytes, held by the caller.
  static Held Make(std::size_t bytes) {
    const std::size_t room = RoundUp(bytes);
    void* const memory = ::operator new(sizeof(CarvedBlock) + room);
    return Held(::new (memory) CarvedBlock(room));
  }
  // The room one carve of bytes takes.
  static std::size_t RoomFor(std::size_t bytes) noexcept { return RoundUp(bytes); }
  CarvedBlock(const CarvedBlock&) = delete;
  CarvedBlock& operator=(const CarvedBlock&) = delete;

  // bytes of the room, aligned as operator new aligns, each call its own;
  // null once the room is used up. Safe from any thread.
  void* Carve(std::size_t bytes) noexcept {
    if (bytes == 0 || bytes > room) return nullptr;
    const std::size_t wanted = RoundUp(bytes);
    std::size_t at = used.load(std::memory_order_relaxed);
    do {
      if (wanted > room - at) return nullptr;
    } while (!used.compare_exchange_weak(at, at + wanted, std::memory_order_relaxed));
    return Begin() + at;
  }
  bool Holds(const void* pointer) const noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    const auto begin = reinterpret_cast<std::uintptr_t>(Begin());
    return address >= begin && address - begin < room;
  }
  void Hold() noexcept { holders.fetch_add(1, std::memory_order_relaxed); }
  void LetGo() noexcept {
    if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      this->~CarvedBlock();
      ::operator delete(static_cast<void*>(this));
    }
  }

 private:
  static constexpr std::size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  static std::size_t RoundUp(std::size_t bytes) noexcept { return (bytes + kAlign - 1) / kAlign * kAlign; }
  explicit CarvedBlock(std::size_t bytes) noexcept : room(bytes) {}
  ~CarvedBlock() = default;
  char* Begin() const noexcept { return reinterpret_cast<char*>(const_cast<CarvedBlock*>(this)) + sizeof(CarvedBlock); }

  alignas(kAlign) const std::size_t room;
  std::atomic<std::size_t> used{0};
  std::atomic<std::size_t> holders{1};
};

// Base, except that storage comes from a CarvedBlock when one is given and
// has room; the block stays while the allocator (or a copy) lives, and
// storage carved from it goes back with it. A copy of a sequence gets
// storage of its own.
template <class T, class Base = std::allocator<T>>
class CarvingAllocator : public Base {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;
  template <class U>
  struct rebind {
    using other = CarvingAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
  };

  CarvingAllocator() noexcept = default;
  explicit CarvingAllocator(CarvedBlock* from) noexcept : block(from) { Hold(); }
  CarvingAllocator(const CarvingAllocator& other) noexcept : Base(other), block(other.block) { Hold(); }
  template <class U, class OtherBase>
  CarvingAllocator(const CarvingAllocator<U, OtherBase>& other) noexcept : block(other.block) {
    Hold();
  }
  CarvingAllocator& operator=(const CarvingAllocator& other) noexcept {
    if (other.block != nullptr) other.block->Hold();
    LetGo();
    block = other.block;
    return *this;
  }
  ~CarvingAllocator() { LetGo(); }

  T* allocate(std::size_t n) {
    if (block != nullptr && n <= ~std::size_t{0} / sizeof(T)) {
      if (void* const carved = block->Carve(n * sizeof(T))) return static_cast<T*>(carved);
    }
    return Base::allocate(n);
  }
  void deallocate(T* pointer, std::size_t n) noexcept {
    if (block == nullptr || !block->Holds(pointer)) Base::deallocate(pointer, n);
  }
  CarvingAllocator select_on_container_copy_construction() const noexcept { return CarvingAllocator(); }

  template <class U, class OtherBase>
  bool operator==(const CarvingAllocator<U, OtherBase>& other) const noexcept {
    return block == other.block;
  }

 private:
  template <class, class>
  friend class CarvingAllocator;
  void Hold() noexcept {
    if (block != nullptr) block->Hold();
  }
  void LetGo() noexcept {
    if (block != nullptr) block->LetGo();
  }

  CarvedBlock* block = nullptr;
};

}  // namespace Ovrin
