#pragma once
// A private folder for a fuzz target's file round trips, made once per process
// and removed at its exit.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace quevra::fuzz {

inline const std::filesystem::path& FuzzFolder(const char* stem = "quevra-fuzz") {
  static const std::filesystem::path folder = [stem] {
    // TMPDIR on a tmpfs keeps the round trips off the disk.
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(FuzzFolder(), ec);
    });
    return std::filesystem::path(name);
  }();
  return folder;
}

}  // namespace quevra::fuzz
