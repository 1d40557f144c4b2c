#pragma once
// Small integer ids for the identifiers of one file, and a flat table keyed by them.
// A pass that looks names up many times (in several scopes, per read) hashes each
// occurrence once, to its id, and then probes its tables with the integer: no string
// hashing or comparison per scope, no node per entry.
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "tree/name_hash.h"

namespace tw::lint {

using NameId = std::uint32_t;

// Interns texts: equal texts get equal ids, 0, 1, 2, ... in order of first sight. The
// texts are viewed, not copied: they must outlive the table.
class NameIds {
 public:
  NameId id(std::string_view text) {
    if (2 * (texts_.size() + 1) > slots_.size()) grow();
    std::uint32_t hash = hash_of(text);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.id_plus_one == 0) {
        s.id_plus_one = static_cast<std::uint32_t>(texts_.size() + 1);
        s.hash = hash;
        texts_.push_back(text);
        return s.id_plus_one - 1;
      }
      if (s.hash == hash && same(texts_[s.id_plus_one - 1], text)) return s.id_plus_one - 1;
    }
  }

  // The id of `text` when it has one; UINT32_MAX otherwise (nothing is added).
  NameId find(std::string_view text) const {
    if (slots_.empty()) return UINT32_MAX;
    std::uint32_t hash = hash_of(text);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.id_plus_one == 0) return UINT32_MAX;
      if (s.hash == hash && same(texts_[s.id_plus_one - 1], text)) return s.id_plus_one - 1;
    }
  }

  std::string_view text(NameId id) const { return texts_[id]; }
  std::size_t size() const { return texts_.size(); }

 private:
  struct Slot {
    std::uint32_t id_plus_one = 0;  // 0: empty
    std::uint32_t hash = 0;         // the text's hash
  };

  // Equal texts, compared in place in the few fixed-size loads that an identifier needs.
  static bool same(std::string_view a, std::string_view b) {
    std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8)
        if (std::memcmp(p + i, q + i, 8) != 0) return false;
      return std::memcmp(p + n - 8, q + n - 8, 8) == 0;
    }
    if (n >= 4) return std::memcmp(p, q, 4) == 0 && std::memcmp(p + n - 4, q + n - 4, 4) == 0;
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] != q[i]) return false;
    return true;
  }

  static std::uint32_t hash_of(std::string_view text) {
    return static_cast<std::uint32_t>(tree::name_hash(text) >> 32);
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.id_plus_one == 0) continue;
      std::size_t i = s.hash & mask;
      while (slots_[i].id_plus_one != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::string_view> texts_;
};

// A map from name ids to non-negative integers, open-addressed in a memory pool. An
// erased key keeps its slot with the value -1, so erasing never moves other entries.
class IdMap {
 public:
  explicit IdMap(std::pmr::memory_resource* pool) : slots_(pool) {}

  // The value of `key`, or -1 when it has none.
  int find(NameId key) const {
    if (slots_.empty()) return -1;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = spread(key) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.key == key) return s.value;
      if (s.key == EMPTY) return -1;
    }
  }
  bool contains(NameId key) const { return find(key) >= 0; }
  bool empty() const { return live_ == 0; }

  // The slot of `key`, made with the value -1 when it has none.
  int& slot(NameId key) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = spread(key) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.key == key) return s.value;
      if (s.key == EMPTY) {
        s.key = key;
        ++used_;
        return s.value;
      }
    }
  }
  void set(NameId key, int value) {
    int& v = slot(key);
    if (v < 0) ++live_;
    v = value;
  }
  // Adds `key` with the value 0; false when it had a value already.
  bool insert(NameId key) {
    int& v = slot(key);
    if (v >= 0) return false;
    v = 0;
    ++live_;
    return true;
  }
  // Adds one to the value of `key` (a count, from 0).
  void add(NameId key) {
    int& v = slot(key);
    if (v < 0) {
      v = 0;
      ++live_;
    }
    ++v;
  }
  // Removes the value of `key`; false when it had none.
  bool erase(NameId key) {
    if (slots_.empty()) return false;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = spread(key) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.key == EMPTY) return false;
      if (s.key != key) continue;
      if (s.value < 0) return false;
      s.value = -1;
      --live_;
      return true;
    }
  }

 private:
  static constexpr NameId EMPTY = UINT32_MAX;
  struct Slot {
    NameId key = EMPTY;
    int value = -1;
  };

  static std::size_t spread(NameId key) { return static_cast<std::size_t>((key * 0x9E3779B1u) >> 7); }

  void grow() {
    std::pmr::vector<Slot> old(slots_.get_allocator());
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.key == EMPTY) continue;
      std::size_t i = spread(s.key) & mask;
      while (slots_[i].key != EMPTY) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::pmr::vector<Slot> slots_;
  std::uint32_t used_ = 0;  // slots holding a key, erased or not
  std::uint32_t live_ = 0;  // keys with a value
};

}  // namespace tw::lint
