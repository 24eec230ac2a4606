// Opening a file by a name that a user or a folder controls (settings, greetings, language files,
// records, notes, recordings, attachments): never waiting, and only when it is a regular file.
//
// Whatever stands under such a name is opened without blocking and looked at before a byte is read
// or written. A plain open of a FIFO waits for good for a writer (or, to write, for a reader),
// and a device or a socket is no file to read settings or sound from; each of them, and a folder,
// is refused with kNotAFile. Symbolic links are followed (unless the caller adds O_NOFOLLOW), so a
// file kept elsewhere behind a link is found.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace qav {

// The words for anything in a file's place that is not a file.
inline constexpr char kNotAFile[] = "it is not a file";

// Opens `path` (UTF-8) with `flags` (O_CLOEXEC and O_NOCTTY added; `mode` for a file O_CREAT
// makes) when it is a regular file. Returns the descriptor, which then blocks as a plain open's
// does; or -1 with errno set and, when `problem` is given, why in words: kNotAFile (errno EISDIR
// for a folder, ENXIO for a FIFO, a socket or a device), else the system's text for errno (ENOENT
// for a missing file). A file refused was neither created nor truncated.
int OpenRegularFile(const std::string& path, int flags, std::string* problem = nullptr, mode_t mode = 0600);

// The whole of a regular file of at most `maxBytes`, opened as above for reading (with
// `openFlags` added, O_NOFOLLOW say); nullopt with `problem` when it cannot be opened or read, or is
// larger ("it is larger than N bytes").
std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes, std::string* problem = nullptr,
                                           int openFlags = 0);

}  // namespace qav
