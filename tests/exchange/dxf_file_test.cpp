#include "exchange/dxf_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#endif

#include "os/os_platform.h"
#include "run/run_execute.h"
#include "support/collect.h"
#include "support/temp_dir.h"
#include "wave/emission.h"

namespace quevra {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr std::uint32_t kIsFolder = ERROR_ACCESS_DENIED;
constexpr std::uint32_t kNoFileName = ERROR_INVALID_NAME;
#else
constexpr std::uint32_t kIsFolder = EISDIR;
constexpr std::uint32_t kNoFileName = EISDIR;
#endif

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string EntityText(const Record& r) {
  std::string text(kDxfEntityMax, '\0');
  text.resize(static_cast<std::size_t>(DxfEntityText(r, text.data()) - text.data()));
  return text;
}

// The groups as a record carries them: the digits of temp.txt, an angle a
// hair below 360 as 0, negative zero as 0.
TEST(DxfEntityText, ArcAndLineGroupsCarryTheRecordsDigits) {
  EXPECT_EQ(EntityText(ArcRecord{-10, -80, 20, 359.99999999999994, 10.039225265628}),
            "  0\r\nARC\r\n  8\r\nQUEVRA-WAVE\r\n 10\r\n-10\r\n 20\r\n-80\r\n 40\r\n20\r\n"
            " 50\r\n0\r\n 51\r\n10.039225265628\r\n");
  EXPECT_EQ(EntityText(LineRecord{9.5, -76.25, 0, -0.0}),
            "  0\r\nLINE\r\n  8\r\nQUEVRA-WAVE\r\n 10\r\n9.5\r\n 20\r\n-76.25\r\n 11\r\n0\r\n 21\r\n0\r\n");
  EXPECT_EQ(EntityText(MessageRecord{"m"}), "");
  // The longest numbers fit the bound the buffer is sized by.
  EXPECT_LE(EntityText(ArcRecord{-1.7e308, -1.7e308, 1.7e308, 359.5, 359.5}).size(), kDxfEntityMax);
}

const Record kWave[] = {ArcRecord{1, 2, 3, 4, 5}, LineRecord{1, 2, 3, 4}};

// What a complete file of kWave is: the head, the two entities, the tail.
std::string Written(const fs::path& dir) {
  DxfFile out;
  EXPECT_FALSE(out.Open((dir / "reference.dxf").native()).failed());
  out.AppendRecords(kWave);
  EXPECT_FALSE(out.Close().failed());
  const std::string text = ReadAll(dir / "reference.dxf");
  fs::remove(dir / "reference.dxf");
  return text;
}

TEST(DxfFileTest, WritesHeadEntitiesTailAndReplacesAnOlderFileWhole) {
  test::TempDir dir;
  dir.Write("w.dxf", std::string(100000, 'x'));
  const std::string text = Written(dir.path());
  EXPECT_EQ(text.rfind("  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n", 0), 0u);
  // Millimetres for the readers of either variable: one that knows no
  // $INSUNITS takes inches unless $MEASUREMENT says metric.
  EXPECT_NE(text.find("  9\r\n$INSUNITS\r\n 70\r\n4\r\n"), std::string::npos);
  EXPECT_NE(text.find("  9\r\n$MEASUREMENT\r\n 70\r\n1\r\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("  2\r\nENTITIES\r\n" + EntityText(kWave[0]) + EntityText(kWave[1]) +
                             "  0\r\nENDSEC\r\n  0\r\nEOF\r\n"));
  DxfFile out;
  ASSERT_FALSE(out.Open((dir.path() / "w.dxf").native()).failed());
  out.AppendRecords(kWave);
  ASSERT_FALSE(out.Close().failed());
  EXPECT_EQ(ReadAll(dir.path() / "w.dxf"), text);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"w.dxf"});
}

// The file as (code, value) groups, the code's blanks dropped.
std::vector<std::pair<std::string, std::string>> Groups(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> groups;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t codeEnd = text.find("\r\n", at);
    const std::size_t valueEnd = text.find("\r\n", codeEnd + 2);
    if (codeEnd == std::string::npos || valueEnd == std::string::npos) {
      ADD_FAILURE() << "a group without its value at " << at;
      break;
    }
    std::string code = text.substr(at, codeEnd - at);
    code.erase(0, code.find_first_not_of(' '));
    groups.emplace_back(code, text.substr(codeEnd + 2, valueEnd - codeEnd - 2));
    at = valueEnd + 2;
  }
  return groups;
}

// Every TABLE's count (its group 70) is the number of its entries, and each
// layer gives its flags (70) before its name (2): FreeCAD skips the group
// right after LAYER, and would skip the name.
TEST(DxfFileTest, EveryTableCountsItsEntriesAndLayersGiveFlagsBeforeName) {
  test::TempDir dir;
  const auto groups = Groups(Written(dir.path()));
  std::vector<std::string> tables;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i] != std::pair<std::string, std::string>{"0", "TABLE"}) continue;
    ASSERT_LT(i + 2, groups.size());
    ASSERT_EQ(groups[i + 1].first, "2");
    const std::string type = groups[i + 1].second;
    ASSERT_EQ(groups[i + 2].first, "70") << type;
    tables.push_back(type);
    int entries = 0;
    std::size_t j = i + 3;
    for (; j < groups.size() && groups[j] != std::pair<std::string, std::string>{"0", "ENDTAB"}; ++j) {
      if (groups[j].first != "0") continue;
      EXPECT_EQ(groups[j].second, type) << "an entry of another kind in the table";
      ++entries;
      if (type != "LAYER") continue;
      ASSERT_LT(j + 2, groups.size());
      EXPECT_EQ(groups[j + 1].first, "70") << "layer " << entries;
      EXPECT_EQ(groups[j + 2].first, "2") << "layer " << entries;
    }
    EXPECT_LT(j, groups.size()) << type << ": no ENDTAB";
    EXPECT_EQ(groups[i + 2].second, std::to_string(entries)) << type;
    i = j;
  }
  EXPECT_EQ(tables, (std::vector<std::string>{"LTYPE", "LAYER"}));
}

TEST(DxfFileTest, KeepsTheOldFileUntilCloseAndStreamsWhole) {
  test::TempDir dir;
  dir.Write("w.dxf", "old");
  DxfFile out;
  ASSERT_FALSE(out.Open((dir.path() / "w.dxf").native()).failed());
  std::string entities;
  for (int i = 0; i < 20000; ++i) {  // many buffer flushes
    const Record r = LineRecord{double(i), 0.5, -1, 2};
    out.AppendRecords({&r, 1});
    entities += EntityText(r);
  }
  EXPECT_EQ(ReadAll(dir.path() / "w.dxf"), "old");
  ASSERT_FALSE(out.Close().failed());
  const std::string text = ReadAll(dir.path() / "w.dxf");
  EXPECT_NE(text.find("ENTITIES\r\n" + entities + "  0\r\nENDSEC\r\n"), std::string::npos);
}

// Whole waves, along the axes (where the ready texts after the x coordinates
// are copied) and slanted (where they never fit), with overlapping turns,
// separate ones and a fractional width, long enough for the writing thread:
// the file's entities are those of each record written on its own.
TEST(DxfFileTest, WavesInEveryDirectionWriteTheEntitiesOfTheirRecords) {
  const HostPoints directions[] = {
      {{0, 0}, {30000, 0}}, {{0, 0}, {-30000, 0}},      {{0, 0}, {0, -30000}},
      {{5, 7}, {21260, 21280}}, {{-1e5, 3}, {-70000, -1.5}},
  };
  const double fields[][2] = {{20, 30}, {10, 30}, {10, 20.25}};
  for (const auto& [radius, width] : fields)
    for (const HostPoints& points : directions) {
      const WavePlan plan = PlanWave({100, radius, width, false}, points);
      ASSERT_TRUE(plan.wave) << TextOf(plan.refusal);
      test::CollectingSink sink;
      EmitWave(*plan.wave, sink);
      test::TempDir dir;
      DxfFile out;
      ASSERT_FALSE(out.Open((dir.path() / "w.dxf").native()).failed());
      std::string entities;
      for (std::size_t i = 0; i < sink.records.size(); i += 4) {  // the wave's groups of up to four
        const auto group = std::span(sink.records).subspan(i, std::min<std::size_t>(4, sink.records.size() - i));
        out.AppendRecords(group);
        for (const Record& r : group) entities += EntityText(r);
      }
      ASSERT_GT(entities.size(), std::size_t{1} << 17);
      EXPECT_EQ(out.WritingBehind(), os::SeveralCpus());
      ASSERT_FALSE(out.Close().failed());
      const std::string text = ReadAll(dir.path() / "w.dxf");
      EXPECT_NE(text.find("ENTITIES\r\n" + entities + "  0\r\nENDSEC\r\n"), std::string::npos)
          << points.direction.x << ", " << points.direction.y << ", radius " << radius << ", width " << width;
    }
}

// A fault at each step of the protocol: the target refused at Open, the
// temporary file's folder gone before its name is given, the rename onto a
// folder. Each one keeps what was there and leaves nothing else.
struct StepFault {
  const char* name;
  const char* target;                                // relative to the test folder
  std::function<void(const fs::path&)> before;       // the folder before Open
  std::function<void(const fs::path&)> afterAppend;  // between the records and Close
  std::uint32_t error;                               // what Open or Close returns
  bool atOpen;                                       // the error comes from Open
  std::vector<std::string> left;                     // the folder's entries at the end
};

void Nothing(const fs::path&) {}

TEST(DxfFileTest, AFaultAtEachStepKeepsWhatWasThere) {
  const std::vector<StepFault> faults = {
      {"target is a folder", "w.dxf",
       [](const fs::path& d) { fs::create_directories(d / "w.dxf" / "inside"); }, Nothing, kIsFolder,
       true, {"w.dxf"}},
      {"path names no file", "sub/", [](const fs::path& d) { fs::create_directory(d / "sub"); },
       Nothing, kNoFileName, true, {"sub"}},
      {"rename onto a folder made while writing", "w.dxf", Nothing,
       [](const fs::path& d) { fs::create_directories(d / "w.dxf" / "inside"); }, kIsFolder, false,
       {"w.dxf"}},
#ifndef _WIN32
      {"target is a FIFO", "w.dxf", [](const fs::path& d) { mkfifo((d / "w.dxf").c_str(), 0644); },
       Nothing, ENOTSUP, true, {"w.dxf"}},
      {"target links to a device", "w.dxf",
       [](const fs::path& d) { fs::create_symlink("/dev/null", d / "w.dxf"); }, Nothing, ENOTSUP, true,
       {"w.dxf"}},
      // The unnamed temporary file cannot be given a name in a folder that is gone.
      {"folder removed while writing", "sub/w.dxf",
       [](const fs::path& d) { fs::create_directory(d / "sub"); },
       [](const fs::path& d) { fs::remove(d / "sub"); }, ENOENT, false, {}},
#endif
  };
  for (const StepFault& f : faults) {
    SCOPED_TRACE(f.name);
    test::TempDir dir;
    f.before(dir.path());
    const std::vector<std::string> before = Entries(dir.path());
    DxfFile out;
    const os::FileError opened = out.Open((dir.path() / f.target).native());
    EXPECT_EQ(opened.code, f.atOpen ? f.error : 0u);
    out.AppendRecords(kWave);
    f.afterAppend(dir.path());
    const os::FileError closed = out.Close();
    EXPECT_EQ(closed.code, f.error);
    EXPECT_EQ(Entries(dir.path()), f.left) << "a temporary file was left";
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(dir.path() / "w.dxf")));
    if (f.atOpen) {
      EXPECT_EQ(Entries(dir.path()), before);
    }
#ifndef _WIN32
    struct stat s {};
    if (std::string(f.name) == "target is a FIFO") {
      ASSERT_EQ(lstat((dir.path() / "w.dxf").c_str(), &s), 0);
      EXPECT_TRUE(S_ISFIFO(s.st_mode));
    }
    if (std::string(f.name) == "target links to a device") {
      EXPECT_TRUE(fs::is_symlink(dir.path() / "w.dxf"));
    }
#endif
  }
}

TEST(DxfFileTest, MissingFolderFailsAtOpen) {
  test::TempDir dir;
  DxfFile out;
  const os::FileError opened = out.Open((dir.path() / "absent" / "w.dxf").native());
  EXPECT_TRUE(opened.failed());
  EXPECT_EQ(out.Close(), opened);
  EXPECT_TRUE(Entries(dir.path()).empty());
}

}  // namespace
}  // namespace quevra
