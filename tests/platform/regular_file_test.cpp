// Opening a file by a name someone else controls: whatever stands under the name that is not a
// regular file (a FIFO with or without a writer, a socket, a device, a folder, a link to one of
// them) is refused at once with "it is not a file", for reading, writing and creating alike, and
// left as it was; a regular file, also behind a link, opens as a plain open would.
#include "platform/fd/regular_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace {

using qav::test::ReadFileBytes;
using qav::test::TempDir;
using qav::test::Watchdog;
using qav::test::WriteFileBytes;

// Binds a Unix socket at the path; the descriptor, -1 on failure.
int BoundSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

mode_t KindOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

TEST(OpenRegularFile, RefusesAtOnceWhatIsNotAFileAndLeavesItAsItWas) {
  TempDir dir;
  const std::string fifo = dir.File("QAV.ini"), heldFifo = dir.File("held.ini"), socketPath = dir.File("sock.ini");
  const std::string folder = dir.File("folder.ini"), linkToFifo = dir.File("link.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(heldFifo.c_str(), 0600), 0);
  // A FIFO with a writer and a reader present: a plain open would not wait, but its first read
  // would, for as long as the writer lives.
  const int heldReader = ::open(heldFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int heldWriter = ::open(heldFifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(heldWriter, 0);
  const int socket = BoundSocket(socketPath);
  ASSERT_GE(socket, 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);

  const struct Case {
    const char* name;
    std::string path;
    int error;
  } cases[] = {
      {"FIFO", fifo, ENXIO},           {"FIFO with a writer", heldFifo, ENXIO}, {"socket", socketPath, ENXIO},
      {"character device", "/dev/null", ENXIO}, {"folder", folder, EISDIR},        {"link to a FIFO", linkToFifo, ENXIO},
  };
  const int flagSets[] = {O_RDONLY, O_WRONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR | O_CREAT | O_APPEND};
  for (const Case& c : cases) {
    const mode_t kind = KindOf(c.path);
    for (const int flags : flagSets) {
      SCOPED_TRACE(std::string(c.name) + ", flags " + std::to_string(flags));
      const Watchdog bound(std::string("opening a ") + c.name, 10000);
      std::string problem;
      errno = 0;
      const int fd = qav::OpenRegularFile(c.path, flags, &problem);
      const int error = errno;
      EXPECT_EQ(fd, -1);
      if (fd >= 0) ::close(fd);
      EXPECT_EQ(problem, qav::kNotAFile);
      // A folder opened for writing fails in the open itself, which says EISDIR too.
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(KindOf(c.path), kind) << "left as it was";
    }
    const Watchdog bound(std::string("reading a ") + c.name, 10000);
    std::string problem;
    EXPECT_FALSE(qav::ReadRegularFile(c.path, 4096, &problem).has_value());
    EXPECT_EQ(problem, qav::kNotAFile);
  }
  ::close(heldWriter);
  ::close(heldReader);
  ::close(socket);
}

TEST(OpenRegularFile, OpensAFileAsAPlainOpenWouldAlsoBehindALink) {
  TempDir dir;
  const std::string file = dir.File("greeting.wav"), link = dir.File("link.wav");
  ASSERT_TRUE(WriteFileBytes(file, "RIFF"));
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

  for (const std::string& path : {file, link}) {
    SCOPED_TRACE(path);
    const int fd = qav::OpenRegularFile(path, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const int status = ::fcntl(fd, F_GETFL);
    EXPECT_EQ(status & O_NONBLOCK, 0) << "blocks as usual";
    EXPECT_NE(status & O_APPEND, 0) << "the caller's flags stay";
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::write(fd, "+", 1), 1);
    ::close(fd);
  }
  EXPECT_EQ(ReadFileBytes(file), "RIFF++");
  EXPECT_EQ(KindOf(link), static_cast<mode_t>(S_IFLNK)) << "written through the link";

  // A link refused by the caller's O_NOFOLLOW stays refused.
  EXPECT_EQ(qav::OpenRegularFile(link, O_RDONLY | O_NOFOLLOW), -1);

  // A new file is made with the mode asked (within the umask); a missing one says so.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const int made = qav::OpenRegularFile(dir.File("new.ini"), O_WRONLY | O_CREAT | O_EXCL, nullptr, 0640);
  ASSERT_GE(made, 0);
  ::close(made);
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("new.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640 & ~mask);
  std::string problem;
  errno = 0;
  EXPECT_EQ(qav::OpenRegularFile(dir.File("missing.ini"), O_RDONLY, &problem), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(problem, std::strerror(ENOENT));
  EXPECT_EQ(qav::OpenRegularFile("", O_RDONLY, &problem), -1);
}

TEST(ReadRegularFile, ReadsTheWholeFileUpToItsBound) {
  TempDir dir;
  const std::string bytes(200000, 'q');  // more than one read
  ASSERT_TRUE(WriteFileBytes(dir.File("note.txt"), bytes));
  EXPECT_EQ(qav::ReadRegularFile(dir.File("note.txt"), bytes.size()), bytes);
  EXPECT_EQ(qav::ReadRegularFile(dir.File("empty.txt"), 10), std::nullopt);
  ASSERT_TRUE(WriteFileBytes(dir.File("empty.txt"), ""));
  EXPECT_EQ(qav::ReadRegularFile(dir.File("empty.txt"), 10), "");
  std::string problem;
  EXPECT_EQ(qav::ReadRegularFile(dir.File("note.txt"), bytes.size() - 1, &problem), std::nullopt);
  EXPECT_EQ(problem, "it is larger than 199999 bytes");
}

}  // namespace
