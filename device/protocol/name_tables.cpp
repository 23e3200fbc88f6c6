#include "device/protocol/name_tables.h"

namespace ionlog {

// UTF-8 texts as the meter's documentation gives them: charge signs U+207A (⁺) and U+02C9
// (ˉ, the minus), small figures U+00B2 U+00B3 U+2076 (² ³ ⁶) and U+2082 U+2083 U+2084 (₂ ₃ ₄), "°"
// U+00B0. The leading blank of modes 1 to 9 belongs to the text; mode 28 has a plain "3"; mode 37
// two macrons.
const std::array<std::string_view, kUnitCount> UnitNames = {
    " ",            // 0
    "pH",           // 1
    "мВ",           // 2
    "мВ",           // 3
    "pCNO₃",        // 4
    "мг/кг",        // 5
    "мг/кг азот",   // 6
    "мг/дм³",       // 7
    "мг/дм³ азот",  // 8
    "pX",           // 9
    "мг/кг",        // 10
    "мг/дм³",       // 11
    "моль/дм³",     // 12
    "мг/%",         // 13
    "мВ",           // 14
    "°C",           // 15
    "°T",           // 16
};

const std::array<std::string_view, kModeCount> ModeNames = {
    " ",            // 0
    " H⁺",          // 1
    " Eh",          // 2
    " NO₃ˉ",        // 3
    " NO₃ˉ",        // 4
    " NO₃ˉ",        // 5
    " NO₃ˉ",        // 6
    " NO₃ˉ",        // 7
    " NO₃ˉ",        // 8
    " NO₃ˉ",        // 9
    "Ag⁺",          // 10
    "AuCl₄ˉ",       // 11
    "AuCN²ˉ",       // 12
    "Ba²⁺",         // 13
    "Ca²⁺",         // 14
    "Ca + Mg",      // 15
    "Cd²⁺",         // 16
    "Cu²⁺",         // 17
    "K⁺",           // 18
    "Li⁺",          // 19
    "Mg²⁺",         // 20
    "Na⁺",          // 21
    "Hg²⁺",         // 22
    "Pb²⁺",         // 23
    "Tl⁺",          // 24
    "Zn²⁺",         // 25
    "CNˉ",          // 26
    "CNSˉ",         // 27
    "CO3²ˉ",        // 28
    "ClO₄ˉ",        // 29
    "Clˉ",          // 30
    "NO₃ˉ",         // 31
    "NO₂ˉ",         // 32
    "NH₄⁺",         // 33
    "Iˉ",           // 34
    "S²ˉ",          // 35
    "Fˉ",           // 36
    "Brˉˉ",         // 37
    "ReO₄ˉ",        // 38
    "CrO₄ˉ",        // 39
    "HPO₄²ˉ",       // 40
    "Fe³⁺",         // 41
    "Co⁶⁺",         // 42
    "Температура",  // 43
    "Кислотность",  // 44
};

// A compiler whose narrow execution character set is not UTF-8 would store other bytes.
static_assert(std::string_view("мВ").size() == 4 && std::string_view("⁺").size() == 3,
              "string literals must be UTF-8 (MSVC: /utf-8)");

namespace {

// Built by appending: GCC 12 at -O3 reports a false -Wrestrict for "?" + std::to_string(code).
std::string UnknownCodeText(std::uint8_t code) {
  std::string text(1, '?');
  text += std::to_string(code);
  return text;
}

}  // namespace

std::string UnitText(std::uint8_t unit_code) {
  if (unit_code < UnitNames.size()) return std::string(UnitNames[unit_code]);
  return UnknownCodeText(unit_code);
}

std::string ModeText(std::uint8_t mode) {
  if (mode < ModeNames.size()) return std::string(ModeNames[mode]);
  return UnknownCodeText(mode);
}

}  // namespace ionlog
