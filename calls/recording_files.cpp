/*
 * Wraps the POSIX calls the recording folders need. Each UTF-16 path is turned into UTF-8 with U8
 * at the call, and failure comes back as "", -1, false or nullopt rather than an exception. The
 * listing gathers names first, then looks at each file, across threads when there are many, and
 * keeps only regular files sorted by name. Writes go through the atomic-replace helper with the
 * same 0600 mode the probe file gets.
 */
#include "calls/recording_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <thread>

#include "foundation/settings_folders.h"
#include "platform/atomic_file.h"
#include "platform/fd/regular_file.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace qav {

namespace {

constexpr mode_t kRecordingFileMode = 0600;

}  // namespace

std::u16string RecordingUserFolder(std::u16string_view root, std::u16string_view name, std::u16string_view user) {
  if (root.empty() || user.empty()) return {};
  return GetHandleSubfolder(WithTrailingSlash(root) + std::u16string(name) + u"/", user);
}

std::u16string WhyFolderCannotRecord(std::u16string_view folder) {
  // A name no list reads (neither a recording nor a temporary name), made and removed at once.
  const std::string probe = U8(folder) + "lastvoicemsg.check";
  // O_EXCL with O_NOFOLLOW makes the probe a fresh file and never follows a link. A probe left by
  // an earlier run gives EEXIST, so it is removed and the open is tried once more.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kRecordingFileMode);
  if (fd < 0 && errno == EEXIST && ::unlink(probe.c_str()) == 0) {
    fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kRecordingFileMode);
  }
  if (fd < 0) return Format(u"no file can be made in %s: %s", folder, U16(std::strerror(errno)));
  ::close(fd);
  ::unlink(probe.c_str());
  struct statvfs fs {};
  if (::statvfs(U8(folder).c_str(), &fs) == 0) {
    // Free bytes are the blocks open to unprivileged users times the fragment size. For example,
    // 60 blocks of 4096 bytes is 245760, under 262144, so the folder is reported full. A failed
    // statvfs skips this check.
    const int64_t free = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
    if (free < kMinFreeBytesToRecord) return Format(u"the disk of %s is full (%lld bytes free)", folder, free);
  }
  return {};
}

int64_t RecordingFileSize(std::u16string_view path) {
  struct stat st {};
  if (::stat(U8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool DeleteRecordingFile(std::u16string_view path) { return ::unlink(U8(path).c_str()) == 0; }

bool MoveRecordingFile(std::u16string_view from, std::u16string_view to) {
  const std::string source = U8(from);
  const std::string target = U8(to);
  // RENAME_NOREPLACE refuses an existing target within the same call. Only EINVAL or ENOSYS, a
  // file system or kernel without the flag, fall through to the two-step path; any other errno is
  // the answer.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot refuse to replace in one step (FAT on a removable drive).
  struct stat st {};
  // lstat rather than stat, so that even a dangling link at the target counts as a name taken.
  if (::lstat(target.c_str(), &st) == 0) {
    errno = EEXIST;  // the reason the caller reports
    return false;
  }
  return ::rename(source.c_str(), target.c_str()) == 0;
}

std::vector<RecordingFileEntry> ListRecordingFilesWithSizes(std::u16string_view folder) {
  std::vector<RecordingFileEntry> entries;
  const std::string path = U8(folder);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
  if (!dir) return entries;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    // d_type lets folders be skipped without a stat. Entries whose type the file system does not
    // report are kept here and settled by fstatat below.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || entry->d_type == DT_DIR) continue;
    names.emplace_back(name);
  }
  // Each file is looked at for its kind and size, some microseconds each: a folder of many
  // recordings is looked at by a few threads at once.
  std::vector<int64_t> sizes(names.size(), -1);
  const int folderFd = ::dirfd(dir.get());
  const auto look = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      struct stat st {};
      // fstatat relative to the open folder, with flags 0, follows links, so a link to a regular
      // file is listed with its target's size.
      if (::fstatat(folderFd, names[i].c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) sizes[i] = st.st_size;
    }
  };
  constexpr size_t kFilesPerThread = 4096;
  // One thread per 4096 names, at most 4. For example, 10000 names give 3 threads with shares of
  // 3334, and the calling thread takes the first share itself.
  const size_t threads = std::min<size_t>(4, (names.size() + kFilesPerThread - 1) / kFilesPerThread);
  if (threads <= 1) {
    look(0, names.size());
  } else {
    std::vector<std::thread> lookers;
    const size_t share = (names.size() + threads - 1) / threads;
    for (size_t t = 1; t < threads; ++t) {
      // Each thread writes only its own slots of `sizes`, so no lock is needed; all are joined
      // before `sizes` is read.
      lookers.emplace_back(look, std::min(names.size(), t * share), std::min(names.size(), (t + 1) * share));
    }
    look(0, std::min(names.size(), share));
    for (std::thread& looker : lookers) looker.join();
  }
  entries.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (sizes[i] >= 0) entries.push_back({U16(names[i]), sizes[i]});
  }
  // Order is by UTF-16 code units, not by any locale.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return entries;
}

std::vector<std::u16string> ListRecordingFiles(std::u16string_view folder) {
  std::vector<std::u16string> names;
  for (RecordingFileEntry& entry : ListRecordingFilesWithSizes(folder)) names.push_back(std::move(entry.name));
  return names;
}

std::optional<std::string> ReadRecordingFile(std::u16string_view path, size_t maxBytes) {
  return ReadRegularFile(U8(path), maxBytes, nullptr, O_NOFOLLOW);
}

bool WriteRecordingFile(std::u16string_view path, std::string_view bytes, ReplaceDurability durability) {
  return ReplaceFileAtomically(U8(path), kRecordingFileMode, bytes, durability);
}

}  // namespace qav
