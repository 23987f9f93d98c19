// The runtime parts that quevra.exe and quevra-run.exe carry instead of the
// libraries' (win32/: the throw functions and operator new, which answer and
// end), built and linked as the executables are: without exceptions. No
// GoogleTest: it would link the exception runtime these do without. Each case
// runs in a child process of this program (its name as the argument), whose
// answer, printed by the AnswerAndEnd below, and status are checked. Exits 1
// on a failure, printing each.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "win32/runtime_failure.h"

namespace quevra::win32 {

// As the executables' answers do: the text, and the end with a status of its own.
void AnswerAndEnd(const char* what) noexcept {
  std::fputs(what != nullptr ? what : "<out of memory>", stdout);
  std::fflush(stdout);
  std::_Exit(77);
}

}  // namespace quevra::win32

namespace {

constexpr int kAnswered = 77;
constexpr const char* kOutOfMemory = "<out of memory>";

// No allocator has that much: half the address space, more than a 32-bit
// process may use (2 GiB), and still within what a string may ask for.
volatile std::size_t huge = static_cast<std::size_t>(-1) / 2 - 64;
void* volatile escaped;  // where an allocation goes, so that it cannot be left out

struct Case {
  const char* name;
  void (*call)();
  const char* answer;  // the text AnswerAndEnd gets
};

const Case kCases[] = {
    // through the standard library's inline code, as the executables reach them
    {"vector::at", [] { (void)std::vector<int>(3).at(5); },
     "vector::_M_range_check: __n (which is 5) >= this->size() (which is 3)"},
    {"string::substr", [] { (void)std::string("abc").substr(9); },
     "basic_string::substr: __pos (which is 9) > this->size() (which is 3)"},
    {"string::reserve beyond max_size", [] { std::string s; s.reserve(s.max_size() + 1); },
     "basic_string::_M_create"},
    {"vector beyond max_size", [] { std::vector<int> v(static_cast<std::size_t>(-1) / 2); },
     "cannot create std::vector larger than max_size()"},
    {"allocator beyond its size", [] { (void)std::allocator<double>().allocate(static_cast<std::size_t>(-1) / 2); },
     kOutOfMemory},
    {"an empty std::function", [] { std::function<void()>()(); }, "bad_function_call"},
    // operator new, as every container and make_unique reach it
    {"new of more than there is", [] { escaped = ::operator new(huge); }, kOutOfMemory},
    {"new[] of more than there is", [] { escaped = ::operator new[](huge); }, kOutOfMemory},
    {"a string of more than there is", [] { std::string s(huge, 'x'); }, kOutOfMemory},
    // every throw function, for the ones no inline code here reaches
    {"logic_error", [] { std::__throw_logic_error("l"); }, "l"},
    {"domain_error", [] { std::__throw_domain_error("d"); }, "d"},
    {"invalid_argument", [] { std::__throw_invalid_argument("i"); }, "i"},
    {"length_error", [] { std::__throw_length_error("n"); }, "n"},
    {"out_of_range", [] { std::__throw_out_of_range("o"); }, "o"},
    {"runtime_error", [] { std::__throw_runtime_error("r"); }, "r"},
    {"range_error", [] { std::__throw_range_error("g"); }, "g"},
    {"overflow_error", [] { std::__throw_overflow_error("v"); }, "v"},
    {"underflow_error", [] { std::__throw_underflow_error("u"); }, "u"},
    {"bad_alloc", [] { std::__throw_bad_alloc(); }, kOutOfMemory},
    {"bad_array_new_length", [] { std::__throw_bad_array_new_length(); }, kOutOfMemory},
    {"bad_cast", [] { std::__throw_bad_cast(); }, "std::bad_cast"},
    {"bad_typeid", [] { std::__throw_bad_typeid(); }, "std::bad_typeid"},
    {"bad_exception", [] { std::__throw_bad_exception(); }, "std::bad_exception"},
    {"formatted %s and %%", [] { std::__throw_out_of_range_fmt("%s at %zu%%", "here", std::size_t{0}); },
     "here at 0%"},
    {"formatted, cut at the buffer", [] { std::__throw_out_of_range_fmt("%s!", std::string(2000, 'q').c_str()); },
     nullptr},  // checked below: 1023 characters, no '!'
};

int failures = 0;

void Fail(const char* what, const std::string& detail) {
  std::printf("FAILED: %s: %s\n", what, detail.c_str());
  ++failures;
}

struct Child {
  DWORD status;
  std::string output;
};

// This program run with `argument`: its status and standard output.
Child RunChild(const char* argument) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" \"";
  for (const char* c = argument; *c != '\0'; ++c) command += static_cast<wchar_t>(*c);  // ASCII names
  command += L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  CreatePipe(&read, &write, &inherit, 0);
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  Child child{0xffffffff, ""};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(read);
    CloseHandle(write);
    return child;
  }
  CloseHandle(write);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) child.output.append(buffer, got);
  CloseHandle(read);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &child.status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return child;
}

void CheckAnswers() {
  for (const Case& c : kCases) {
    const Child child = RunChild(c.name);
    if (child.status != kAnswered) {
      Fail(c.name, "status " + std::to_string(child.status) + ", output \"" + child.output + "\"");
    } else if (c.answer != nullptr && child.output != c.answer) {
      Fail(c.name, "answered \"" + child.output + "\"");
    } else if (c.answer == nullptr && (child.output.size() != 1023 || child.output.find('!') != std::string::npos)) {
      Fail(c.name, "answered " + std::to_string(child.output.size()) + " characters");
    }
  }
}

// The nothrow forms give nullptr where the others answer, and every form
// gives usable memory where there is some, of zero bytes too.
void CheckAllocations() {
  if (::operator new(huge, std::nothrow) != nullptr) Fail("nothrow new", "gave memory it cannot have");
  if (::operator new[](huge, std::nothrow) != nullptr) Fail("nothrow new[]", "gave memory it cannot have");
  void* blocks[] = {::operator new(0), ::operator new(100), ::operator new[](0), ::operator new(64, std::nothrow),
                    ::operator new[](64, std::nothrow)};
  for (void* block : blocks)
    if (block == nullptr) Fail("new", "no memory for a small block");
  if (blocks[0] == blocks[2]) Fail("new of zero bytes", "the same block twice");
  std::memset(blocks[1], 0x5a, 100);
  ::operator delete(blocks[0]);
  ::operator delete(blocks[1]);
  ::operator delete[](blocks[2]);
  ::operator delete(blocks[3]);
  ::operator delete[](blocks[4]);
  std::vector<std::string> grown;
  for (int i = 0; i < 1000; ++i) grown.push_back(std::string(static_cast<std::size_t>(i), 'a'));
  if (grown[999].size() != 999) Fail("a growing vector of strings", "lost its contents");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    for (const Case& c : kCases)
      if (std::strcmp(argv[1], c.name) == 0) {
        c.call();
        std::puts("returned");
        return 0;
      }
    std::printf("no case %s\n", argv[1]);
    return 2;
  }
  CheckAnswers();
  CheckAllocations();
  std::printf("lean runtime: %s\n", failures == 0 ? "all passed" : "FAILURES");
  return failures == 0 ? 0 : 1;
}
