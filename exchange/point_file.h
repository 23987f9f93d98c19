#pragma once
// The point file "jwc_temp.txt" that the host leaves in the working folder.

#include <cstdint>
#include <optional>
#include <string_view>

#include "os/os_types.h"
#include "exchange/text_value.h"

namespace quevra {

inline constexpr std::string_view kPointFileName = "jwc_temp.txt";
// The host writes a few lines; a larger file is no point file, and is refused
// unread rather than scanned (a 20 GB file took a quarter of a minute).
inline constexpr std::uint64_t kPointFileMaxSize = std::uint64_t{64} << 20;

// A point as its line gives it: fields 3 and 4, through TextValue.
struct FilePoint {
  double x = 0.0, y = 0.0;
};

struct PointFile {
  std::uint64_t lineCount = 0;  // every line, recognised or not
  bool hasBase = false;         // the last "hp1" line had fields 3 and 4
  bool hasDirection = false;    // the last "hp2" line had fields 3 and 4
  FilePoint base;               // from the last "hp1" line
  FilePoint direction;          // from the last "hp2" line
};

// The line state machine, fed the file's bytes in pieces of any size.
class PointFileParser {
public:
  void Feed(std::string_view bytes);
  PointFile Finish();

private:
  enum class Key : std::uint8_t { Undecided, Base, Direction, Other };
  PointFile result_;
  Key key_ = Key::Undecided;
  char prefix_[3] = {};
  int length_ = 0;
  std::uint64_t field_ = 0;
  bool inLine_ = false;
  bool afterCr_ = false;
  TextValueScanner x_, y_;

  void Decide();
  void EndLine();
};

struct PointFileRead {
  std::optional<PointFile> file;  // nothing: missing, a folder, no permission, read error
  os::FileError error;            // why there is none
};

// Reads the whole file in one pass and constant memory: lines end at CR LF or a
// lone CR (a lone LF stays inside the line), a line is recognised by its first
// three bytes, and a recognised line is cut into fields at every single blank.
// Byte-level reading is exact for code page 932: none of "hp1", "hp2", the blank
// or CR can be the second byte of a double-byte character. A file larger than
// kPointFileMaxSize is unreadable ("file too large"), and reading ends at the
// size the file had when it was opened.
[[nodiscard]] PointFileRead ReadPointFile(const os::NativePath& directory);

// The same on text already in memory (the file's bytes), which cannot fail.
[[nodiscard]] PointFile ParsePointFile(std::string_view bytes);

}  // namespace quevra
