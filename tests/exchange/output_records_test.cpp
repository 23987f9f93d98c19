#include "exchange/output_records.h"
#include "exchange/output_file.h"
#include "os/os_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <span>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sched.h>
#endif

#include "run/run_execute.h"
#include "support/collect.h"
#include "support/temp_dir.h"
#include "wave/emission.h"

namespace quevra {
namespace {

TEST(RecordText, FormsTheThreeKinds) {
  EXPECT_EQ(RecordText(ArcRecord{-5, 10.5, 20, 0, 180}), "ci -5 10.5 20 0 180");
  // an angle a hair below 360 would print as 360: the same direction is 0
  EXPECT_EQ(RecordText(ArcRecord{359.99999999999994, 0, 1, 359.99999999999994, 359.999999999999}),
            "ci 360 0 1 0 359.999999999999");
  EXPECT_EQ(RecordText(LineRecord{9.5, -76.25, 0, -0.0}), "9.5 -76.25 0 0");
  EXPECT_EQ(RecordText(MessageRecord{"abc"}), "he abc");
}

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> FolderEntries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

TEST(OutputFileTest, EveryRecordEndsWithCrLfAndEmptyGroupsWriteNothing) {
  test::TempDir dir;
  OutputFile out;
  ASSERT_FALSE(out.OpenOutputFile(dir.path()).failed());
  out.AppendRecords({});
  const Record group[] = {ArcRecord{1, 2, 3, 4, 5}, LineRecord{1, 2, 3, 4}};
  out.AppendRecords(group);
  out.AppendRecords({});
  ASSERT_FALSE(out.CloseOutputFile().failed());
  EXPECT_EQ(ReadAll(dir.path() / "temp.txt"), "ci 1 2 3 4 5\r\n1 2 3 4\r\n");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"temp.txt"});
}

TEST(OutputFileTest, ReplacesAnOlderFileWhole) {
  test::TempDir dir;
  dir.Write("temp.txt", std::string(100000, 'x'));
  OutputFile out;
  ASSERT_FALSE(out.OpenOutputFile(dir.path()).failed());
  const Record r = MessageRecord{"m"};
  out.AppendRecords({&r, 1});
  ASSERT_FALSE(out.CloseOutputFile().failed());
  EXPECT_EQ(ReadAll(dir.path() / "temp.txt"), "he m\r\n");
}

TEST(OutputFileTest, NothingChangesBeforeCloseAndALongStreamArrivesWhole) {
  test::TempDir dir;
  dir.Write("temp.txt", "old\r\n");
  OutputFile out;
  ASSERT_FALSE(out.OpenOutputFile(dir.path()).failed());
  std::string expected;
  for (int i = 0; i < 50000; ++i) {  // many buffer flushes
    const Record r = LineRecord{double(i), 0.5, -1, 2};
    out.AppendRecords({&r, 1});
    expected += std::to_string(i) + " 0.5 -1 2\r\n";
    if (i == 40000) {
      EXPECT_EQ(ReadAll(dir.path() / "temp.txt"), "old\r\n");
    }
  }
  ASSERT_FALSE(out.CloseOutputFile().failed());
  EXPECT_EQ(ReadAll(dir.path() / "temp.txt"), expected);
}

// The writer copies a field's text when the field's value comes again. Records
// drawn from a few values, in an order that repeats them at every distance,
// must still read as their own texts: 0 and -0, an angle that writes as 0 but
// as 360 in a number field, texts of 24 characters (kept) and 25 (not kept).
TEST(OutputFileTest, RepeatedValuesWriteTheSameTextsAsFreshOnes) {
  const double pool[] = {20, -80, 0.0, -0.0, 359.99999999999994, 0.1 + 0.2, -1234.5678,
                         1e23, 1e24, 1e300, 10.039225265628};
  std::uint32_t state = 12345;
  auto pick = [&] {
    state = state * 1103515245u + 12345u;
    return pool[(state >> 16) % std::size(pool)];
  };
  std::vector<Record> records;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    if ((i & 3) == 3) records.push_back(LineRecord{pick(), pick(), pick(), pick()});
    else records.push_back(ArcRecord{pick(), pick(), pick(), pick(), pick()});
    expected += RecordText(records.back()) + "\r\n";
  }
  ASSERT_NE(expected.find("ci 360 "), std::string::npos);  // the pool reaches the cases above
  test::TempDir dir;
  OutputFile out;
  ASSERT_FALSE(out.OpenOutputFile(dir.path()).failed());
  for (std::size_t i = 0; i < records.size(); i += 3)  // groups of three
    out.AppendRecords(std::span(records).subspan(i, std::min<std::size_t>(3, records.size() - i)));
  ASSERT_FALSE(out.CloseOutputFile().failed());
  EXPECT_EQ(ReadAll(dir.path() / "temp.txt"), expected);
}

std::string WrittenThroughOutputFile(std::span<const Record> records) {
  test::TempDir dir;
  OutputFile out;
  EXPECT_FALSE(out.OpenOutputFile(dir.path()).failed());
  for (std::size_t i = 0; i < records.size(); i += 4)  // the wave's groups of up to four
    out.AppendRecords(records.subspan(i, std::min<std::size_t>(4, records.size() - i)));
  EXPECT_FALSE(out.CloseOutputFile().failed());
  return ReadAll(dir.path() / "temp.txt");
}

std::string FreshTexts(std::span<const Record> records) {
  std::string expected;
  for (const Record& r : records) expected += RecordText(r) + "\r\n";
  return expected;
}

// What follows the x coordinates is copied when it repeats: records of a kind
// that agree in all but x, then differ in one other field each (an end angle
// as in a wave's first and last pass), 0 and -0 (the same text), texts of the
// longest kept size, and texts too long to keep. Each must read as its own.
TEST(OutputFileTest, ReadyTextsAfterTheXCoordinatesAreThoseOfFreshRecords) {
  const double tails[][4] = {
      {-20, 20, 349.96077, 190.03922},     {-80, 20, 169.96077, 10.03922},
      {-20, 20, 349.96077, 10.03922},      {-20, 20, 169.96077, 190.03922},
      {-20, 21, 349.96077, 190.03922},     {-21, 20, 349.96077, 190.03922},
      {0.0, 20, 0.0, 180},                 {-0.0, 20, -0.0, 180},
      {-123456789012.345, -98765432109.876, 359.99999999999994, 123.456789012345},
      {1e20, -1e20, 1e21, 2e21},           {-20, 1e20, 349.96077, 190.03922},
  };
  std::vector<Record> records;
  std::uint32_t state = 7;
  for (int i = 0; i < 4000; ++i) {
    state = state * 1103515245u + 12345u;
    const double* t = tails[(state >> 16) % std::size(tails)];
    const double x = 30.0 * i + 0.6938 * (i % 3);
    const double* u = tails[(state >> 8) % std::size(tails)];
    if (i % 2 == 0) records.push_back(ArcRecord{x, t[0], t[1], t[2], t[3]});
    else records.push_back(LineRecord{x, t[(i / 2) % 4], -x, u[(i / 3) % 4]});
  }
  EXPECT_EQ(WrittenThroughOutputFile(records), FreshTexts(records));
}

// Whole waves, the x axis (where only x changes) and other directions (where
// it all changes, and a ready text never fits): the writer's bytes are those
// of each record written on its own.
TEST(OutputFileTest, WavesInEveryDirectionWriteTheTextsOfTheirRecords) {
  const HostPoints directions[] = {
      {{0, 0}, {3000, 0}},     {{0, 0}, {-3000, 0}},    {{0, 0}, {0, 3000}},
      {{0, 0}, {0, -3000}},    {{5, 7}, {2126, 2128}},  {{-1e5, 3}, {-97000, -1.5}},
      {{0.1, -0.0}, {2900.1, 0.0}},
  };
  // overlapping turns, separate ones, and a fractional width, whose x
  // coordinates along the axis bring back fraction bits at other shifts
  const double fields[][2] = {{20, 30}, {10, 30}, {10, 20.25}};
  for (const auto& [radius, width] : fields)
    for (const HostPoints& points : directions) {
      const WavePlan plan = PlanWave({100, radius, width, false}, points);
      ASSERT_TRUE(plan.wave) << TextOf(plan.refusal);
      test::CollectingSink sink;
      EmitWave(*plan.wave, sink);
      ASSERT_GT(sink.records.size(), 150u);
      EXPECT_EQ(WrittenThroughOutputFile(sink.records), FreshTexts(sink.records))
          << points.direction.x << ", " << points.direction.y << ", radius " << radius << ", width " << width;
    }
}

// The process held to one CPU of those it had, for the test's length.
class OneCpu {
public:
  OneCpu() {
#ifdef _WIN32
    DWORD_PTR system = 0;
    held_ = GetProcessAffinityMask(GetCurrentProcess(), &saved_, &system) &&
            SetProcessAffinityMask(GetCurrentProcess(), saved_ & (~saved_ + 1));
#else
    CPU_ZERO(&saved_);
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    held_ = sched_setaffinity(0, sizeof one, &one) == 0;
#endif
  }
  ~OneCpu() {
    if (!held_) return;
#ifdef _WIN32
    SetProcessAffinityMask(GetCurrentProcess(), saved_);
#else
    sched_setaffinity(0, sizeof saved_, &saved_);
#endif
  }
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;
  bool held() const { return held_; }

private:
  bool held_ = false;
#ifdef _WIN32
  DWORD_PTR saved_ = 0;
#else
  cpu_set_t saved_;
#endif
};

// A long wave starts the writing thread only where the process may use more
// than one CPU; on one the caller writes, with the same bytes.
TEST(OutputFileTest, OnOneCpuNoSecondThreadStarts) {
  const WavePlan plan = PlanWave({100, 20, 30, false}, {{0, 0}, {90040, 0}});
  ASSERT_TRUE(plan.wave);
  test::CollectingSink sink;
  EmitWave(*plan.wave, sink);
  const auto writes = [&](bool expectBehind) {
    test::TempDir dir;
    OutputFile out;
    ASSERT_FALSE(out.OpenOutputFile(dir.path()).failed());
    out.AppendRecords(sink.records);
    EXPECT_EQ(out.WritingBehind(), expectBehind);
    ASSERT_FALSE(out.CloseOutputFile().failed());
    EXPECT_EQ(ReadAll(dir.path() / "temp.txt"), FreshTexts(sink.records));
  };
  {
    const OneCpu one;
    if (!one.held()) GTEST_SKIP() << "the affinity cannot be set here";
    EXPECT_FALSE(os::SeveralCpus());
    writes(false);
  }
  if (os::SeveralCpus()) writes(true);
}

TEST(OutputFileTest, TargetFolderFailsAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "temp.txt");
  OutputFile out;
  ASSERT_FALSE(out.OpenOutputFile(dir.path()).failed());
  const Record r = LineRecord{1, 2, 3, 4};
  out.AppendRecords({&r, 1});
  EXPECT_TRUE(out.CloseOutputFile().failed());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "temp.txt"));
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"temp.txt"});
}

TEST(OutputFileTest, MissingFolderFails) {
  test::TempDir dir;
  OutputFile out;
  const os::FileError opened = out.OpenOutputFile(dir.path() / "absent");
  EXPECT_TRUE(opened.failed());
  EXPECT_EQ(out.CloseOutputFile(), opened);
}

}  // namespace
}  // namespace quevra
