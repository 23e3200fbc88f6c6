#pragma once

// A sequence that grows at its end in chunks of a fixed size: an append never moves what is
// there already (no copy of millions of points, and no spike of fresh memory, when a series
// grows past its room), and a walk of millions of elements allocates a few hundred chunks, not
// a chunk per few elements as std::deque does.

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
    Iterator(Owner* owner, std::size_t at) : owner_(owner), at_(at) {}
    operator Iterator<true>() const { return Iterator<true>(owner_, at_); }

    reference operator*() const { return (*owner_)[at_]; }
    pointer operator->() const { return &(*owner_)[at_]; }
    reference operator[](difference_type n) const { return *(*this + n); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator was = *this;
      ++at_;
      return was;
    }
    Iterator& operator--() {
      --at_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator was = *this;
      --at_;
      return was;
    }
    Iterator& operator+=(difference_type n) {
      at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n);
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
    Owner* owner_ = nullptr;
    std::size_t at_ = 0;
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
      : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
  ChunkedArray& operator=(const ChunkedArray& other) {
    if (this != &other) {
      ChunkedArray copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  ChunkedArray& operator=(ChunkedArray&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t i) { return chunks_[i >> kChunkShift][i & (kChunk - 1)]; }
  const T& operator[](std::size_t i) const { return chunks_[i >> kChunkShift][i & (kChunk - 1)]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  void push_back(const T& item) {
    if ((size_ & (kChunk - 1)) == 0 && size_ >> kChunkShift == chunks_.size()) {
      // Raw room: each element is written once, when it arrives.
      chunks_.push_back(Chunk{std::make_unique_for_overwrite<Storage[]>(kChunk)});
    }
    ::new (static_cast<void*>(&(*this)[size_])) T(item);
    ++size_;
  }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    push_back(T(std::forward<Args>(args)...));
    return back();
  }
  void clear() {
    chunks_.clear();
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

  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
};

}  // namespace ionlog
