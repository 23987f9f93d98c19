// quevra-preview: draws a "temp.txt" as SVG, to look at a run's output without
// the host. Two passes over the file, one for the extent and one to draw, so
// its memory stays the same for ten records or ten million; both through the
// one handle opened first, so that they read one file. An output file is
// written as the run writes "temp.txt": beside the old one, renamed over it
// only when complete, and never over one of the files it reads nor over one
// of the host's files.

#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/os_file.h"
#include "os/os_platform.h"
#include "exchange/host_files.h"
#include "exchange/point_file.h"
#include "quevra_version.h"
#include "preview/svg_writer.h"
#include "preview/temp_records.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using quevra::os::FileError;

constexpr const char* kUsage = "usage: quevra-preview TEMP [--points POINTFILE] [-o OUT.svg]\n";

// Exit statuses: 0 drawn, 1 drawn but lines were skipped, 2 nothing drawn.
enum : int { kDrawn = 0, kSkippedLines = 1, kFailed = 2 };

using quevra::os::PathOfUtf8;
using quevra::os::StandardStreamError;

// A message on standard error, formatted as printf does; on Windows as
// characters when standard error is a console.
[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...) {
  std::va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  static_cast<void>(quevra::os::WriteStandard(stderr, text));
}

// "cannot read PATH" or "cannot write PATH", and the system's reason below it.
void FileMessage(const char* what, const std::string& path, FileError error) {
  Say("quevra-preview: cannot %s %s\n%s\n", what, path.c_str(), quevra::os::ErrorText(error).c_str());
}

// Feeds `reader` the whole file, one pass; `bytes` what it read.
FileError ReadInto(quevra::os::ReadingFile& file, quevra::preview::TempRecordReader& reader,
                   std::uint64_t& bytes) {
  bytes = 0;
  const FileError error = file.ReadChunks([&](std::string_view chunk) {
    bytes += chunk.size();
    reader.Feed(chunk);
  });
  if (!error.failed()) reader.Finish();
  return error;
}

// Why points cannot be marked, in the words of the records' reports. The
// point file's reader gives a number or infinity, never nan.
const char* Undrawable(const quevra::HostPoints& points) {
  for (const double v : {points.base.x, points.base.y, points.direction.x, points.direction.y})
    if (std::isinf(v)) return "a coordinate is infinite";
  return "a coordinate is beyond ±1e300";
}

// Standard output got every byte so far.
FileError FlushStandardOutput() {
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? FileError{} : StandardStreamError();
}

// The first pass: the extent, and every problem reported as it is met.
struct FirstPass : quevra::preview::RecordVisitor {
  const std::string& input;
  quevra::preview::Extent extent;
  std::uint64_t elements = 0;
  bool skipped = false;
  explicit FirstPass(const std::string& name) : input(name) {}
  void OnElement(const quevra::preview::Element& e) override {
    extent.Add(e);
    ++elements;
  }
  void OnProblem(const quevra::preview::Problem& p) override {
    Say("%s:%llu: %s%s\n", input.c_str(), static_cast<unsigned long long>(p.line), p.what.c_str(),
        p.skipped ? "; line skipped" : "");
    skipped = skipped || p.skipped;
  }
};

// The second pass: the same elements, drawn; the problems are known already.
struct SecondPass : quevra::preview::RecordVisitor {
  quevra::preview::SvgWriter& writer;
  std::uint64_t elements = 0;
  explicit SecondPass(quevra::preview::SvgWriter& w) : writer(w) {}
  void OnElement(const quevra::preview::Element& e) override {
    writer.Write(e);
    ++elements;
  }
  void OnProblem(const quevra::preview::Problem&) override {}
};

// An output file may be written only where that destroys nothing the user
// keeps: not over the records or the point file by any of their names (a
// hard link, "./temp.txt"; the second pass would read the picture), not over
// the host's temp.txt and jwc_temp.txt of the current folder or the records'
// own folder, existing or not, and not over what is no regular file (a FIFO
// would wait for a reader, a device or a link would be replaced). Decided
// before anything is opened for writing.
bool OutputAllowed(const std::string& output, const std::string& input, const std::string& points) {
  const quevra::os::NativePath target = PathOfUtf8(output);
  quevra::os::FileIdentity outputFile;
  if (!quevra::os::IdentifyFile(target, outputFile).failed()) {
    const struct {
      const std::string& path;
      const char* what;
    } inputs[] = {{input, "records file"}, {points, "point file"}};
    for (const auto& in : inputs) {
      quevra::os::FileIdentity inputFile;
      if (!in.path.empty() && !quevra::os::IdentifyFile(PathOfUtf8(in.path), inputFile).failed() &&
          inputFile == outputFile) {
        Say("quevra-preview: %s is the %s %s; not written over\n", output.c_str(), in.what,
            in.path.c_str());
        return false;
      }
    }
  }
  quevra::os::NativePath inputFolder, inputName;
  quevra::os::SplitFolder(PathOfUtf8(input), inputFolder, inputName);
  for (const quevra::os::NativePath& folder : {quevra::os::AsciiPath("."), inputFolder}) {
    if (const std::string_view host = quevra::HostFileAt(target, folder); !host.empty()) {
      Say("quevra-preview: %s is the host's file %.*s; not written over\n", output.c_str(),
          static_cast<int>(host.size()), host.data());
      return false;
    }
  }
  if (const FileError error = quevra::os::CheckPlainTarget(target); error.failed()) {
    FileMessage("write", output, error);
    return false;
  }
  return true;
}

// What the command line asks for. `end` is the status to end with at once,
// when the arguments are answered already: the usage, or the version.
struct Arguments {
  std::string input{}, points{}, output{};
  std::optional<int> end;
};

// The arguments in UTF-8.
Arguments ReadArguments(const std::vector<std::string>& args) {
  Arguments a;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    std::string* target = nullptr;
    if (arg == "--points") target = &a.points;
    else if (arg == "-o") target = &a.output;
    else if (arg == "--version") {
      std::fputs("quevra-preview " QUEVRA_VERSION "\n", stdout);
      if (const FileError error = FlushStandardOutput(); error.failed()) {
        FileMessage("write", "to standard output", error);
        return {.end = kFailed};
      }
      return {.end = kDrawn};
    }
    if (target != nullptr) {
      // An empty name is no file: without the check it would mean none given.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        Say("%s", kUsage);
        return {.end = kFailed};
      }
      *target = args[++i];
    } else if (a.input.empty() && !arg.starts_with("-")) {
      a.input = arg;
    } else {
      Say("%s", kUsage);
      return {.end = kFailed};
    }
  }
  if (a.input.empty()) {
    Say("%s", kUsage);
    return {.end = kFailed};
  }
  return a;
}

// The point file's points, to be marked: none when no point file is given or
// its points are incomplete or beyond drawing. Points beyond drawing count as
// skipped lines; `failed` is a point file that cannot be read.
struct Marks {
  std::optional<quevra::HostPoints> points{};
  bool skipped = false;
  bool failed = false;
};

Marks ReadMarks(const std::string& points) {
  if (points.empty()) return {};
  quevra::PointFileParser parser;
  if (const FileError error = quevra::os::ReadFileChunks(
          PathOfUtf8(points), [&](std::string_view chunk) { parser.Feed(chunk); });
      error.failed()) {
    FileMessage("read", points, error);
    return {.failed = true};
  }
  const quevra::PointFile file = parser.Finish();
  if (!file.hasBase || !file.hasDirection) {
    Say("%s: no complete hp1 and hp2 lines; points not marked\n", points.c_str());
    return {};
  }
  const quevra::HostPoints host{{file.base.x, file.base.y}, {file.direction.x, file.direction.y}};
  if (!quevra::preview::Drawable(host)) {
    Say("%s: %s; points not marked\n", points.c_str(), Undrawable(host));
    return {.skipped = true};
  }
  return {.points = host};
}

// What the measuring pass found: the extent of the records and the marks,
// and how much it read, for the drawing pass to find the same; `failed` when
// the records could not be read.
struct Measure {
  quevra::preview::Extent extent{};
  std::uint64_t elements = 0;
  std::uint64_t bytes = 0;
  bool skipped = false;  // lines were skipped
  bool failed = false;
};

// Opens `records` for both passes and reads it once. Only a regular file is
// read: a FIFO or a device (/dev/zero) is refused at once.
Measure MeasuringPass(quevra::os::ReadingFile& records, const std::string& input,
                      const std::optional<quevra::HostPoints>& marks) {
  FirstPass first(input);
  quevra::preview::TempRecordReader reader(first);
  std::uint64_t bytes = 0;
  FileError error = records.Open(PathOfUtf8(input));
  if (!error.failed()) error = ReadInto(records, reader, bytes);
  if (error.failed()) {
    FileMessage("read", input, error);
    return {.failed = true};
  }
  if (marks) first.extent.AddMarks(*marks);
  return {.extent = first.extent, .elements = first.elements, .bytes = bytes, .skipped = first.skipped};
}

// The drawing pass: the records read again through the same handle and drawn,
// to a temporary file beside the output that is renamed over it when
// complete, or to standard output; the first failure is kept and nothing more
// is written. True when the whole picture was written.
bool DrawingPass(quevra::os::ReadingFile& records, const Arguments& request, const Measure& first,
                 const std::optional<quevra::HostPoints>& marks) {
  const std::string &input = request.input, &output = request.output;
  quevra::os::ReplacingFile file;
  FileError written;
  if (!output.empty()) written = file.Open(PathOfUtf8(output));
  quevra::preview::SvgWriter writer(first.extent, marks, [&](std::string_view piece) {
    if (written.failed()) return;
    if (!output.empty()) written = file.Write(piece.data(), piece.size());
    else if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size())
      written = StandardStreamError();
  });
  SecondPass second(writer);
  quevra::preview::TempRecordReader reader(second);
  std::uint64_t secondBytes = 0;
  const FileError read = written.failed() ? FileError{} : ReadInto(records, reader, secondBytes);
  if (read.failed()) {
    FileMessage("read", input, read);
    return false;  // the temporary file goes with `file`
  }
  // Written over in place between the passes: the picture would be framed
  // for other records.
  if (!written.failed() && (secondBytes != first.bytes || second.elements != first.elements)) {
    Say("quevra-preview: %s changed while it was read; not drawn\n", input.c_str());
    return false;
  }
  writer.End();
  if (!written.failed()) {
    if (!output.empty()) written = file.Commit();
    else if (std::fflush(stdout) != 0) written = StandardStreamError();
  }
  if (written.failed()) {
    FileMessage("write", output.empty() ? "to standard output" : output, written);
    return false;
  }
  return true;
}

int Run(const std::vector<std::string>& args) {
  const Arguments request = ReadArguments(args);
  if (request.end) return *request.end;
  if (!request.output.empty() && !OutputAllowed(request.output, request.input, request.points))
    return kFailed;
  const Marks marks = ReadMarks(request.points);
  if (marks.failed) return kFailed;
  quevra::os::ReadingFile records;  // both passes read through this one handle
  const Measure first = MeasuringPass(records, request.input, marks.points);
  if (first.failed) return kFailed;
  if (!DrawingPass(records, request, first, marks.points)) return kFailed;
  return marks.skipped || first.skipped ? kSkippedLines : kDrawn;
}

}  // namespace

#ifdef _WIN32
// The command line as UTF-16, made UTF-8 as quevra-run makes it: a narrow
// argv in the ANSI code page cannot spell a Japanese file name.
int wmain(int argc, wchar_t** argv) {
  // The messages in the same bytes as the native build's (UTF-8, ended by LF)
  // to a file or a pipe; a console gets characters (Say, through WriteStandard).
  // Standard output keeps the C runtime's text mode, as it always had.
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(quevra::os::Utf8OfPath(argv[i]));
  return Run(args);
}
#else
int main(int argc, char** argv) {
  // A closed pipe fails the write with EPIPE, which is answered with the
  // write message, instead of ending the process without a word.
  std::signal(SIGPIPE, SIG_IGN);
  return Run(std::vector<std::string>(argv, argv + argc));
}
#endif
