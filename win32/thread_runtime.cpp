// The few POSIX thread functions that libstdc++'s exception runtime (the
// emergency pool's lock) and libgcc's emulated thread-local storage (which
// holds each thread's caught exceptions) call, over Win32 primitives, for the
// Windows executables. This toolchain's libraries are built against
// winpthread, and with them the whole of it would be linked (26 KB) for these
// eight functions. The semantics are those winpthread gives its callers:
//  - a mutex is one word: the static initializer (-1) and pthread_mutex_init
//    (0) both mean unlocked; it is a slim reader/writer lock (SRWLOCK_INIT is
//    0), taken exclusively; not recursive, which neither caller needs;
//  - pthread_once runs its function exactly once, later callers wait for it;
//  - a key is a TLS slot. Its destructor is not run at thread exit, as in the
//    compiler's own Win32 thread model: a thread that ends leaves its
//    emulated thread-locals (a few dozen bytes) to the process.

#include <errno.h>
#include <pthread.h>
#include <windows.h>

namespace {

constexpr intptr_t kStaticInitializer = -1;

SRWLOCK* Lock(pthread_mutex_t* mutex) {
  // A statically initialized mutex becomes an unlocked SRW lock on first use;
  // only the thread that finds -1 there changes it.
  InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(mutex), nullptr,
                                    reinterpret_cast<void*>(kStaticInitializer));
  return reinterpret_cast<SRWLOCK*>(mutex);
}

enum : LONG { kOnceNotRun = 0, kOnceRunning = 1, kOnceDone = 2 };

}  // namespace

extern "C" {

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t*) {
  *mutex = 0;
  return 0;
}

int pthread_mutex_destroy(pthread_mutex_t*) { return 0; }

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  AcquireSRWLockExclusive(Lock(mutex));
  return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  ReleaseSRWLockExclusive(Lock(mutex));
  return 0;
}

int pthread_once(pthread_once_t* once, void (*function)(void)) {
  auto* state = reinterpret_cast<volatile LONG*>(once);
  if (InterlockedCompareExchange(state, kOnceRunning, kOnceNotRun) == kOnceNotRun) {
    function();
    InterlockedExchange(state, kOnceDone);
  } else {
    while (InterlockedCompareExchange(state, kOnceDone, kOnceDone) != kOnceDone) SwitchToThread();
  }
  return 0;
}

int pthread_key_create(pthread_key_t* key, void (*)(void*)) {
  const DWORD slot = TlsAlloc();
  if (slot == TLS_OUT_OF_INDEXES) return EAGAIN;
  *key = slot;
  return 0;
}

void* pthread_getspecific(pthread_key_t key) {
  // TlsGetValue clears the thread's last error on success; callers of the
  // system in between must not lose theirs.
  const DWORD error = GetLastError();
  void* const value = TlsGetValue(key);
  SetLastError(error);
  return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
  return TlsSetValue(key, const_cast<void*>(value)) ? 0 : EINVAL;
}

}  // extern "C"
