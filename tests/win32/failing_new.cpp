// operator new that fails on purpose, in place of win32/operator_new.cpp in
// test builds of the executables: of the allocations of at least
// QUEVRA_FAIL_BYTES bytes (0 if unset), the one QUEVRA_FAIL_AT counts from 0
// fails, and every later one: the throwing forms answer as memory that ran
// out (win32/runtime_failure.h), the nothrow forms give nullptr, as the real
// ones do when there is no memory. Without QUEVRA_FAIL_AT none fails; with
// QUEVRA_COUNT_ALLOCATIONS set, each allocation writes a line "allocation"
// to standard error (at the exit nothing could: the executables have no
// start-up code that would run a static's destructor).

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "win32/runtime_failure.h"

namespace {

// The variable's value, or `otherwise`; read without allocating.
std::size_t Setting(const char* name, std::size_t otherwise) {
  char text[32];
  const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
  if (length == 0 || length >= sizeof text) return otherwise;
  std::size_t value = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) value = value * 10 + static_cast<std::size_t>(*c - '0');
  return value;
}

std::atomic<std::size_t> counted{0};

void* Allocate(std::size_t size) noexcept {
  // Read at each call: an allocation may come before any static is made (and
  // a guarded static would link the exception runtime).
  if (size >= Setting("QUEVRA_FAIL_BYTES", 0) &&
      counted.fetch_add(1) >= Setting("QUEVRA_FAIL_AT", static_cast<std::size_t>(-1)))
    return nullptr;
  if (GetEnvironmentVariableA("QUEVRA_COUNT_ALLOCATIONS", nullptr, 0) != 0) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), "allocation\n", 11, &written, nullptr);
  }
  return std::malloc(size != 0 ? size : 1);
}


}  // namespace

void* operator new(std::size_t size) {
  if (void* memory = Allocate(size)) return memory;
  quevra::win32::AnswerAndEnd(nullptr);
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
