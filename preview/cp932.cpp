/*
 * Walks the input once from left to right, turning one or two bytes at a time into a code and
 * looking that code up in a sorted table. A hit is appended in UTF-8, a miss as bracketed digits
 * and counted. Nothing is kept between calls, so a pair split over two inputs is not joined again.
 */
#include "preview/cp932.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quevra::preview {
namespace {

struct Mapping {
  std::uint16_t code;
  char32_t scalar;
};

constexpr Mapping kTable[] = {
#include "preview/cp932_table.inc"
};

static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const Mapping& a, const Mapping& b) { return a.code < b.code; }),
              "the lookup is a binary search");

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The value's range fixes the byte count: 0x3042 takes the three-byte branch and becomes E3 81 82.
void AppendUtf8(std::string& out, char32_t c) {
  const auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  const auto v = static_cast<std::uint32_t>(c);
  if (v < 0x80) {
    put(v);
  } else if (v < 0x800) {
    put(0xC0 | (v >> 6));
    put(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    put(0xE0 | (v >> 12));
    put(0x80 | ((v >> 6) & 0x3F));
    put(0x80 | (v & 0x3F));
  } else {
    put(0xF0 | (v >> 18));
    put(0x80 | ((v >> 12) & 0x3F));
    put(0x80 | ((v >> 6) & 0x3F));
    put(0x80 | (v & 0x3F));
  }
}

void AppendUnknown(std::string& out, unsigned code, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('[');
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHex[(code >> shift) & 0xF]);
  out.push_back(']');
}

}  // namespace

DecodedText DecodeCp932(std::string_view bytes) {
  DecodedText result;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      result.utf8.push_back(static_cast<char>(b));
      continue;
    }
    unsigned code = b;
    int digits = 2;
    // The second byte is taken whatever its value, so 0x81 0x20 uses up both bytes and, if the
    // table lacks it, shows as [8120]. A lead byte that ends the input stays a two-digit code.
    if (IsLeadByte(b) && i + 1 < bytes.size()) {
      code = code << 8 | static_cast<unsigned char>(bytes[++i]);
      digits = 4;
    }
    const auto* hit = std::lower_bound(std::begin(kTable), std::end(kTable), code,
                                       [](const Mapping& m, unsigned c) { return m.code < c; });
    // The search may stop at a larger code or at the end, so both are ruled out.
    if (hit != std::end(kTable) && hit->code == code) {
      AppendUtf8(result.utf8, hit->scalar);
    } else {
      AppendUnknown(result.utf8, code, digits);
      ++result.unknown;
    }
  }
  return result;
}

}  // namespace quevra::preview
