// The out-of-line members of std::logic_error, std::runtime_error and the
// classes derived from them, for the Windows executables. libstdc++ keeps
// them in two objects that hold the old ABI's copy-on-write string as well,
// and through it std::random_device and a second copy of std::string: about
// 50 KB linked for a message text, since the PE linker keeps every function
// that has unwind data. Here the message is one reference-counted copy of the
// text; the classes, their layout (one pointer), their vtables and their type
// names are the standard ones, so a catch of std::length_error, or of
// std::logic_error, takes what the library's inline code throws.

#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// The text lives after its count: "_M_p" points at the text, as libstdc++'s
// own string does.
struct Shared {
  std::size_t count;
  // the text follows
};

const char* NewText(const char* text, std::size_t length) {
  auto* shared = static_cast<Shared*>(::operator new(sizeof(Shared) + length + 1));
  shared->count = 1;
  char* copy = reinterpret_cast<char*>(shared + 1);
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

Shared* SharedOf(const char* text) {
  return reinterpret_cast<Shared*>(const_cast<char*>(text)) - 1;
}

// nullptr is the empty text (a moved-from message).
const char* Hold(const char* text) {
  if (text != nullptr) __atomic_add_fetch(&SharedOf(text)->count, 1, __ATOMIC_RELAXED);
  return text;
}

void Release(const char* text) {
  if (text != nullptr && __atomic_sub_fetch(&SharedOf(text)->count, 1, __ATOMIC_ACQ_REL) == 0)
    ::operator delete(SharedOf(text));
}

}  // namespace

namespace std {

__cow_string::__cow_string() : _M_p(nullptr) {}
__cow_string::__cow_string(const std::string& text) : _M_p(NewText(text.data(), text.size())) {}
__cow_string::__cow_string(const char* text, size_t length) : _M_p(NewText(text, length)) {}
__cow_string::__cow_string(const __cow_string& other) noexcept : _M_p(Hold(other._M_p)) {}
__cow_string::__cow_string(__cow_string&& other) noexcept : _M_p(other._M_p) { other._M_p = nullptr; }
__cow_string::~__cow_string() { Release(_M_p); }

__cow_string& __cow_string::operator=(const __cow_string& other) noexcept {
  const char* held = Hold(other._M_p);
  Release(_M_p);
  _M_p = held;
  return *this;
}

__cow_string& __cow_string::operator=(__cow_string&& other) noexcept {
  if (this != &other) {
    Release(_M_p);
    _M_p = other._M_p;
    other._M_p = nullptr;
  }
  return *this;
}

logic_error::logic_error(const string& what) : _M_msg(what) {}
logic_error::logic_error(const char* what) : _M_msg(what, std::strlen(what)) {}
logic_error::logic_error(const logic_error& other) noexcept = default;
logic_error::logic_error(logic_error&& other) noexcept = default;
logic_error& logic_error::operator=(const logic_error& other) noexcept = default;
logic_error& logic_error::operator=(logic_error&& other) noexcept = default;
logic_error::~logic_error() noexcept {}
const char* logic_error::what() const noexcept { return _M_msg._M_p != nullptr ? _M_msg._M_p : ""; }

runtime_error::runtime_error(const string& what) : _M_msg(what) {}
runtime_error::runtime_error(const char* what) : _M_msg(what, std::strlen(what)) {}
runtime_error::runtime_error(const runtime_error& other) noexcept = default;
runtime_error::runtime_error(runtime_error&& other) noexcept = default;
runtime_error& runtime_error::operator=(const runtime_error& other) noexcept = default;
runtime_error& runtime_error::operator=(runtime_error&& other) noexcept = default;
runtime_error::~runtime_error() noexcept {}
const char* runtime_error::what() const noexcept { return _M_msg._M_p != nullptr ? _M_msg._M_p : ""; }

#define QUEVRA_DERIVED_ERROR(name, base)                 \
  name::name(const string& what) : base(what) {}         \
  name::name(const char* what) : base(what) {}           \
  name::~name() noexcept {}

QUEVRA_DERIVED_ERROR(domain_error, logic_error)
QUEVRA_DERIVED_ERROR(invalid_argument, logic_error)
QUEVRA_DERIVED_ERROR(length_error, logic_error)
QUEVRA_DERIVED_ERROR(out_of_range, logic_error)
QUEVRA_DERIVED_ERROR(range_error, runtime_error)
QUEVRA_DERIVED_ERROR(overflow_error, runtime_error)
QUEVRA_DERIVED_ERROR(underflow_error, runtime_error)

#undef QUEVRA_DERIVED_ERROR

}  // namespace std
