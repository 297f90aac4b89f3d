#pragma once
// Working containers that a thread hands from one use to the next: reading many small texts (the
// front matter of every page) then allocates them once instead of once per text.

#include <cstddef>
#include <utility>

namespace vkd {

template <class T, class Use>
T& spare_of() {
  thread_local T kept;
  return kept;
}

/// The thread's spare container for `Use`, or a new, empty one when it is in use.
template <class T, class Use>
T take_spare() {
  return std::exchange(spare_of<T, Use>(), T());
}

/// Hands `value` back, emptied, as the spare for `Use`. A container that grew beyond
/// `kept_capacity` is freed instead, so that one large text does not hold its memory for the life
/// of the thread.
template <class T, class Use>
void give_back(T& value, std::size_t kept_capacity) {
  if (value.capacity() == 0 || value.capacity() > kept_capacity) return;
  value.clear();
  spare_of<T, Use>() = std::move(value);
}

}  // namespace vkd
