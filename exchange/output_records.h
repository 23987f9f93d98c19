#pragma once
// The output file "temp.txt" in the host's record syntax: the three record
// kinds, NumberText, and the writer that replaces the file only when complete.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "exchange/number_text.h"
#include "exchange/os_file.h"

namespace quevra {

inline constexpr std::string_view kOutputFileName = "temp.txt";

struct ArcRecord {
  double centreX, centreY, radius, startAngle, endAngle;
};
struct LineRecord {
  double x1, y1, x2, y2;
};
struct MessageRecord {
  std::string_view text;  // already in code page 932
};
using Record = std::variant<ArcRecord, LineRecord, MessageRecord>;

// An angle as records carry it: its NumberText, except that an angle within
// half a unit of the last decimal below 360 is written as 0, so every angle
// reads in [0, 360). `out` must hold kNumberTextMax characters.
char* AngleText(double degrees, char* out);

// Longest record text without its line end: five numbers, the prefix, blanks.
inline constexpr std::size_t kRecordTextMax = 5 * kNumberTextMax + 8;
char* RecordText(const Record& record, char* out);  // for arcs and lines; see below
std::string RecordText(const Record& record);

// Where a run's records go: the output file, or a test's collector.
class RecordSink {
public:
  virtual ~RecordSink() = default;
  // Writes each record followed by CR LF; an empty list writes nothing.
  virtual void AppendRecords(std::span<const Record> records) = 0;
};

// The output file. Records go through a fixed buffer into a temporary file;
// CloseOutputFile renames it over "temp.txt". Any failure on the way (cannot
// create, disk full, target is a folder) makes CloseOutputFile return false and
// leaves the folder as it was before OpenOutputFile.
class OutputFile final : public RecordSink {
public:
  bool OpenOutputFile(const std::filesystem::path& directory);
  void AppendRecords(std::span<const Record> records) override;
  bool CloseOutputFile();
  // True while nothing has failed; appending after a failure does nothing.
  bool Good() const { return good_; }

private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  os::ReplacingFile file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool good_ = false;

  void Flush();
};

}  // namespace quevra
