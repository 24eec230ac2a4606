/*
 * Wraps POSIX descriptor calls so that reads carry on past EINTR and short counts, writes go
 * through WriteAllToFd, and UTF-16 paths are turned into UTF-8 before opening or stat. ReadExactly
 * is built on ReadUpTo, and FdCloser closes whatever descriptor release has not cleared.
 */
#include "audio/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fd/fd_write.h"
#include "platform/fd/regular_file.h"
#include "platform/text.h"

namespace qav {

int64_t ReadUpTo(int fd, void* buffer, size_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A zero return is the end of the file: the bytes gathered so far are returned, possibly fewer
    // than count.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool ReadExactly(int fd, void* buffer, size_t count) {
  return ReadUpTo(fd, buffer, count) == static_cast<int64_t>(count);
}

bool WriteFully(int fd, const void* data, size_t count) {
  return WriteAllToFd(fd, std::string_view(static_cast<const char*>(data), count));
}

// A negative offset is refused before lseek.
bool SeekTo(int fd, int64_t offset) { return offset >= 0 && ::lseek(fd, offset, SEEK_SET) == offset; }

int64_t CurrentOffset(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

int OpenPath(std::u16string_view path, int flags, unsigned mode) {
  return OpenRegularFile(U8(path), flags, nullptr, static_cast<mode_t>(mode));
}

bool PathExists(std::u16string_view path) {
  struct stat st {};
  const std::string bytes = U8(path);
  return !bytes.empty() && ::stat(bytes.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CommitAndClose(int fd) {
  if (fd < 0) return false;
  // close runs even when fsync fails, so the descriptor is always released.
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  return synced && closed;
}

FdCloser::~FdCloser() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace qav
