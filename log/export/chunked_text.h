#pragma once

// Text written in pieces of bounded size, so that an export or a dump of any length holds no
// more than one piece in memory.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ionlog {

// Where such text goes: consecutive pieces of about kTextChunkBytes (the last one shorter).
using TextSink = std::function<void(std::string_view)>;
inline constexpr size_t kTextChunkBytes = size_t{1} << 20;

// Text gathered for a sink and passed on once a piece is full.
class ChunkedText {
 public:
  explicit ChunkedText(const TextSink& sink) : sink_(sink) {
    // Room for a full piece and the record that tops it up, so the text is never moved.
    text_.reserve(kTextChunkBytes + kTextChunkBytes / 2);
  }
  ChunkedText(const ChunkedText&) = delete;
  ChunkedText& operator=(const ChunkedText&) = delete;

  // The text gathered so far, to append to.
  std::string& text() { return text_; }
  // Called after each record: passes a full piece on.
  void EndRecord() {
    if (text_.size() >= kTextChunkBytes) Flush();
  }
  // Passes on what is gathered; called once more at the end.
  void Flush() {
    if (!text_.empty()) sink_(text_);
    text_.clear();
  }

 private:
  const TextSink& sink_;
  std::string text_;
};

}  // namespace ionlog
