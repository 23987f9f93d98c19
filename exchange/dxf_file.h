#pragma once
// The wave as a DXF drawing on the one layer QUEVRA-WAVE, for CAD programs other than the host: every arc
// record an ARC entity, every line record a LINE, in record order, with the
// digits the records carry. Written like "temp.txt", through the same
// BufferedFile: a temporary file that replaces the target only when complete,
// with the writing thread for long waves.
//
// The form is DXF R12 (AC1009) in ASCII: the one every DXF reader takes as
// it is. R2000 and later need a handle on every object, owner links, block
// records and an objects section that a reader repairs when anything is off;
// R12 needs none of that, and its ARC and LINE are the same entities.

#include <cstddef>
#include <limits>
#include <span>
#include <string_view>

#include "exchange/output_file.h"
#include "exchange/output_records.h"
#include "os/os_file.h"
#include "os/os_types.h"

namespace quevra {

// The longest entity text: an arc's group lines and five numbers.
inline constexpr std::size_t kDxfEntityMax = 64 + 5 * (kNumberTextMax + 8);

// The entity texts of a stream of records, DxfEntityText's bytes. As in
// RecordTexts, what follows an arc's centre x (its y, radius and angles) and
// each of a line's x coordinates (its y) is kept as ready text for the last
// two sets of those values, and every coordinate goes through a FractionText
// of its position. The radius and the angles beside no ready text are
// converted afresh (a field's own cache, as in temp.txt, would cost the
// Windows executable more code than a slanted DXF gains).
class DxfTexts {
public:
  char* Write(const Record& record, char* out);

private:
  ReadyTexts<4, 1, 128> arcTails_;  // y, radius, start, end: 4 groups of numbers below 10^15
  ReadyTexts<2, 2, 32> lineTails_;   // y1, y2
  FractionText arcX_, arcY_, lineX1_, lineY1_, lineX2_, lineY2_;

  char* WriteArc(const ArcRecord& a, char* out);
  char* WriteLine(const LineRecord& l, char* out);
};

// The entity of an arc or a line record, each group line ended by CR LF; a
// message record has no entity and writes nothing. `out` must hold
// kDxfEntityMax characters. Returns the end of the text. Inline: the
// executables write through DxfTexts, and a function of its own would stay in
// them unused (the PE linker keeps every function with unwind data).
inline char* DxfEntityText(const Record& record, char* out) { return DxfTexts().Write(record, out); }

// The file.
class DxfFile final : public RecordSink {
public:
  // The header, the layer table and the start of the entities.
  os::FileError Open(const os::NativePath& path);
  void AppendRecords(std::span<const Record> records) override;
  // The end of the entities and of the file; then the target is replaced.
  os::FileError Close();
  bool WritingBehind() const { return file_.WritingBehind(); }

private:
  BufferedFile file_;
  DxfTexts texts_;
};

}  // namespace quevra
