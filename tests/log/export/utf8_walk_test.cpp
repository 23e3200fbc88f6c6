/*
 * Checks how UTF-8 text is split into ASCII, whole characters and broken parts, and how chosen
 * parts are replaced on that basis. The first test records each visited piece with its kind; the
 * second passes a replacement rule and compares the resulting text.
 */
#include "log/export/utf8_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ionlog {
namespace {

using Pieces = std::vector<std::pair<std::string, Utf8Piece>>;

// Copies each piece into a string, so the result does not refer to the walked text.
Pieces Walk(std::string_view text) {
  Pieces pieces;
  WalkUtf8(text, [&](std::string_view piece, Utf8Piece kind) {
    pieces.emplace_back(std::string(piece), kind);
  });
  return pieces;
}

TEST(Utf8WalkTest, VisitsAsciiCharactersAndBrokenPartsWithTheirBytes) {
  constexpr Utf8Piece kA = Utf8Piece::kAscii;
  constexpr Utf8Piece kC = Utf8Piece::kCharacter;
  constexpr Utf8Piece kB = Utf8Piece::kBroken;
  struct Case {
    std::string text;
    Pieces pieces;
  };
  // Impossible sequences break up byte by byte, as with F4 90 80 80, which lies above U+10FFFF. A
  // valid start cut short stays one piece: E2 82.
  const Case cases[] = {
      {"", {}},
      {"a\t\x7F", {{"a", kA}, {"\t", kA}, {"\x7F", kA}}},
      {"Ж€😀", {{"Ж", kC}, {"€", kC}, {"😀", kC}}},
      {"\x80z", {{"\x80", kB}, {"z", kA}}},                          // a lone continuation byte
      {"\xC0\x80", {{"\xC0", kB}, {"\x80", kB}}},                    // an overlong form
      {"\xED\xA0\x80", {{"\xED", kB}, {"\xA0", kB}, {"\x80", kB}}},  // a surrogate
      {"x\xE2\x82", {{"x", kA}, {"\xE2\x82", kB}}},                  // a character cut at the end
      {"\xD0", {{"\xD0", kB}}},  // a two-byte lead without its second byte
      {"\xD0z", {{"\xD0", kB}, {"z", kA}}},
      {"\xF4\x90\x80\x80", {{"\xF4", kB}, {"\x90", kB}, {"\x80", kB}, {"\x80", kB}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.text), c.pieces) << c.text;
}

TEST(Utf8WalkTest, EscapedTextReplacesOnlyThePiecesGivenAReplacement) {
  const auto escape = [](std::string_view piece, Utf8Piece kind) {
    // A default-constructed view means that the piece is kept unchanged.
    if (kind == Utf8Piece::kBroken) return std::string_view("?");
    if (piece == "Ж") return std::string_view("[Zh]");
    return std::string_view();
  };
  for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
           {"", ""},
           {"plain text", "plain text"},
           {"Жук", "[Zh]ук"},
           {"ab\xFF"
            "cdЖ",
            "ab?cd[Zh]"},
           {"\xFF\xFFЖЖ", "??[Zh][Zh]"},
       }) {
    // The prefix shows that the function appends to existing text.
    std::string out = "<";
    AppendEscapedUtf8(out, text, escape);
    EXPECT_EQ(out, "<" + expected) << text;
  }
}

}  // namespace
}  // namespace ionlog
