// PlainDecimalValue in an object of its own: the dialog, which reads its
// fields by TextValue alone, then carries none of it (the PE linker keeps
// every function that has unwind data once its object is linked).

#include <cstddef>
#include <optional>
#include <string_view>

#include "exchange/text_value.h"

namespace quevra {

std::optional<double> PlainDecimalValue(std::string_view text) {
  std::size_t i = 0;
  const auto Digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool mantissa = Digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    const bool fraction = Digits();
    mantissa = mantissa || fraction;
  }
  if (!mantissa) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!Digits()) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  return TextValue(text);
}

}  // namespace quevra
