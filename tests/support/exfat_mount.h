// A real exFAT file system for one test: an image file in the test's folder, formatted by
// mkfs.exfat, put on a loop device and mounted through exfat-fuse (Debian's exfatprogs and
// exfat-fuse); unmounted, detached and removed when the test ends. Needs root (the loop device),
// /dev/fuse and both packages; otherwise it is not mounted and says why, and the test skips.
#pragma once

#include <string>

namespace qav::test {

class ExfatMount {
 public:
  // Makes `folder` + "/exfat.img" of `megabytes` and mounts it on `folder` + "/exfat".
  ExfatMount(const std::string& folder, int megabytes = 16);
  ~ExfatMount();
  ExfatMount(const ExfatMount&) = delete;
  ExfatMount& operator=(const ExfatMount&) = delete;

  bool mounted() const { return mounted_; }
  // Why it is not mounted (for GTEST_SKIP).
  const std::string& problem() const { return problem_; }
  // The mount point, without a trailing "/".
  const std::string& path() const { return point_; }

 private:
  std::string image_;
  std::string point_;
  std::string loopDevice_;
  bool mounted_ = false;
  std::string problem_;
};

}  // namespace qav::test
