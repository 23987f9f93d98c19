// The point file reader on any bytes. The streaming parser must give the same
// PointFile fed whole, byte by byte or in uneven pieces, read from a file (once
// small, once straddling the reader's 64 KiB chunk), and the same as a plain
// line-by-line model of the format.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/point_file.h"
#include "fuzz/fuzz_folder.h"
#include "exchange/text_value.h"

namespace {

namespace fs = std::filesystem;
using quevra::PointFile;

constexpr std::size_t kReadChunk = 1 << 16;  // os_file.cpp's read size

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "point file fuzz: %s\n", what);
  std::abort();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool Same(const PointFile& a, const PointFile& b) {
  return a.lineCount == b.lineCount && a.hasBase == b.hasBase &&
         a.hasDirection == b.hasDirection && SameBits(a.base.x, b.base.x) &&
         SameBits(a.base.y, b.base.y) &&
         SameBits(a.direction.x, b.direction.x) &&
         SameBits(a.direction.y, b.direction.y);
}

// The format read the obvious way: lines end at CR LF or a lone CR, the first
// three bytes decide, fields are cut at every blank, the last hp1/hp2 line wins.
PointFile Model(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));

  PointFile r;
  r.lineCount = lines.size();
  for (std::string_view line : lines) {
    const std::string_view key = line.substr(0, 3);
    if (key != "hp1" && key != "hp2") continue;
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= line.size(); ++i)
      if (i == line.size() || line[i] == ' ') {
        fields.push_back(line.substr(from, i - from));
        from = i + 1;
      }
    const quevra::FilePoint p{fields.size() > 3 ? quevra::TextValue(fields[3]) : 0.0,
                              fields.size() > 4 ? quevra::TextValue(fields[4]) : 0.0};
    if (key == "hp1") {
      r.hasBase = fields.size() >= 5;
      r.base = p;
    } else {
      r.hasDirection = fields.size() >= 5;
      r.direction = p;
    }
  }
  return r;
}

const fs::path& Folder() { return quevra::fuzz::FuzzFolder("quevra-fuzz-points"); }

PointFile FromFile(std::string_view prefix, std::string_view bytes) {
  static const std::string file = (Folder() / quevra::kPointFileName).string();
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot create the point file");
  for (std::string_view part : {prefix, bytes})
    if (::write(fd, part.data(), part.size()) != static_cast<ssize_t>(part.size()))
      Fail("cannot write the point file");
  ::close(fd);
  const quevra::PointFileRead read = quevra::ReadPointFile(Folder());
  if (!read.file) Fail("a regular file is always readable");
  return *read.file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const PointFile whole = quevra::ParsePointFile(bytes);
  for (double v : {whole.base.x, whole.base.y, whole.direction.x,
                   whole.direction.y})
    if (std::isnan(v)) Fail("NaN coordinate");

  if (!Same(whole, Model(bytes))) Fail("differs from the line model");

  quevra::PointFileParser single;
  for (char c : bytes) single.Feed(std::string_view(&c, 1));
  if (!Same(whole, single.Finish())) Fail("byte by byte differs");

  // Uneven pieces, so that CR LF and the key are split at every offset.
  quevra::PointFileParser pieces;
  for (std::size_t at = 0, n = 1; at < size; at += n, n = n % 7 + 2)
    pieces.Feed(bytes.substr(at, n));
  if (!Same(whole, pieces.Finish())) Fail("pieces differ");

  if (!Same(whole, FromFile({}, bytes))) Fail("ReadPointFile differs");

  // One run in 64 (it costs a 64 KiB file): behind an unrecognised line that puts the 64 KiB read
  // boundary into the middle of the input.
  if (size > 0 && data[0] % 64 == 0) {
    std::string pad(kReadChunk - 2 - size / 2, 'x');
    pad += "\r\n";
    std::string joined = pad;
    joined.append(bytes);
    if (!Same(quevra::ParsePointFile(joined), FromFile(pad, bytes)))
      Fail("ReadPointFile across the read chunk differs");
  }
  return 0;
}
