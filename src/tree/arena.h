#pragma once
// The per-file arena that owns a syntax tree: nodes, lists, decoded literal values and
// identifiers longer than 22 bytes. Allocation is a pointer bump inside large chunks;
// everything is released at once when the arena (the Module owning it) goes away.
// Node destructors never run, so what lives here must not own memory elsewhere:
//   - lists (`Array`) hold pointers or plain values and are copied in by `list`;
//   - identifiers are made with `str`, which stores short ones inline and long ones as
//     views of arena text (see SmallStr's arena representation);
//   - literal payloads (code points, bytes, big-integer digits) are arena copies.
// Final.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/fault.h"
#include "tree/small_str.h"

namespace tw::tree {

// An immutable list inside an arena: pointer and length. Empty lists need no memory.
template <class T>
class Array {
 public:
  constexpr Array() = default;
  constexpr Array(T* data, std::uint32_t size) : data_(data), size_(size) {}

  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  T* data() const { return data_; }
  // Unchecked access, for loops over a known range.
  T& operator[](std::uint32_t i) const { return data_[i]; }
  // Checked access: an index out of range is an internal fault.
  T& at(std::uint32_t i) const {
    check(i < size_, "tree list index out of range");
    return data_[i];
  }
  T& front() const { return at(0); }
  T& back() const { return at(size_ - 1); }
  std::span<T> span() const { return {data_, size_}; }

 private:
  T* data_ = nullptr;
  std::uint32_t size_ = 0;
};

// Optional immutable text (a type comment, a Constant's kind): absent when data is null.
class OptText {
 public:
  constexpr OptText() = default;
  constexpr OptText(const char* data, std::uint32_t size) : data_(data), size_(size) {}
  // A text that outlives the tree (a literal such as "u", or arena text).
  static constexpr OptText of(std::string_view text) {
    return OptText(text.data() ? text.data() : "", static_cast<std::uint32_t>(text.size()));
  }
  constexpr bool has_value() const { return data_ != nullptr; }
  constexpr explicit operator bool() const { return has_value(); }
  constexpr std::string_view view() const { return data_ ? std::string_view(data_, size_) : std::string_view(); }

 private:
  const char* data_ = nullptr;
  std::uint32_t size_ = 0;
};

class Arena {
 public:
  // `first_chunk`: capacity of the first chunk in bytes; later chunks double up to 1 MiB.
  explicit Arena(std::size_t first_chunk = 4096);
  Arena(Arena&& other) noexcept;
  Arena& operator=(Arena&& other) noexcept;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  // Uninitialised memory; `align` is a power of two no larger than 16.
  void* allocate(std::size_t size, std::size_t align) {
    std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(cur_) + (align - 1)) & ~(std::uintptr_t(align) - 1);
    if (p + size > reinterpret_cast<std::uintptr_t>(end_)) return allocate_slow(size, align);
    cur_ = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
  }

  // Constructs a T in the arena by brace initialisation (tree nodes are aggregates).
  template <class T, class... A>
  T* make(A&&... args) {
    return ::new (allocate(sizeof(T), alignof(T))) T{std::forward<A>(args)...};
  }

  // A list holding a copy of `items` (pointers or plain values).
  template <class T>
  Array<T> list(std::span<const T> items) {
    static_assert(std::is_trivially_copyable_v<T>, "arena lists hold pointers or plain values");
    if (items.empty()) return {};
    check(items.size() <= UINT32_MAX, "tree list too long");
    T* p = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
    std::memcpy(static_cast<void*>(p), items.data(), sizeof(T) * items.size());
    return {p, static_cast<std::uint32_t>(items.size())};
  }
  template <class T>
  Array<T> list(const std::vector<T>& items) { return list(std::span<const T>(items)); }
  template <class T>
  Array<T> list(std::initializer_list<T> items) { return list(std::span<const T>(items.begin(), items.size())); }

  // A list of identifiers made from texts (each stored as by `str`).
  Array<SmallStr> names(std::span<const std::string_view> texts);

  // A copy of the text inside the arena.
  std::string_view text(std::string_view text);
  // An identifier: inline when it fits, otherwise a view of an arena copy.
  SmallStr str(std::string_view text) {
    return text.size() <= SmallStr::INLINE_CAPACITY ? SmallStr(text) : SmallStr::borrowing(this->text(text));
  }
  OptText opt_text(std::string_view t) { return OptText::of(text(t)); }

  // Bytes taken from the chunks so far (alignment padding and abandoned chunk tails
  // included), and bytes reserved in chunks.
  std::size_t bytes_used() const;
  std::size_t bytes_reserved() const { return reserved_; }

 private:
  struct Chunk {
    Chunk* next;
    std::size_t size;  // usable bytes after the header
  };
  void* allocate_slow(std::size_t size, std::size_t align);
  void release() noexcept;

  char* cur_ = nullptr;
  char* end_ = nullptr;
  Chunk* head_ = nullptr;
  std::size_t next_size_;
  std::size_t reserved_ = 0;
};

}  // namespace tw::tree
