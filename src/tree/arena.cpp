/*
 * Implements the arena's slow path and bookkeeping: allocate (inline) bumps inside the current
 * chunk, and allocate_slow mallocs a new chunk with a 16-byte header pushed onto a list that
 * release frees in full. Ordinary chunks start at the constructor's size (at least 256) and double
 * up to 1 MiB; an oversized request gets a chunk of exactly its size and leaves the current bump
 * region in place.
 */
#include "tree/arena.h"

#include <algorithm>
#include <cstdlib>

namespace tw::tree {

namespace {
constexpr std::size_t MAX_CHUNK = std::size_t(1) << 20;
constexpr std::size_t HEADER = 16;  // keeps chunk payloads 16-byte aligned
}  // namespace

Arena::Arena(std::size_t first_chunk) : next_size_(std::max<std::size_t>(first_chunk, 256)) {}

Arena::Arena(Arena&& other) noexcept
    : cur_(other.cur_), end_(other.end_), head_(other.head_), next_size_(other.next_size_),
      reserved_(other.reserved_) {
  // The moved-from arena owns no chunks, so its destructor frees nothing.
  other.cur_ = other.end_ = nullptr;
  other.head_ = nullptr;
  other.reserved_ = 0;
}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    // Frees this arena's chunks before taking over the other's.
    release();
    cur_ = other.cur_;
    end_ = other.end_;
    head_ = other.head_;
    next_size_ = other.next_size_;
    reserved_ = other.reserved_;
    other.cur_ = other.end_ = nullptr;
    other.head_ = nullptr;
    other.reserved_ = 0;
  }
  return *this;
}

Arena::~Arena() { release(); }

void Arena::release() noexcept {
  for (Chunk* c = head_; c;) {
    Chunk* next = c->next;
    std::free(c);
    c = next;
  }
  head_ = nullptr;
}

void* Arena::allocate_slow(std::size_t size, std::size_t align) {
  check(align <= 16 && (align & (align - 1)) == 0, "arena alignment");
  // Adding align covers the worst alignment padding: 100 bytes at align 8 need a 108-byte chunk.
  const std::size_t want = size + align;
  const bool oversized = want > next_size_;
  const std::size_t chunk = oversized ? want : next_size_;
  void* raw = std::malloc(HEADER + chunk);
  if (!raw) throw std::bad_alloc();
  Chunk* c = static_cast<Chunk*>(raw);
  c->size = chunk;
  c->next = head_;
  head_ = c;
  reserved_ += chunk;
  char* start = static_cast<char*>(raw) + HEADER;
  const auto aligned = (reinterpret_cast<std::uintptr_t>(start) + (align - 1)) & ~(std::uintptr_t(align) - 1);
  if (oversized) {
    // A request larger than a whole chunk gets a chunk of its own; bumping continues in
    // the current chunk.
    return reinterpret_cast<void*>(aligned);
  }
  cur_ = reinterpret_cast<char*>(aligned + size);
  end_ = start + chunk;
  // Starting at 4096, the next ordinary chunks are 8192, 16384, ... up to 1 MiB.
  next_size_ = std::min(next_size_ * 2, MAX_CHUNK);
  return reinterpret_cast<void*>(aligned);
}

// Only the current chunk's unused tail is subtracted, so an oversized chunk counts as fully used;
// before any allocation both pointers are null and the result is 0.
std::size_t Arena::bytes_used() const { return reserved_ - static_cast<std::size_t>(end_ - cur_); }

std::string_view Arena::text(std::string_view text) {
  // Empty text points at a literal rather than the arena, so it allocates nothing.
  if (text.empty()) return std::string_view("", 0);
  char* p = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(p, text.data(), text.size());
  return {p, text.size()};
}

Array<SmallStr> Arena::names(std::span<const std::string_view> texts) {
  if (texts.empty()) return {};
  auto* p = static_cast<SmallStr*>(allocate(sizeof(SmallStr) * texts.size(), alignof(SmallStr)));
  // Each element goes through str, so names longer than the inline capacity are copied into the
  // arena too.
  for (std::size_t i = 0; i < texts.size(); ++i) ::new (p + i) SmallStr(str(texts[i]));
  return {p, static_cast<std::uint32_t>(texts.size())};
}

}  // namespace tw::tree
