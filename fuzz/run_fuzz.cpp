// The whole Execute run on any three field texts, Check1 value and point file,
// in a private folder. Every run must answer (a message or an end), a message
// must leave no "temp.txt", and a written wave must be what the host can read:
// exactly the records the plan emits, as many as it counts, arcs of radius R
// and lines alternating, every angle in [0, 360), every number a finite plain
// decimal.
//
// Input: three fields as FuzzedDataProvider strings (a backslash followed by
// any other byte ends one), then the point file; the last byte is Check1.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "exchange/output_records.h"
#include "exchange/point_file.h"
#include "fuzz/fuzz_folder.h"
#include "exchange/text_value.h"
#include "wave/emission.h"
#include "wave/messages.h"
#include "wave/run_execute.h"

namespace {

namespace fs = std::filesystem;
using namespace quevra;

// Waves longer than this are skipped (they only repeat the same passes); the
// run's own guard against ten million records is still reached through inputs
// that trip it, since those write nothing.
constexpr double kMaxFuzzRecords = 1000;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "run fuzz: %s\n", what.c_str());
  std::abort();
}

const fs::path& Folder() { return quevra::fuzz::FuzzFolder("quevra-fuzz-run"); }

bool IsMessage(std::string_view m) {
  for (std::string_view known :
       {messages::kHeightNegative, messages::kRadiusNegative, messages::kWidthNegative,
        messages::kRadiusOverHalfHeight, messages::kRadiusOverWidth, messages::kTurnsTooClose,
        messages::kPointFileUnreadable, messages::kPointsMissing, messages::kCannotDraw,
        messages::kWaveTooLong, messages::kOutputUnwritable})
    if (m == known) return true;
  return false;
}

// A number as the host reads it: optional minus, digits, optional fraction.
double PlainNumber(std::string_view t, const std::string& line) {
  std::size_t i = t.starts_with('-') ? 1 : 0;
  std::size_t digits = 0, dot = 0;
  for (std::size_t j = i; j < t.size(); ++j) {
    if (t[j] == '.') ++dot;
    else if (t[j] >= '0' && t[j] <= '9') ++digits;
    else Fail("not a plain number: " + line);
  }
  if (digits == 0 || dot > 1 || t.ends_with('.')) Fail("not a plain number: " + line);
  const double v = std::strtod(std::string(t).c_str(), nullptr);
  if (!std::isfinite(v)) Fail("not finite: " + line);
  return v;
}

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= line.size(); ++i)
    if (i == line.size() || line[i] == ' ') {
      out.push_back(line.substr(from, i - from));
      from = i + 1;
    }
  return out;
}

struct Collect : RecordSink {
  std::vector<Record> records;
  void AppendRecords(std::span<const Record> group) override {
    records.insert(records.end(), group.begin(), group.end());
  }
};

void CheckWave(const std::string& text, const Wave& wave, double radius) {
  Collect planned;
  EmitWave(wave, planned);
  const double expectedRecords = RecordCount(wave.pitchCount, wave.radius, wave.width);
  if (static_cast<double>(planned.records.size()) != expectedRecords)
    Fail("emitted " + std::to_string(planned.records.size()) + " records, counted " +
         std::to_string(expectedRecords));
  if (planned.records.size() > 10'000'000) Fail("more than ten million records");

  std::string written;
  for (std::size_t i = 0; i < planned.records.size(); ++i) {
    const Record& r = planned.records[i];
    if (const auto* a = std::get_if<ArcRecord>(&r)) {
      if (i % 2 != 0) Fail("an arc where a line belongs");
      if (a->radius != radius) Fail("arc radius is not R: " + RecordText(r));
      for (double angle : {a->startAngle, a->endAngle})
        if (!(angle >= 0.0 && angle < 360.0)) Fail("angle outside [0, 360): " + RecordText(r));
    } else if (i % 2 == 0 || !std::holds_alternative<LineRecord>(r)) {
      Fail("a line where an arc belongs");
    }
    written += RecordText(r) + "\r\n";
  }
  // No record at all is a wave too: N = -1 with 2R <= W appends nothing.
  if (planned.records.size() % 2 == 0 && !planned.records.empty()) Fail("the wave ends with a line");
  if (text != written) Fail("temp.txt is not the planned wave");

  // The text as the host reads it.
  const std::string radiusText = NumberText(radius);
  std::size_t from = 0;
  for (std::size_t index = 0; from < text.size(); ++index) {
    const std::size_t end = text.find("\r\n", from);
    const std::string line = text.substr(from, end - from);
    from = end + 2;
    std::vector<std::string_view> fields = Split(line);
    if (index % 2 == 0) {
      if (fields.size() != 6 || fields[0] != "ci") Fail("expected an arc: " + line);
      for (std::size_t i = 1; i < 6; ++i) {
        const double v = PlainNumber(fields[i], line);
        if (i >= 4 && !(v >= 0.0 && v < 360.0)) Fail("angle text outside [0, 360): " + line);
      }
      if (fields[3] != radiusText) Fail("radius is not " + radiusText + ": " + line);
    } else {
      if (fields.size() != 4) Fail("expected a line: " + line);
      for (auto f : fields) PlainNumber(f, line);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string height = in.ConsumeRandomLengthString(64);
  const std::string radius = in.ConsumeRandomLengthString(64);
  const std::string width = in.ConsumeRandomLengthString(64);
  const int check1 = in.ConsumeIntegralInRange<int>(-1, 2);
  const std::string pointFile = in.ConsumeRemainingBytesAsString();

  const WaveParams params{TextValue(height), TextValue(radius), TextValue(width), check1 == 1};
  const PointFile points = ParsePointFile(pointFile);
  WavePlan plan;
  const bool identical = points.points.direction.x - points.points.base.x == 0.0 &&
                         points.points.direction.y - points.points.base.y == 0.0;
  const bool wavePossible = params.height >= 0 && params.radius >= 0 && params.width >= 0 &&
                            points.lineCount > 0 && points.hasBase && points.hasDirection &&
                            !identical;
  if (wavePossible) {
    plan = PlanWave(params, points.points);
    if (plan.message.empty() &&
        RecordCount(plan.wave.pitchCount, plan.wave.radius, plan.wave.width) > kMaxFuzzRecords)
      return -1;
  }

  const fs::path& dir = Folder();
  const fs::path temp = dir / kOutputFileName;
  std::error_code ec;
  fs::remove(temp, ec);
  {
    std::ofstream out(dir / kPointFileName, std::ios::binary | std::ios::trunc);
    out.write(pointFile.data(), static_cast<std::streamsize>(pointFile.size()));
    if (!out) Fail("cannot write the point file");
  }

  const RunOutcome outcome = RunExecute({height, radius, width, check1}, dir);

  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != kPointFileName && name != kOutputFileName) Fail("stray file " + name);
  }
  // Past the sign and point checks the run says what the plan says.
  if (wavePossible && !plan.message.empty() &&
      (outcome.action != RunOutcome::Action::ShowMessage || outcome.message != plan.message))
    Fail("the run does not show the plan's message");
  if (wavePossible && plan.message.empty() && outcome.action != RunOutcome::Action::EndProcess)
    Fail("a planned wave was not written");
  if (outcome.action == RunOutcome::Action::ShowMessage) {
    if (!IsMessage(outcome.message)) Fail("unknown message");
    if (fs::exists(temp)) Fail("a message run wrote temp.txt");
    return 0;
  }
  if (outcome.exitStatus == kExitNothingWritten) {
    if (points.lineCount != 0) Fail("ended silently on a non-empty point file");
    if (fs::exists(temp)) Fail("a silent end wrote temp.txt");
    return 0;
  }
  if (outcome.exitStatus != kExitWritten) Fail("unexpected exit status");
  if (!fs::is_regular_file(temp)) Fail("written, but no temp.txt");
  std::ifstream file(temp, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  if (text.starts_with("he ")) {
    if (!identical) Fail("identical-points record for different points");
    const std::string expected = "he " + std::string(messages::kIdenticalPointsCp932) + "\r\n";
    if (text != expected) Fail("identical-points record is not alone or not exact");
    return 0;
  }
  if (!wavePossible || !plan.message.empty()) Fail("a wave where the plan has none");
  CheckWave(text, plan.wave, params.radius);
  return 0;
}
