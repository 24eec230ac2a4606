#include "platform/fd/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qav {
namespace {

// Opens of these fail for what stands under the name, not for the name: a FIFO nobody reads (for
// a writer), a socket, a device without its driver, a folder opened for writing.
bool NotAFileError(int error) { return error == ENXIO || error == ENODEV || error == EISDIR; }

int Refuse(int error, std::string* problem, const char* words) {
  if (problem) *problem = words;
  errno = error;
  return -1;
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, std::string* problem, mode_t mode) {
  if (path.empty()) return Refuse(ENOENT, problem, std::strerror(ENOENT));
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    return Refuse(error, problem, NotAFileError(error) ? kNotAFile : std::strerror(error));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return Refuse(error, problem, std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Refuse(S_ISDIR(info.st_mode) ? EISDIR : ENXIO, problem, kNotAFile);
  }
  // From here on the descriptor behaves as a plain open's would (F_SETFL changes only the status
  // flags: the caller's O_APPEND stays, the access mode and creation flags are not touched).
  if ((flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    return Refuse(error, problem, std::strerror(error));
  }
  return fd;
}

std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes, std::string* problem,
                                           int openFlags) {
  const int fd = OpenRegularFile(path, O_RDONLY | openFlags, problem);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  std::optional<std::string> result;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (problem) *problem = std::strerror(errno);
      break;
    }
    if (n == 0) {
      result = std::move(bytes);
      break;
    }
    // Checked while reading too: the file may grow under the reader.
    if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
      if (problem) *problem = "it is larger than " + std::to_string(maxBytes) + " bytes";
      break;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return result;
}

}  // namespace qav
