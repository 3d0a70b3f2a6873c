// A table from pointers to small records, open addressing with linear
// probing: no allocation per entry, so the memory stand-ins can find a
// block by its handle or address in a few probes. Keys are never null.
// Internal to the platform's base layer; not thread-safe (callers lock).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace krtbase {

template <typename V>
class PtrTable {
 public:
  PtrTable() = default;
  PtrTable(const PtrTable&) = delete;
  PtrTable& operator=(const PtrTable&) = delete;
  ~PtrTable() { std::free(slots_); }

  size_t size() const { return count_; }

  V* find(const void* key) {
    if (!slots_) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.key == key) return &s.value;
      if (!s.key) return nullptr;
    }
  }

  // Inserts or replaces; false when memory for a larger table runs out
  // (the table is then unchanged).
  bool put(const void* key, const V& value) {
    if (V* v = find(key)) {
      *v = value;
      return true;
    }
    if ((count_ + 1) * 2 > capacity_ && !Grow()) return false;
    Place(key, value);
    ++count_;
    return true;
  }

  // Removes key if present, closing the gap so every probe run stays whole.
  void erase(const void* key) {
    if (!slots_) return;
    size_t i = Home(key);
    for (;; i = (i + 1) & mask_) {
      if (slots_[i].key == key) break;
      if (!slots_[i].key) return;
    }
    for (size_t j = (i + 1) & mask_;; j = (j + 1) & mask_) {
      if (!slots_[j].key) break;
      const size_t h = Home(slots_[j].key);
      // Slot j's entry may move back to i when i lies on its probe path,
      // cyclically from its home h up to j.
      const bool onPath = i <= j ? (h <= i || h > j) : (h <= i && h > j);
      if (onPath) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i].key = nullptr;
    --count_;
  }

 private:
  struct Slot {
    const void* key;
    V value;
  };

  size_t Home(const void* key) const {
    const uint64_t k = reinterpret_cast<uintptr_t>(key) >> 4;
    return static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }

  void Place(const void* key, const V& value) {
    size_t i = Home(key);
    while (slots_[i].key) i = (i + 1) & mask_;
    slots_[i].key = key;
    slots_[i].value = value;
  }

  bool Grow() {
    const size_t cap = capacity_ ? capacity_ * 2 : 64;
    Slot* fresh = static_cast<Slot*>(std::calloc(cap, sizeof(Slot)));
    if (!fresh) return false;
    Slot* old = slots_;
    const size_t oldCap = capacity_;
    slots_ = fresh;
    capacity_ = cap;
    mask_ = cap - 1;
    for (size_t i = 0; i < oldCap; ++i)
      if (old[i].key) Place(old[i].key, old[i].value);
    std::free(old);
    return true;
  }

  Slot* slots_ = nullptr;
  size_t capacity_ = 0, mask_ = 0, count_ = 0;
};

}  // namespace krtbase
