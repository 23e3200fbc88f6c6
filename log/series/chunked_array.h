#pragma once

// A sequence that grows at its end in chunks of a fixed size: an append never moves what is
// there already (no copy of millions of points, and no spike of fresh memory, when a series
// grows past its room), and a walk of millions of elements allocates a few hundred chunks, not
// a chunk per few elements as std::deque does. Arrays filled side by side join in constant time
// per chunk (Splice): the room left in a joined array's last chunk stays unused, a gap that
// indexes step over.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace ionlog {

template <typename T, std::size_t kChunkShift = 10>
class ChunkedArray {
  // Elements are copied into raw storage and never destroyed one by one.
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  static constexpr std::size_t kChunk = std::size_t{1} << kChunkShift;

  // Steps from element to element by pointer within a chunk, so that a walk of millions of
  // elements finds each chunk once, not each element.
  template <bool kConst>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<kConst, const T*, T*>;
    using reference = std::conditional_t<kConst, const T&, T&>;
    using Owner = std::conditional_t<kConst, const ChunkedArray, ChunkedArray>;

    Iterator() = default;
    Iterator(Owner* owner, std::size_t at) : owner_(owner), at_(at) { Seat(); }
    operator Iterator<true>() const { return Iterator<true>(owner_, at_); }

    reference operator*() const { return *here_; }
    pointer operator->() const { return here_; }
    reference operator[](difference_type n) const { return *(*this + n); }
    Iterator& operator++() {
      ++at_;
      ++here_;
      if (at_ == chunk_end_) Seat();
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }
    Iterator& operator--() { return *this += -1; }
    Iterator operator--(int) {
      Iterator was = *this;
      --*this;
      return was;
    }
    Iterator& operator+=(difference_type n) {
      at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n);
      Seat();
      return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

   private:
    // Finds the element `at_` and where the neighbouring elements that follow it in its chunk
    // end: at the chunk's end or at a gap.
    void Seat() {
      if (owner_ == nullptr || at_ >= owner_->size_) {
        here_ = nullptr;
        chunk_end_ = static_cast<std::size_t>(-1);
        return;
      }
      const std::size_t slot = owner_->SlotOf(at_);
      here_ = &owner_->Slot(slot);
      chunk_end_ = at_ + (kChunk - (slot & (kChunk - 1)));
      for (const Gap& gap : owner_->gaps_) {
        if (gap.from > at_) {
          chunk_end_ = std::min(chunk_end_, gap.from);
          break;
        }
      }
    }

    Owner* owner_ = nullptr;
    std::size_t at_ = 0;
    pointer here_ = nullptr;
    std::size_t chunk_end_ = static_cast<std::size_t>(-1);
  };

  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  ChunkedArray() = default;
  ChunkedArray(std::initializer_list<T> items) : ChunkedArray(items.begin(), items.end()) {}
  template <typename It>
  ChunkedArray(It first, It last) {
    for (; first != last; ++first) push_back(*first);
  }
  ChunkedArray(const ChunkedArray& other) : ChunkedArray(other.begin(), other.end()) {}
  ChunkedArray(ChunkedArray&& other) noexcept
      : chunks_(std::move(other.chunks_)),
        gaps_(std::move(other.gaps_)),
        size_(std::exchange(other.size_, 0)) {}
  ChunkedArray& operator=(const ChunkedArray& other) {
    if (this != &other) {
      ChunkedArray copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  ChunkedArray& operator=(ChunkedArray&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    gaps_ = std::move(other.gaps_);
    other.gaps_.clear();
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return Slot(SlotOf(i)); }
  const T& operator[](std::size_t i) const { return Slot(SlotOf(i)); }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  void push_back(const T& item) {
    const std::size_t slot = SlotOf(size_);
    if ((slot & (kChunk - 1)) == 0 && slot >> kChunkShift == chunks_.size()) {
      // Raw room: each element is written once, when it arrives.
      chunks_.push_back(Chunk{std::make_unique_for_overwrite<Storage[]>(kChunk)});
    }
    ::new (static_cast<void*>(&Slot(slot))) T(item);
    ++size_;
  }
  // Appends the elements of `tail`, which is left empty, by taking over its chunks: nothing is
  // copied. When this array's last chunk is not full, its free room becomes a gap.
  void Splice(ChunkedArray&& tail) {
    if (tail.empty()) return;
    if (empty()) {
      *this = std::move(tail);
      return;
    }
    const std::size_t end_slot = SlotOf(size_);
    const std::size_t room = (kChunk - (end_slot & (kChunk - 1))) & (kChunk - 1);
    // Where the tail's first element goes, past this array's last chunk.
    const std::size_t shift = end_slot + room - size_;
    if (room != 0) gaps_.push_back(Gap{size_, shift});
    for (const Gap& gap : tail.gaps_) gaps_.push_back(Gap{size_ + gap.from, shift + gap.shift});
    chunks_.resize((end_slot + room) >> kChunkShift);  // no chunk beyond the last used one
    for (Chunk& chunk : tail.chunks_) chunks_.push_back(std::move(chunk));
    size_ += tail.size_;
    tail.clear();
  }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    push_back(T(std::forward<Args>(args)...));
    return back();
  }
  void clear() {
    chunks_.clear();
    gaps_.clear();
    size_ = 0;
  }

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  friend bool operator==(const ChunkedArray& a, const ChunkedArray& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  struct Storage {
    alignas(T) unsigned char bytes[sizeof(T)];
  };
  struct Chunk {
    std::unique_ptr<Storage[]> room;
    T& operator[](std::size_t i) { return *std::launder(reinterpret_cast<T*>(&room[i])); }
    const T& operator[](std::size_t i) const {
      return *std::launder(reinterpret_cast<const T*>(&room[i]));
    }
  };

  // From the element `from` on, every element stands `shift` slots further than its index: the
  // unused room of the chunks before it. In order of `from`; none unless arrays were spliced.
  struct Gap {
    std::size_t from;
    std::size_t shift;
  };

  std::size_t SlotOf(std::size_t i) const {
    if (gaps_.empty()) [[likely]]
      return i;
    std::size_t shift = 0;
    for (const Gap& gap : gaps_) {
      if (i < gap.from) break;
      shift = gap.shift;
    }
    return i + shift;
  }
  T& Slot(std::size_t slot) { return chunks_[slot >> kChunkShift][slot & (kChunk - 1)]; }
  const T& Slot(std::size_t slot) const {
    return chunks_[slot >> kChunkShift][slot & (kChunk - 1)];
  }

  std::vector<Chunk> chunks_;
  std::vector<Gap> gaps_;
  std::size_t size_ = 0;
};

}  // namespace ionlog
