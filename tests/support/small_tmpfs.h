// A medium that fills up, for a test: a test body run in a child process with a mount namespace of
// its own, where a small tmpfs is mounted on a folder, so nothing outside the child sees it (needs
// root or the right to make a user namespace); or, for a test whose threads and child processes
// must all see it, a small disk on a folder of this process.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

namespace qav::test {

// Incompressible bytes, the same for the same seed.
std::string NoiseBytes(size_t count, unsigned seed);

// Mounts a tmpfs of `size` (a mount option such as "64k") on the existing folder `point` and runs
// `body` there; its result is the child's exit code. nullopt when the tmpfs cannot be mounted.
// Why a test skips when RunOnSmallTmpfs gives nullopt.
extern const char* const kNeedsSecondFileSystem;

std::optional<int> RunOnSmallTmpfs(const std::string& point, const std::string& size,
                                   const std::function<int()>& body);

// Writes `path` until the disk it is on has only about `leave` bytes free; false when it cannot.
bool FillDiskLeaving(const std::string& path, size_t leave);

// A folder whose disk is full after `bytes`, in this process and every thread of it: a tmpfs of
// that size mounted on it when this process may mount one (root), else a limit on the size of any
// file this process writes (which its later child processes inherit).
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  rlimit saved_{};
  void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace qav::test
