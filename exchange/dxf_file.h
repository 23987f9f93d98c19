#pragma once
// The wave as a DXF drawing on the one layer QUEVRA-WAVE, for CAD programs other than the host: every arc
// record an ARC entity, every line record a LINE, in record order, with the
// digits the records carry. Written like "temp.txt": through a fixed buffer
// into a temporary file that replaces the target only when complete.
//
// The form is DXF R12 (AC1009) in ASCII: the one every DXF reader takes as
// it is. R2000 and later need a handle on every object, owner links, block
// records and an objects section that a reader repairs when anything is off;
// R12 needs none of that, and its ARC and LINE are the same entities.

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "exchange/output_records.h"
#include "os/os_file.h"
#include "os/os_types.h"

namespace quevra {

// The longest entity text: an arc's group lines and five numbers.
inline constexpr std::size_t kDxfEntityMax = 64 + 5 * (kNumberTextMax + 8);

// The entity of an arc or a line record, each group line ended by CR LF; a
// message record has no entity and writes nothing. `out` must hold
// kDxfEntityMax characters. Returns the end of the text.
char* DxfEntityText(const Record& record, char* out);

// The file. The first failure on the way is kept: appending then does
// nothing, Close returns it, and the target is as it was before Open.
class DxfFile final : public RecordSink {
public:
  // The header, the layer table and the start of the entities.
  os::FileError Open(const os::NativePath& path);
  void AppendRecords(std::span<const Record> records) override;
  // The end of the entities and of the file; then the target is replaced.
  os::FileError Close();

private:
  static constexpr std::size_t kBufferSize = 1 << 16;
  os::ReplacingFile file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  os::FileError error_;
  bool open_ = false;

  bool Writing() const { return open_ && !error_.failed(); }
  void Put(std::string_view text);
  void Flush();
};

}  // namespace quevra
