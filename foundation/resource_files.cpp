/*
 * Copies a binary resource, found through the caller's lookup, either into a new file on disk or
 * into an in-memory file. SaveResourceToFile returns 1 on success and 0 after logging a warning;
 * MakeMemFileFromResource always returns 1.
 */
#include "foundation/resource_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/logger.h"
#include "foundation/mem_file.h"
#include "platform/fd/fd_write.h"
#include "platform/fd/regular_file.h"
#include "platform/text.h"

int SaveResourceToFile(std::u16string_view type, int id, std::u16string_view path, ResourceLookup find) {
  const std::optional<std::span<const uint8_t>> bytes = find(type, id);
  if (!bytes) {
    QAV_LOG(LOG_WARNING, u"SaveResourceToFile: no resource %s %d", type, id);
    return 0;
  }
  const std::string file = qav::Utf16ToUtf8(path);
  // O_TRUNC empties a file that already exists; 0644 is the mode only for a file created here.
  const int fd = qav::OpenRegularFile(file, O_WRONLY | O_CREAT | O_TRUNC, nullptr, 0644);
  if (fd < 0) {
    QAV_LOG(LOG_WARNING, u"SaveResourceToFile: cannot create %s (errno %d)", path, errno);
    return 0;
  }
  const bool written =
      qav::WriteAllToFd(fd, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  // The result of close is checked as well as the write, because a write error can first be
  // reported at close; the logged errno is whatever the last failing call left.
  const bool closed = close(fd) == 0;
  if (!written || !closed) {
    QAV_LOG(LOG_WARNING, u"SaveResourceToFile: cannot write %s (errno %d)", path, errno);
    return 0;
  }
  return 1;
}

int MakeMemFileFromResource(std::u16string_view type, int id, CMemFile& memFile, ResourceLookup find) {
  const std::optional<std::span<const uint8_t>> bytes = find(type, id);
  // A missing or empty resource writes nothing, but the file is still rewound and success is still
  // reported.
  if (bytes && !bytes->empty()) memFile.Write(bytes->data(), bytes->size());
  memFile.SeekToBegin();
  return 1;
}
