// quevra-preview: draws a "temp.txt" as SVG, to look at a run's output without
// the host.

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "exchange/point_file.h"
#include "quevra_version.h"
#include "tools/preview/svg_writer.h"
#include "tools/preview/temp_records.h"

namespace {

constexpr const char* kUsage = "usage: quevra-preview TEMP [--points POINTFILE] [-o OUT.svg]\n";

// Exit statuses: 0 drawn, 1 drawn but lines were skipped, 2 nothing drawn.
enum : int { kDrawn = 0, kSkippedLines = 1, kFailed = 2 };

// The whole file, or nothing when it cannot be opened or read (a folder opens
// as a stream on POSIX but fails on the first read).
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[1 << 16];
  // The last read usually comes up short and fails, yet gcount() still tells how many bytes
  // arrived. A file of 70000 bytes gives 65536, then 4464 from a failed read, then 0, which ends
  // the loop. An empty file gives an empty string, not nullopt.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  // Only bad() marks an error here: reaching the end sets the fail bit too, so testing that would
  // reject every file.
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, points, output;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Set by an option that takes a value, so both share the code below. A repeated option keeps
    // its last value.
    std::string* target = nullptr;
    if (arg == "--points") target = &points;
    else if (arg == "-o") target = &output;
    else if (arg == "--version") {
      std::puts("quevra-preview " QUEVRA_VERSION);
      return kDrawn;
    }
    if (target != nullptr) {
      // The value is taken as it stands, even if it starts with a dash; only a missing one is
      // refused.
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

  const std::optional<std::string> bytes = ReadFile(input);
  if (!bytes) {
    std::fprintf(stderr, "quevra-preview: cannot read %s\n", input.c_str());
    return kFailed;
  }
  // Stays empty without --points or when either point is missing, and the picture is then drawn
  // without marks. An unreadable point file, by contrast, ends the run.
  std::optional<quevra::HostPoints> marks;
  if (!points.empty()) {
    const std::optional<std::string> pointBytes = ReadFile(points);
    if (!pointBytes) {
      std::fprintf(stderr, "quevra-preview: cannot read %s\n", points.c_str());
      return kFailed;
    }
    const quevra::PointFile file = quevra::ParsePointFile(*pointBytes);
    if (!file.hasBase || !file.hasDirection)
      std::fprintf(stderr, "%s: no complete hp1 and hp2 lines; points not marked\n",
                   points.c_str());
    else marks = file.points;
  }

  const quevra::preview::TempRecords records = quevra::preview::ParseTempRecords(*bytes);
  // Only problems that cost a line change the exit status; the others are just printed.
  bool skipped = false;
  for (const auto& p : records.problems) {
    std::fprintf(stderr, "%s:%llu: %s%s\n", input.c_str(), static_cast<unsigned long long>(p.line),
                 p.what.c_str(), p.skipped ? "; line skipped" : "");
    skipped = skipped || p.skipped;
  }

  const std::string svg = quevra::preview::RenderSvg(records, marks);
  if (output.empty()) {
    std::fwrite(svg.data(), 1, svg.size(), stdout);
    if (std::fflush(stdout) != 0) return kFailed;
  } else {
    // Opened only after the inputs were read, so a failed read leaves an existing picture
    // untouched.
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(svg.data(), static_cast<std::streamsize>(svg.size()));
    // Closing flushes the buffer, so the one test below covers a failed open, write or flush.
    out.close();
    if (!out) {
      std::fprintf(stderr, "quevra-preview: cannot write %s\n", output.c_str());
      return kFailed;
    }
  }
  return skipped ? kSkippedLines : kDrawn;
}
