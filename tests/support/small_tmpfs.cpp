/*
 * Gives tests a file system with little room. RunOnSmallTmpfs runs a function in a child process
 * with a size-limited tmpfs in a mount namespace of its own. SmallDisk mounts a tmpfs on a folder,
 * or, when it cannot, caps file sizes for the whole process until it is destroyed. FillDiskLeaving
 * and NoiseBytes make data for such disks.
 */
#include "tests/support/small_tmpfs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

namespace qav::test {

namespace {
// The child's exit status for a failed namespace or mount step. The parent reports it as no
// result, as it would a body that returns 77.
constexpr int kCannotMount = 77;

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// A mount namespace of the child's own: root gets one at once; another user gets one inside a user
// namespace of its own, where it is root over its own files, where the machine allows that.
bool EnterOwnMountNamespace() {
  if (unshare(CLONE_NEWNS) == 0) return true;
  // Read before the user namespace is made, while they are still the caller's ids, which the maps
  // then make root inside.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  // setgroups must be denied before an unprivileged process may write gid_map.
  return WriteProcFile("/proc/self/setgroups", "deny") &&
         WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}
}  // namespace

const char* const kNeedsSecondFileSystem =
    "needs a second file system: a tmpfs in a mount namespace of its own, which takes root or "
    "unprivileged user namespaces (kernel.unprivileged_userns_clone=1)";

std::string NoiseBytes(size_t count, unsigned seed) {
  std::string noise(count, '\0');
  std::mt19937 random(seed);
  // Each byte is the low eight bits of one generator output, so a seed always gives the same
  // bytes.
  for (char& c : noise) c = static_cast<char>(random());
  return noise;
}

bool FillDiskLeaving(const std::string& path, size_t leave) {
  struct statvfs fs {};
  // Asks about the folder part of path, up to and including its last slash; /mnt/t/fill is checked
  // at /mnt/t/.
  if (::statvfs(path.substr(0, path.find_last_of('/') + 1).c_str(), &fs) != 0) return false;
  const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (free <= leave) return true;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string block(64 * 1024, 'x');
  uint64_t left = free - leave;
  bool ok = true;
  while (ok && left > 0) {
    // Writes at most 64 KiB at a time and counts what each write took, so 190 KiB to fill goes as
    // 64, 64 and 62 KiB.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    const ssize_t written = ::write(fd, block.data(), chunk);
    ok = written > 0;
    if (ok) left -= static_cast<uint64_t>(written);
  }
  return ::close(fd) == 0 && ok;
}

std::optional<int> RunOnSmallTmpfs(const std::string& point, const std::string& size,
                                   const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    // Making the tree private keeps the tmpfs out of the parent's namespace.
    if (!EnterOwnMountNamespace() || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", point.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      _exit(kCannotMount);
    }
    _exit(body());
  }
  int status = 0;
  // Gives -1 for a failed fork or wait, or for a child ended by a signal. Otherwise only the low
  // eight bits of body's result reach the parent.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  if (WEXITSTATUS(status) == kCannotMount) return std::nullopt;
  return WEXITSTATUS(status);
}

SmallDisk::SmallDisk(const std::string& folder, size_t bytes) : folder_(folder) {
  ::mkdir(folder.c_str(), 0700);
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  // Without the mount, RLIMIT_FSIZE caps each file the whole process writes, not the folder's
  // total.
  if (!mounted_) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
}

SmallDisk::~SmallDisk() {
  if (mounted_) {
    ::umount2(folder_.c_str(), MNT_DETACH);
  } else {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
}

}  // namespace qav::test
