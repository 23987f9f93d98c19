/*
 * Cuts the bytes into lines, picks a record kind by prefix, and turns the fields into numbers or
 * the text into UTF-8. Elements and problems are appended in file order under the same line
 * number, so a reader can match them. A line noted as skipped adds no element, while one noted
 * otherwise can still add its own.
 */
#include "tools/preview/temp_records.h"

#include <charconv>
#include <cmath>
#include <cstddef>

#include "tools/preview/cp932.h"

namespace quevra::preview {
namespace {

// Splits at single blanks into exactly `count` plain decimal numbers; on failure
// `error` says why, naming the 1-based field.
bool Numbers(std::string_view text, double* out, int count, std::string& error) {
  // Counts the values stored so far, so the failing field is n + 1.
  int n = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t blank = text.find(' ', pos);
    const std::string_view field =
        text.substr(pos, blank == std::string_view::npos ? std::string_view::npos : blank - pos);
    // Must come before the store, or a fifth number would run past a four-element array. A
    // trailing blank also ends here: "1 2 3 4 " has a fifth, empty field.
    if (n == count) {
      error = "more than " + std::to_string(count) + " numbers";
      return false;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value,
                                           std::chars_format::fixed);
    // The end check rejects leftovers: in fixed format "1e5" stops at the "e". Two blanks in a row
    // give an empty field.
    if (field.empty() || ec != std::errc() || end != field.data() + field.size()) {
      error = "field " + std::to_string(n + 1) + " is not a number: \"" + std::string(field) + "\"";
      return false;
    }
    // from_chars accepts "inf" and "nan" as numbers, so they are turned away here.
    if (!std::isfinite(value)) {
      error = "field " + std::to_string(n + 1) + " is not finite";
      return false;
    }
    out[n++] = value;
    if (blank == std::string_view::npos) break;
    pos = blank + 1;
  }
  if (n != count) {
    error = std::to_string(n) + " numbers, " + std::to_string(count) + " expected";
    return false;
  }
  return true;
}

}  // namespace

TempRecords ParseTempRecords(std::string_view bytes) {
  TempRecords result;
  std::uint64_t lineNumber = 0;
  std::size_t pos = 0;
  // A final LF leaves pos at the end, so it starts no extra empty line.
  while (pos < bytes.size()) {
    ++lineNumber;
    const std::size_t lf = bytes.find('\n', pos);
    std::string_view line = bytes.substr(pos, lf == std::string_view::npos ? lf : lf - pos);
    pos = lf == std::string_view::npos ? bytes.size() : lf + 1;
    const auto note = [&](std::string what, bool skipped) {
      result.problems.push_back({lineNumber, std::move(what), skipped});
    };

    if (lf == std::string_view::npos) note("no line end after the last record", false);
    // The CR must go before parsing, or it would stick to the last number and fail it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    else if (lf != std::string_view::npos) note("LF without CR", false);

    std::string error;
    if (line.empty()) {
      note("empty line", true);
    } else if (line.starts_with("he ")) {
      DecodedText text = DecodeCp932(line.substr(3));
      if (text.unknown > 0)
        note(std::to_string(text.unknown) + " character(s) not decoded, shown as [code]", false);
      result.elements.push_back({lineNumber, Message{std::move(text.utf8)}});
    } else if (line.starts_with("ci ")) {
      double v[5];
      // v is uninitialised until Numbers succeeds, so the radius is tested only after that.
      if (!Numbers(line.substr(3), v, 5, error)) note("arc: " + error, true);
      else if (!(v[2] > 0.0)) note("arc: radius is not positive", true);
      else result.elements.push_back({lineNumber, Arc{v[0], v[1], v[2], v[3], v[4]}});
    } else {
      // Lines with an unknown prefix land here too and fail at field 1.
      double v[4];
      if (!Numbers(line, v, 4, error)) note("line: " + error, true);
      else result.elements.push_back({lineNumber, Segment{v[0], v[1], v[2], v[3]}});
    }
  }
  return result;
}

}  // namespace quevra::preview
