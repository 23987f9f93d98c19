// quevra-run: the Execute run without the dialog, in the current folder, for
// tests, benchmarks and batch use. Same run sequence, same exit statuses; a
// message goes to standard error, for a file with the system's reason on a
// second line and the folder on a third. For other CAD programs it takes the
// two points on the command line and writes the wave as a DXF file.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "exchange/host_files.h"
#include "exchange/text_value.h"
#include "os/os_platform.h"
#include "os/os_types.h"
#include "quevra_version.h"
#include "run/messages.h"
#include "run/run_execute.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

namespace {

void WriteLine(std::string_view text) {
  static_cast<void>(quevra::os::WriteStandard(stderr, text));
  static_cast<void>(quevra::os::WriteStandard(stderr, "\n"));
}

// --help's text; its first lines are the usage, which bad arguments print.
constexpr std::string_view kHelp =
    "usage: quevra-run [--height MM] [--radius MM] [--width MM] [--uniform]\n"
    "                  [--base X,Y --direction X,Y | --path X1,Y1;X2,Y2;...] [--dxf FILE]\n"
    "       quevra-run --help | --version\n"
    "\n"
    "jwc_temp.txt の基準点と方向点の間に波線を作図し、temp.txt に書きます。\n"
    "\n"
    "  --height MM         高さ (mm、既定 100)\n"
    "  --radius MM         半径 (mm、既定 20)\n"
    "  --width MM          巾 (mm、既定 30)\n"
    "  --uniform           均等変形\n"
    "  --base X,Y          基準点。jwc_temp.txt の代わりに使います (--direction と一緒に)\n"
    "  --direction X,Y     方向点 (--base と一緒に)\n"
    "  --path X1,Y1;...    折れ線の区間ごとに 1 本ずつ作図します (--base、--direction の代わりに)\n"
    "  --dxf FILE          temp.txt の代わりに FILE へ DXF で書きます\n"
    "  --help              この説明を表示します\n"
    "  --version           バージョンを表示します\n"
    "\n"
    "終了コード: 0 書き込んだ / 1 出力なし / 2 引数の誤り / 3 メッセージ (標準エラー出力)\n";

constexpr std::string_view kUsage = kHelp.substr(0, kHelp.find("\n\n") + 1);

constexpr std::string_view kStdoutUnwritable = "標準出力に書き込めません。";

// The command line as the run needs it. Every argument is looked at before
// anything is done, so their order never changes the answer.
struct Options {
  std::string_view height = "100", radius = "20", width = "30";
  int check1 = 0;
  const std::string* base = nullptr;
  const std::string* direction = nullptr;
  const std::string* path = nullptr;
  const quevra::os::NativePath* dxf = nullptr;
  bool help = false, version = false;
  std::string error;  // the first fault, in words; empty when none
};

// A point on the command line, "X,Y": two plain decimals around one comma,
// each read as every number of the command line is (PlainDecimalValue), so
// "10cm,0" is refused rather than drawn at 10. Every option that takes
// points reads them here.
bool ParsePair(std::string_view text, quevra::Point& point) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const std::optional<double> x = quevra::PlainDecimalValue(text.substr(0, comma));
  const std::optional<double> y = quevra::PlainDecimalValue(text.substr(comma + 1));
  if (!x || !y) return false;
  point = {*x, *y};
  return true;
}

// --path: the points between the semicolons, each one read by ParsePair as
// --base is, at least two.
bool ParsePath(std::string_view text, std::vector<quevra::Point>& points) {
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    quevra::Point point;
    if (!ParsePair(text.substr(start, end - start), point)) return false;
    points.push_back(point);
    start = end + 1;
  }
  return points.size() >= 2;
}

// `args` in UTF-8, `paths` the same arguments in the system's characters.
Options Parse(const std::vector<std::string>& args, const std::vector<quevra::os::NativePath>& paths) {
  Options o;
  const auto Fault = [&o](std::string why) {
    if (o.error.empty()) o.error = std::move(why);
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--uniform") o.check1 = 1;
    else if (arg == "--help") o.help = true;
    else if (arg == "--version") o.version = true;
    else if (arg == "--height" || arg == "--radius" || arg == "--width" || arg == "--base" ||
             arg == "--direction" || arg == "--dxf" || arg == "--path") {
      if (i + 1 >= args.size()) {
        Fault(std::string(arg) + " の値がありません。");
        continue;
      }
      ++i;
      std::string_view* field = arg == "--height" ? &o.height
                                : arg == "--radius" ? &o.radius
                                : arg == "--width"  ? &o.width
                                                    : nullptr;
      if (field != nullptr) {
        // The text passed on as it is: the run reads a plain decimal as
        // this reads it.
        *field = args[i];
        if (!quevra::PlainDecimalValue(*field)) {
          std::string why(arg);
          why.append(" は数値で指定してください（例: ").append(arg).append(" 12.5）: ").append(args[i]);
          Fault(std::move(why));
        }
      } else if (arg == "--base") o.base = &args[i];
      else if (arg == "--direction") o.direction = &args[i];
      else if (arg == "--path") o.path = &args[i];
      else if (args[i].empty()) Fault("--dxf のファイル名が空です。");
      else o.dxf = &paths[i];
    } else {
      Fault("知らない引数です: " + std::string(arg));
    }
  }
  if ((o.base == nullptr) != (o.direction == nullptr))
    Fault("--base と --direction は両方指定してください。");
  if (o.path != nullptr && o.base != nullptr) Fault("--path と --base、--direction は一緒に指定できません。");
  return o;
}

// Standard output, which may be a full disk or a closed pipe: exit 0 only
// when every byte got there.
int Print(std::string_view text) {
  const quevra::os::FileError console = quevra::os::WriteStandard(stdout, text);
  if (!console.failed() && std::fflush(stdout) == 0 && !std::ferror(stdout)) return quevra::kExitWritten;
  const quevra::os::FileError error = console.failed() ? console : quevra::os::StandardStreamError();
  WriteLine(kStdoutUnwritable);
  WriteLine(quevra::os::ErrorText(error));
  return quevra::kExitMessage;
}

// A run's message on standard error, for a file with the system's reason and
// the folder; the exit status it ends with.
int Report(const quevra::RunOutcome& outcome) {
  if (outcome.action == quevra::RunOutcome::Action::ShowMessage) {
    WriteLine(quevra::TextOf(outcome.message));
    if (outcome.error.failed()) {
      WriteLine(quevra::os::ErrorText(outcome.error));
      if (!outcome.folder.empty()) {
        const std::string folder = quevra::os::Utf8OfPath(outcome.folder);
        WriteLine(std::string(quevra::messages::kFolderLabel) +
                  (folder == "." ? std::string(quevra::messages::kFolderRemoved) : folder));
      }
    }
    return quevra::kExitMessage;
  }
  return outcome.exitStatus;
}

// The fault of a --path that ParsePath does not take; empty when it does.
std::string PathError(const std::string& text) {
  std::vector<quevra::Point> points;
  if (ParsePath(text, points)) return {};
  return "--path は 2 点以上を X1,Y1;X2,Y2 の形で指定してください（例: --path \"0,0;300,0;300,200\"）: " + text;
}

// --path: the waves of every segment in one output, or the refused segment's
// message after its number and its two points as the user wrote them.
int RunPathOption(const Options& o) {
  std::vector<quevra::Point> points;
  ParsePath(*o.path, points);  // checked with the other arguments (PathError)
  quevra::RunInput input{o.height, o.radius, o.width, o.check1};
  input.dxfFile = o.dxf;
  const quevra::PathOutcome answer = quevra::RunPath(input, points, quevra::os::AsciiPath("."));
  // "区間 N (Xn,Yn;Xn+1,Yn+1)": the segment's two points are the text between
  // the (N-1)-th and the (N+1)-th semicolon.
  const std::string_view text = *o.path;
  const auto Segment = [text](std::size_t n) {
    std::size_t start = 0;
    for (std::size_t i = 1; i < n; ++i) start = text.find(';', start) + 1;
    const std::size_t end = text.find(';', text.find(';', start) + 1);
    return "区間 " + std::to_string(n) + " (" + std::string(text.substr(start, end - start)) + ")";
  };
  if (answer.segment != 0) {
    WriteLine(Segment(answer.segment) + ": " + std::string(quevra::TextOf(answer.outcome.message)));
    return quevra::kExitMessage;
  }
  // The skipped segments are said once the path was planned: when it was
  // written, or its output could not be.
  if (answer.outcome.action == quevra::RunOutcome::Action::EndProcess || answer.outcome.error.failed())
    for (std::size_t n = 1; n < points.size(); ++n)
      if (quevra::ZeroLength({points[n - 1], points[n]})) WriteLine(Segment(n) + " は長さが 0 なので作図しません。");
  return Report(answer.outcome);
}

int Run(const std::vector<std::string>& args, const std::vector<quevra::os::NativePath>& paths) {
  const Options o = Parse(args, paths);
  quevra::HostPoints points;
  std::string pairError;
  for (const auto& [name, text, point] :
       {std::tuple{"--base", o.base, &points.base}, std::tuple{"--direction", o.direction, &points.direction}})
    if (text != nullptr && !ParsePair(*text, *point) && pairError.empty())
      pairError = std::string(name) + " は数値の X,Y で指定してください（例: " + name + " 0,0）: " + *text;
  if (pairError.empty() && o.path != nullptr) pairError = PathError(*o.path);
  if (!o.error.empty() || !pairError.empty()) {
    static_cast<void>(quevra::os::WriteStandard(stderr, kUsage));
    WriteLine(o.error.empty() ? pairError : o.error);
    return quevra::kExitUsage;
  }
  // The drawing never replaces a host file, in any mode: the point file it
  // may be made from, or the host's temp.txt.
  if (const std::string_view host =
          o.dxf != nullptr ? quevra::HostFileAt(*o.dxf, quevra::os::AsciiPath(".")) : std::string_view{};
      !host.empty()) {
    static_cast<void>(quevra::os::WriteStandard(stderr, kUsage));
    WriteLine(host == "temp.txt" ? "--dxf の書き出し先が出力ファイル temp.txt と同じファイルです。"
                                 : "--dxf の書き出し先が点ファイル jwc_temp.txt と同じファイルです。");
    return quevra::kExitUsage;
  }
  if (o.help) return Print(kHelp);
  if (o.version) return Print("quevra-run " QUEVRA_VERSION "\n");
  if (o.path != nullptr) return RunPathOption(o);

  quevra::RunInput input{o.height, o.radius, o.width, o.check1};
  if (o.base != nullptr) input.points = &points;
  input.dxfFile = o.dxf;
  return Report(quevra::RunExecute(input, quevra::os::AsciiPath(".")));
}

}  // namespace

#ifdef _WIN32
// The command line as UTF-16, converted the way the dialog converts its field
// texts: the ANSI code page's best-fit mapping would turn "１２" into 12. A
// file name stays in UTF-16, as the system gave it.
int wmain(int argc, wchar_t** argv) {
  // To a file or a pipe the message in the same bytes as the native build's:
  // UTF-8, ended by LF. A console gets characters (WriteStandard).
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  std::vector<quevra::os::NativePath> paths;
  for (int i = 0; i < argc; ++i) {
    paths.emplace_back(argv[i]);
    args.push_back(quevra::os::Utf8OfPath(paths.back()));
  }
  return Run(args, paths);
}
#else
int main(int argc, char** argv) {
  // A file size limit then fails the write with EFBIG, which the run answers
  // with its message, instead of ending the process in the middle of the wave.
  std::signal(SIGXFSZ, SIG_IGN);
  // A standard stream whose reader has gone fails its write with EPIPE; the
  // exit status stays the run's.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv, argv + argc);
  return Run(args, args);
}
#endif
