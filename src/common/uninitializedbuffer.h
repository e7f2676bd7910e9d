#pragma once
// std::vector of plain values whose resize() leaves the new values
// unwritten: a large buffer that is about to be filled on several threads is
// then first touched, page by page, by the thread that fills it (first
// writes to fresh memory are what a large allocation costs most).

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace orvo {

template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U> &) noexcept {}
  // Construction without a value default-initialises: nothing is written.
  template <typename U>
  void construct(U *p) {
    ::new (static_cast<void *>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using UninitializedVector = std::vector<T, DefaultInitAllocator<T>>;

}  // namespace orvo
