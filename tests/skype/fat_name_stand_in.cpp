#include "tests/skype/fat_name_stand_in.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// The folder, set before the program's threads start and cleared after they end.
char g_root[4096];
std::atomic<bool> g_active{false};
std::atomic<int> g_refused{0};

bool RefusedByFat(const char* path) {
  if (!g_active.load() || path == nullptr) return false;
  const size_t rootLength = std::strlen(g_root);
  if (std::strncmp(path, g_root, rootLength) != 0 || path[rootLength] != '/') return false;
  const char* name = std::strrchr(path, '/') + 1;
  for (const char* c = name; *c != '\0'; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (u < 0x20 || std::strchr("\"*:<>?\\|", u) != nullptr) {
      ++g_refused;
      return true;
    }
  }
  return false;
}

// The next definition of open: a sanitizer's wrapper when the program has one (it lives in this
// executable, so the dynamic search would pass it by), else the C library's. Kept in a plain
// pointer, not a function's static: a sanitizer may call these functions while it starts, before
// its own wrappers (of a static's guard among them) can run.
using OpenFunction = int (*)(const char*, int, ...);
std::atomic<OpenFunction> g_nextOpen{nullptr};

}  // namespace

extern "C" {

int __interceptor_open(const char*, int, ...) __attribute__((weak));

// open goes on through the sanitizer's wrapper, which keeps its account of the descriptors; the
// others go straight to the system, so nothing of theirs runs before a sanitizer is ready.
int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if ((flags & O_CREAT) != 0 && RefusedByFat(path)) {
    errno = EINVAL;
    return -1;
  }
  OpenFunction next = g_nextOpen.load();
  if (next == nullptr) {
    next = __interceptor_open != nullptr ? __interceptor_open
                                         : reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    g_nextOpen.store(next);
  }
  return next(path, flags, mode);
}

int mkdir(const char* path, mode_t mode) noexcept {
  if (RefusedByFat(path)) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_mkdirat, AT_FDCWD, path, mode));
}

int rename(const char* from, const char* to) noexcept {
  if (RefusedByFat(to)) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0u));
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept {
  if (RefusedByFat(to)) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

}  // extern "C"

namespace qav::test {

FatNamesRefusedUnder::FatNamesRefusedUnder(const std::string& folder) {
  std::strncpy(g_root, folder.c_str(), sizeof g_root - 1);
  g_active = true;
}

FatNamesRefusedUnder::~FatNamesRefusedUnder() { g_active = false; }

int FatNamesRefused() { return g_refused.load(); }

}  // namespace qav::test
