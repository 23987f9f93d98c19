// quevra-preview: draws a "temp.txt" as SVG, to look at a run's output without
// the host. Two passes over the file, one for the extent and one to draw, so
// its memory stays the same for ten records or ten million.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "os/os_file.h"
#include "exchange/point_file.h"
#include "quevra_version.h"
#include "preview/svg_writer.h"
#include "preview/temp_records.h"

namespace {

constexpr const char* kUsage = "usage: quevra-preview TEMP [--points POINTFILE] [-o OUT.svg]\n";

// Exit statuses: 0 drawn, 1 drawn but lines were skipped, 2 nothing drawn.
enum : int { kDrawn = 0, kSkippedLines = 1, kFailed = 2 };

// An argument as the system's path, converted as std::filesystem converts it
// (a developer's tool: the dialog and quevra-run keep std::filesystem out).
quevra::os::NativePath PathOf(const std::string& argument) {
  return std::filesystem::path(argument).native();
}

// Feeds `reader` the whole file; false when it cannot be read. Only regular
// files are read: a FIFO or a device (/dev/zero) is refused at once.
bool ReadInto(const std::string& path, quevra::preview::TempRecordReader& reader) {
  if (quevra::os::ReadFileChunks(PathOf(path), [&](std::string_view chunk) { reader.Feed(chunk); })
          .failed())
    return false;
  reader.Finish();
  return true;
}

void CannotRead(const std::string& path) {
  std::fprintf(stderr, "quevra-preview: cannot read %s (missing, unreadable, or no regular file)\n",
               path.c_str());
}

// The first pass: the extent, and every problem reported as it is met.
struct FirstPass : quevra::preview::RecordVisitor {
  const std::string& input;
  quevra::preview::Extent extent;
  bool skipped = false;
  explicit FirstPass(const std::string& name) : input(name) {}
  void OnElement(const quevra::preview::Element& e) override { extent.Add(e); }
  void OnProblem(const quevra::preview::Problem& p) override {
    std::fprintf(stderr, "%s:%llu: %s%s\n", input.c_str(), static_cast<unsigned long long>(p.line),
                 p.what.c_str(), p.skipped ? "; line skipped" : "");
    skipped = skipped || p.skipped;
  }
};

// The second pass: the same elements, drawn; the problems are known already.
struct SecondPass : quevra::preview::RecordVisitor {
  quevra::preview::SvgWriter& writer;
  explicit SecondPass(quevra::preview::SvgWriter& w) : writer(w) {}
  void OnElement(const quevra::preview::Element& e) override { writer.Write(e); }
  void OnProblem(const quevra::preview::Problem&) override {}
};

}  // namespace

int main(int argc, char** argv) {
  std::string input, points, output;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string* target = nullptr;
    if (arg == "--points") target = &points;
    else if (arg == "-o") target = &output;
    else if (arg == "--version") {
      std::puts("quevra-preview " QUEVRA_VERSION);
      return kDrawn;
    }
    if (target != nullptr) {
      if (i + 1 >= argc) {
        std::fputs(kUsage, stderr);
        return kFailed;
      }
      *target = argv[++i];
    } else if (input.empty() && !arg.starts_with("-")) {
      input = arg;
    } else {
      std::fputs(kUsage, stderr);
      return kFailed;
    }
  }
  if (input.empty()) {
    std::fputs(kUsage, stderr);
    return kFailed;
  }

  bool skipped = false;
  std::optional<quevra::HostPoints> marks;
  if (!points.empty()) {
    quevra::PointFileParser parser;
    if (quevra::os::ReadFileChunks(PathOf(points), [&](std::string_view chunk) { parser.Feed(chunk); })
            .failed()) {
      CannotRead(points);
      return kFailed;
    }
    const quevra::PointFile file = parser.Finish();
    if (!file.hasBase || !file.hasDirection) {
      std::fprintf(stderr, "%s: no complete hp1 and hp2 lines; points not marked\n",
                   points.c_str());
    } else if (const quevra::HostPoints host{{file.base.x, file.base.y},
                                             {file.direction.x, file.direction.y}};
               !quevra::preview::Drawable(host)) {
      std::fprintf(stderr, "%s: a coordinate is not finite or beyond ±1e300; points not marked\n",
                   points.c_str());
      skipped = true;
    } else {
      marks = host;
    }
  }

  FirstPass first(input);
  {
    quevra::preview::TempRecordReader reader(first);
    if (!ReadInto(input, reader)) {
      CannotRead(input);
      return kFailed;
    }
  }
  if (marks) first.extent.AddMarks(*marks);
  skipped = skipped || first.skipped;

  std::FILE* out = stdout;
  if (!output.empty()) {
    out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "quevra-preview: cannot write %s\n", output.c_str());
      return kFailed;
    }
  }
  bool written = true;
  quevra::preview::SvgWriter writer(first.extent, marks, [&](std::string_view piece) {
    written = written && std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
  });
  SecondPass second(writer);
  quevra::preview::TempRecordReader reader(second);
  const bool read = ReadInto(input, reader);
  writer.End();
  written = std::fflush(out) == 0 && written;
  if (out != stdout) written = std::fclose(out) == 0 && written;
  if (!read) {
    CannotRead(input);
    return kFailed;
  }
  if (!written) {
    std::fprintf(stderr, "quevra-preview: cannot write %s\n",
                 output.empty() ? "to standard output" : output.c_str());
    return kFailed;
  }
  return skipped ? kSkippedLines : kDrawn;
}
