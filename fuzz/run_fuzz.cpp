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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/output_file.h"
#include "exchange/point_file.h"
#include "exchange/text_value.h"
#include "fuzz/fuzz_folder.h"
#include "run/messages.h"
#include "run/run_execute.h"
#include "tests/support/wave_check.h"
#include "wave/emission.h"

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

struct Collect : RecordSink {
  std::vector<Record> records;
  void AppendRecords(std::span<const Record> group) override {
    records.insert(records.end(), group.begin(), group.end());
  }
};

void CheckWave(const std::string& text, const Wave& wave, double radius, const HostPoints& points) {
  Collect planned;
  EmitWave(wave, planned);
  const double expectedRecords = RecordCount(wave.pitchCount, wave.radius, wave.width);
  if (static_cast<double>(planned.records.size()) != expectedRecords)
    Fail("emitted " + std::to_string(planned.records.size()) + " records, counted " +
         std::to_string(expectedRecords));
  if (planned.records.size() > 10'000'000) Fail("more than ten million records");

  if (text != test::RecordsText(planned.records)) Fail("temp.txt is not the planned wave");
  // No record at all is a wave too: N = -1 with 2R <= W appends nothing.
  if (planned.records.empty()) return;
  const test::BaseLine line{points.base.x, points.base.y, points.direction.x, points.direction.y};
  if (const std::string fault = test::CheckWaveRecords(planned.records, radius, {.baseLine = line});
      !fault.empty())
    Fail(fault);
  // The text as the host reads it.
  if (const std::string fault = test::CheckWaveText(text, radius); !fault.empty()) Fail(fault);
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
  const HostPoints host = PointsOf(points);
  const bool identical = host.direction.x - host.base.x == 0.0 &&
                         host.direction.y - host.base.y == 0.0;
  const bool wavePossible = params.height >= 0 && params.radius >= 0 && params.width >= 0 &&
                            points.lineCount > 0 && points.hasBase && points.hasDirection &&
                            !identical;
  if (wavePossible) {
    plan = PlanWave(params, host);
    if (plan.wave &&
        RecordCount(plan.wave->pitchCount, plan.wave->radius, plan.wave->width) > kMaxFuzzRecords)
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
  if (wavePossible && !plan.wave &&
      (outcome.action != RunOutcome::Action::ShowMessage || outcome.message != plan.refusal))
    Fail("the run does not show the plan's message");
  if (wavePossible && plan.wave && outcome.action != RunOutcome::Action::EndProcess)
    Fail("a planned wave was not written");
  if (outcome.action == RunOutcome::Action::ShowMessage) {
    if (static_cast<std::size_t>(outcome.message) >= kMessageTexts.size()) Fail("unknown message");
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
  if (!wavePossible || !plan.wave) Fail("a wave where the plan has none");
  CheckWave(text, *plan.wave, params.radius, host);
  return 0;
}
