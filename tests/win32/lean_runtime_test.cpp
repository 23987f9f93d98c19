// The runtime parts that quevra.exe and quevra-run.exe carry instead of the
// libraries' (win32/: the throw functions, the exception classes, the thread
// functions of the exception runtime), linked as the executables link them.
// No GoogleTest: it would link the thread library these replace. Exits 1 on a
// failure, printing each.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

int failures = 0;

void Fail(const char* what, const char* detail) {
  std::printf("FAILED: %s: %s\n", what, detail);
  ++failures;
}

// What a call throws: the exception's dynamic type and its what() text.
struct Thrown {
  std::string type;
  std::string what;
};

Thrown Catch(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return {typeid(e).name(), e.what()};
  } catch (...) {
    return {"something else", ""};
  }
  return {"nothing", ""};
}

struct ThrowCase {
  const char* name;
  std::function<void()> call;
  const std::type_info& type;
  const char* what;  // nullptr: any text
};

void CheckThrows() {
  std::vector<int> three(3);
  const std::string text = "abc";
  volatile std::size_t huge = static_cast<std::size_t>(-1) / 2;
  const ThrowCase cases[] = {
      // through the standard library's inline code, as the executables reach them
      {"vector::at", [&] { (void)three.at(5); }, typeid(std::out_of_range),
       "vector::_M_range_check: __n (which is 5) >= this->size() (which is 3)"},
      {"string::substr", [&] { (void)text.substr(9); }, typeid(std::out_of_range),
       "basic_string::substr: __pos (which is 9) > this->size() (which is 3)"},
      {"string::reserve beyond max_size", [] { std::string s; s.reserve(s.max_size() + 1); }, typeid(std::length_error),
       "basic_string::_M_create"},
      {"vector beyond max_size", [&] { std::vector<int> v(huge); }, typeid(std::length_error),
       "cannot create std::vector larger than max_size()"},
      {"allocator beyond its size", [&] { (void)std::allocator<double>().allocate(huge); },
       typeid(std::bad_array_new_length), nullptr},
      // every throw function, for the ones no inline code here reaches
      {"logic_error", [] { std::__throw_logic_error("l"); }, typeid(std::logic_error), "l"},
      {"domain_error", [] { std::__throw_domain_error("d"); }, typeid(std::domain_error), "d"},
      {"invalid_argument", [] { std::__throw_invalid_argument("i"); }, typeid(std::invalid_argument), "i"},
      {"out_of_range", [] { std::__throw_out_of_range("o"); }, typeid(std::out_of_range), "o"},
      {"runtime_error", [] { std::__throw_runtime_error("r"); }, typeid(std::runtime_error), "r"},
      {"range_error", [] { std::__throw_range_error("g"); }, typeid(std::range_error), "g"},
      {"overflow_error", [] { std::__throw_overflow_error("v"); }, typeid(std::overflow_error), "v"},
      {"underflow_error", [] { std::__throw_underflow_error("u"); }, typeid(std::underflow_error), "u"},
      {"bad_alloc", [] { std::__throw_bad_alloc(); }, typeid(std::bad_alloc), nullptr},
      {"bad_cast", [] { std::__throw_bad_cast(); }, typeid(std::bad_cast), nullptr},
      {"bad_typeid", [] { std::__throw_bad_typeid(); }, typeid(std::bad_typeid), nullptr},
      {"bad_exception", [] { std::__throw_bad_exception(); }, typeid(std::bad_exception), nullptr},
      {"formatted %s and %%", [] { std::__throw_out_of_range_fmt("%s at %zu%%", "here", std::size_t{0}); },
       typeid(std::out_of_range), "here at 0%"},
      // the classes' own constructors, with a std::string and an empty text
      {"length_error(string)", [] { throw std::length_error(std::string(300, 'x')); }, typeid(std::length_error),
       nullptr},
      {"runtime_error(\"\")", [] { throw std::runtime_error(""); }, typeid(std::runtime_error), ""},
  };
  for (const ThrowCase& c : cases) {
    const Thrown got = Catch(c.call);
    if (got.type != c.type.name()) Fail(c.name, ("threw " + got.type + ", not " + c.type.name()).c_str());
    else if (c.what != nullptr && got.what != c.what) Fail(c.name, ("what() is \"" + got.what + "\"").c_str());
  }
  // A base class catches them, as a caller of the library expects.
  try {
    (void)three.at(7);
    Fail("catch as logic_error", "nothing thrown");
  } catch (const std::logic_error& e) {
    if (std::strstr(e.what(), "which is 7") == nullptr) Fail("catch as logic_error", e.what());
  }
}

// Copies share the text and outlive the original; assignment and moves keep
// each object's own text; exception_ptr keeps a thrown one alive.
void CheckMessageCopies() {
  std::string long_text(1000, 'q');
  std::logic_error* first = new std::length_error(long_text);
  std::logic_error copy = *first;
  delete first;
  if (copy.what() != long_text) Fail("copy outlives its original", copy.what());
  std::runtime_error a("a"), b("b");
  a = b;
  b = std::runtime_error("c");
  if (std::strcmp(a.what(), "b") != 0 || std::strcmp(b.what(), "c") != 0) Fail("assignment", a.what());
  std::runtime_error moved(std::move(a));
  if (std::strcmp(moved.what(), "b") != 0) Fail("move", moved.what());
  a = moved;  // a moved-from one may be assigned to
  if (std::strcmp(a.what(), "b") != 0) Fail("assignment after a move", a.what());
  std::exception_ptr kept;
  try {
    std::__throw_out_of_range_fmt("kept %zu", std::size_t{42});
  } catch (...) {
    kept = std::current_exception();
  }
  const Thrown again = Catch([&] { std::rethrow_exception(kept); });
  if (again.what != "kept 42") Fail("exception_ptr", again.what.c_str());
}

// Threads that throw and catch at once: each has its own caught exceptions
// (the runtime's thread-local state, through the key and lock functions) and
// its own thread_local variables.
thread_local int ownCounter = 0;

constexpr int kThreads = 8;
constexpr int kRounds = 2000;
std::atomic<int> threadFailures{0};

DWORD WINAPI Worker(void* parameter) {
  const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(parameter));
  for (int round = 0; round < kRounds; ++round) {
    ++ownCounter;
    try {
      try {
        throw std::runtime_error(std::to_string(id));
      } catch (const std::runtime_error&) {
        if (std::uncaught_exceptions() != 0) ++threadFailures;
        throw;  // rethrown from this thread's own list of caught exceptions
      }
    } catch (const std::exception& e) {
      if (std::to_string(id) != e.what()) ++threadFailures;
    }
    if (std::current_exception() != nullptr) ++threadFailures;
  }
  if (ownCounter != kRounds) ++threadFailures;
  return 0;
}

void CheckThreads() {
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; ++i)
    threads[i] = CreateThread(nullptr, 0, Worker, reinterpret_cast<void*>(static_cast<std::intptr_t>(i)), 0, nullptr);
  WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  for (HANDLE t : threads) CloseHandle(t);
  if (threadFailures != 0) Fail("threads", (std::to_string(threadFailures.load()) + " wrong answers").c_str());
  if (ownCounter != 0) Fail("thread_local", "the main thread's copy changed");
  // GetLastError survives the runtime's own TLS reads on the way.
  SetLastError(ERROR_FILE_NOT_FOUND);
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  if (GetLastError() != ERROR_FILE_NOT_FOUND) Fail("last error", "changed by a throw and a catch");
}

}  // namespace

int main() {
  CheckThrows();
  CheckMessageCopies();
  CheckThreads();
  std::printf("lean runtime: %s\n", failures == 0 ? "all passed" : "FAILURES");
  return failures == 0 ? 0 : 1;
}
