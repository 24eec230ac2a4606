/*
 * Sets up and tears down an exFAT file system for a test by running system tools as shell
 * commands. The constructor stops at the first unmet need or failed step and records why in
 * problem_, leaving mounted_ false. The destructor undoes only the steps that took effect.
 */
#include "tests/support/exfat_mount.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/command_output.h"

namespace qav::test {

namespace {

// statfs must report this type at the mount point, so an empty folder left by a failed mount is
// not taken for the file system.
constexpr long kFuseSuperMagic = 0x65735546;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

}  // namespace

ExfatMount::ExfatMount(const std::string& folder, int megabytes)
    : image_(folder + "/exfat.img"), point_(folder + "/exfat") {
  if (::geteuid() != 0) {
    problem_ = "needs root for a loop device";
    return;
  }
  for (const char* tool : {"/usr/sbin/mkfs.exfat", "/sbin/mount.exfat-fuse", "/usr/bin/fusermount"}) {
    if (::access(tool, X_OK) != 0) {
      problem_ = std::string("needs ") + tool + " (exfatprogs, exfat-fuse)";
      return;
    }
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    problem_ = "needs /dev/fuse";
    return;
  }
  std::filesystem::create_directories(point_);
  {
    std::ofstream image(image_, std::ios::binary);
    // Seeking to the last byte and writing it gives the full size: 16 megabytes ends at offset
    // 16777215, for 16777216 bytes. The block closes the stream before mkfs reads the file.
    image.seekp(static_cast<std::streamoff>(megabytes) * 1024 * 1024 - 1);
    image.put('\0');
  }
  int status = 0;
  const std::string formatted = CommandOutput("/usr/sbin/mkfs.exfat " + Quote(image_), &status);
  if (status != 0) {
    problem_ = "mkfs.exfat failed: " + formatted;
    return;
  }
  std::string device = CommandOutput("losetup -f --show " + Quote(image_), &status);
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
  if (status != 0 || !device.starts_with("/dev/loop")) {
    problem_ = "no loop device: " + device;
    return;
  }
  // Kept before mounting, so the destructor detaches the loop device even when the mount then
  // fails.
  loopDevice_ = device;
  const std::string mountedText = CommandOutput("/sbin/mount.exfat-fuse " + Quote(loopDevice_) + " " + Quote(point_), &status);
  struct statfs fs {};
  if (status != 0 || ::statfs(point_.c_str(), &fs) != 0 || fs.f_type != kFuseSuperMagic) {
    problem_ = "exfat-fuse could not mount the image: " + mountedText;
    return;
  }
  mounted_ = true;
}

ExfatMount::~ExfatMount() {
  if (mounted_) {
    // A file still open in the test's process keeps the mount busy for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
      int status = 0;
      // Up to 50 attempts 100 ms apart retry a busy mount for about five seconds; after that the
      // loop device is detached anyway.
      CommandOutput("/usr/bin/fusermount -u " + Quote(point_), &status);
      if (status == 0) break;
      ::usleep(100 * 1000);
    }
  }
  if (!loopDevice_.empty()) CommandOutput("losetup -d " + Quote(loopDevice_));
  std::error_code ignored;
  std::filesystem::remove(image_, ignored);
}

}  // namespace qav::test
