#pragma once
// The output file "temp.txt": the records of a run, written so that the file
// is replaced only when complete.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "exchange/os_file.h"
#include "exchange/output_records.h"

namespace quevra {

inline constexpr std::string_view kOutputFileName = "temp.txt";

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
  RecordTexts texts_;

  void Flush();
};

}  // namespace quevra
