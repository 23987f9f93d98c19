#pragma once
// A fresh folder per test, removed with everything in it afterwards.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace quevra::test {

class TempDir {
public:
  TempDir() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "quevra-";
    name += info ? info->name() : "test";
    for (char& c : name)
      if (c == '/') c = '_';
    // A name no one holds yet, taken by the one mkdir that succeeds: test runs
    // of other builds or checkouts may be at the same test at the same time.
    const std::filesystem::path temp(::testing::TempDir());
    std::filesystem::create_directories(temp);
    do path_ = temp / (name + "-" + std::to_string(counter++));
    while (!std::filesystem::create_directory(path_));
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  void Write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Exists(std::string_view name) const { return std::filesystem::exists(path_ / name); }

private:
  std::filesystem::path path_;
};

}  // namespace quevra::test
