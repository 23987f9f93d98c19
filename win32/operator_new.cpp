// operator new for the Windows executables. libstdc++'s throws std::bad_alloc
// and its nothrow form catches it: either links the exception runtime and the
// unwinder, which these executables, built without exceptions, otherwise do
// without. Memory that runs out is answered as the executable answers it
// (win32/runtime_failure.h); the nothrow forms return nullptr. The other
// forms (arrays, delete) are the library's, which call these or free().

#include <cstdlib>
#include <new>

#include "win32/runtime_failure.h"

namespace {

void* Allocate(std::size_t size) noexcept { return std::malloc(size != 0 ? size : 1); }

}  // namespace

void* operator new(std::size_t size) {
  if (void* memory = Allocate(size)) return memory;
  quevra::win32::AnswerAndEnd(nullptr);
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
