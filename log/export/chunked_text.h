#pragma once

// Text written in pieces of bounded size, so that an export or a dump of any length holds no
// more than one piece in memory.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

namespace ionlog {

// Where such text goes: consecutive pieces of about kTextChunkBytes (the last one shorter).
using TextSink = std::function<void(std::string_view)>;
inline constexpr size_t kTextChunkBytes = size_t{1} << 20;

// Text gathered for a sink and passed on once a piece is full: every export's text and the
// tool's dumps are put together here. It is appended to as a std::string is (append,
// push_back), record by record; after each record EndRecord passes a full piece on.
class ChunkedText {
 public:
  explicit ChunkedText(const TextSink& sink) : sink_(sink) {
    // Room for a full piece and the record that tops it up, so the text is rarely moved.
    Allocate(kTextChunkBytes + kTextChunkBytes / 2);
  }
  ChunkedText(const ChunkedText&) = delete;
  ChunkedText& operator=(const ChunkedText&) = delete;

  ChunkedText& append(std::string_view text) {
    if (text.size() > static_cast<size_t>(limit_ - end_)) Grow(text.size());
    end_ = Put(end_, text);
    return *this;
  }
  ChunkedText& append(const char* data, size_t size) {
    return append(std::string_view(data, size));
  }
  void push_back(char c) {
    if (end_ == limit_) Grow(1);
    *end_++ = c;
  }
  // Room for one record of at most `bytes` bytes, appended to without a check per text, for the
  // walks whose every record has a known longest length (the dump); what it took belongs to the
  // text when it goes.
  class RecordRoom {
   public:
    RecordRoom(const RecordRoom&) = delete;
    RecordRoom& operator=(const RecordRoom&) = delete;
    ~RecordRoom() {
      assert(end_ <= text_.limit_);
      text_.end_ = end_;
    }
    RecordRoom& append(std::string_view text) {
      end_ = Put(end_, text);
      return *this;
    }
    void push_back(char c) { *end_++ = c; }

   private:
    friend class ChunkedText;
    explicit RecordRoom(ChunkedText& text) : text_(text), end_(text.end_) {}
    ChunkedText& text_;
    char* end_;  // a copy the compiler may keep in a register: the texts' bytes never alias it
  };
  RecordRoom Room(size_t bytes) {
    if (bytes > static_cast<size_t>(limit_ - end_)) Grow(bytes);
    return RecordRoom(*this);
  }

  // The bytes gathered since the last piece went out.
  size_t size() const { return static_cast<size_t>(end_ - buffer_.get()); }

  // Called after each record: passes a full piece on.
  void EndRecord() {
    if (size() >= kTextChunkBytes) Flush();
  }
  // Passes on what is gathered; called once more at the end.
  void Flush() {
    if (size() > 0) sink_(std::string_view(buffer_.get(), size()));
    end_ = buffer_.get();
  }

 private:
  // Puts `text` at `out` and returns the end of it. Field texts are short: moves of a fixed
  // size (two overlapping ones for any size between two powers of two) beat a call to memcpy
  // per field. Writes only the bytes of `text`.
  static char* Put(char* out, std::string_view text) {
    const char* from = text.data();
    size_t size = text.size();
    if (size >= 16) {
      for (; size > 32; size -= 16, from += 16, out += 16) std::memcpy(out, from, 16);
      std::memcpy(out, from, 16);
      std::memcpy(out + size - 16, from + size - 16, 16);
    } else if (size >= 8) {
      std::memcpy(out, from, 8);
      std::memcpy(out + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(out, from, 4);
      std::memcpy(out + size - 4, from + size - 4, 4);
    } else if (size > 0) {
      out[0] = from[0];
      out[size / 2] = from[size / 2];
      out[size - 1] = from[size - 1];
    }
    return out + size;
  }

  void Allocate(size_t capacity) {
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
    end_ = buffer_.get();
    limit_ = end_ + capacity;
  }
  // Makes room for `more` bytes: a record longer than the spare room moves the text once.
  void Grow(size_t more) {
    const size_t used = size();
    const size_t capacity = static_cast<size_t>(limit_ - buffer_.get());
    std::unique_ptr<char[]> old = std::move(buffer_);
    Allocate(std::max(capacity * 2, used + more));
    if (used > 0) std::memcpy(buffer_.get(), old.get(), used);
    end_ += used;
  }

  const TextSink& sink_;
  std::unique_ptr<char[]> buffer_;
  char* end_ = nullptr;
  char* limit_ = nullptr;
};

}  // namespace ionlog
