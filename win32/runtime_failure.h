#pragma once
// What quevra.exe and quevra-run.exe do where the standard library would
// throw: they are built without exceptions, so the throw functions and
// operator new (win32/throw_functions.cpp, win32/operator_new.cpp) answer the
// user and end the process instead. Each executable defines the answer: a
// message and its status. The process ends without unwinding: a temp.txt
// being written is the system's to remove (marked for deletion until it is
// named), the one before stays.

namespace quevra::win32 {

// `what`: the library's text for a fault of the program, or nullptr when
// memory ran out. Callable from any thread; it allocates nothing.
[[noreturn]] void AnswerAndEnd(const char* what) noexcept;

}  // namespace quevra::win32
