// Private-profile INI files, with the reading and writing rules the settings store was built on.
//
// Reading: section and key names are compared ASCII case-insensitively and the first match wins
// (the first section of that name, then the first key in it); lines are trimmed; lines beginning
// with ";" are comments; one pair of double quotes around the whole value is removed; "Key=" reads
// as "". A file is in any encoding profile_encoding.h finds, decided line by line where its
// encoding fails; lines end in LF, CR LF or CR, each as it likes. A file that cannot be read (over
// kProfileMaxFileBytes, not a file, not permitted) reads as missing; a file that is read-only, or
// UTF-16 with an odd last byte, is read but never written. FindProfileFileProblem says which, and
// why.
//
// Writing: a key found in its section is replaced in place (unless it already reads as the value
// written: then the line keeps its bytes), a new key goes after the last line of its section, a
// new section is appended at the end. The file is created when missing (as UTF-8 with LF line
// ends), its folder is not. Every line the save does not change is written again as the bytes it
// was found in, line end and all; changed and new lines are encoded in the file's encoding, and new
// lines end as its first line does. A save that changes nothing writes nothing. A save whose new
// text would not read back as written in the file's encoding (an 8-bit file given a character
// Windows-1252 has no place for, or whose new text would pass for UTF-8; unmarked text whose
// pattern would point elsewhere) is written with a mark instead, an 8-bit file as UTF-8 whole. A
// symbolic link stays a link: the save replaces the file it leads to, in that file's folder. The
// new file goes to a temporary file beside the old one, flushed and renamed over it, so a crash
// leaves the old file or the new one, never a torn one; writers in this and in other processes
// queue on an flock of the file's folder, so none loses another's change. A section, key or value
// that holds CR, LF or a zero unit is refused, so no write can break a line; so are an empty
// section or key, a section with "]" and a key with "=" or beginning with "[" or ";".
//
// Paths are program text with "/" separators. Any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/profile_encoding.h"

namespace qav {

inline constexpr size_t kProfileMaxFileBytes = 4u << 20;

// The value as stored (trimmed, quotes removed, not shortened), or nullopt when the file, the
// section or the key is missing.
std::optional<std::u16string> FindPrivateProfileValue(std::u16string_view section, std::u16string_view key,
                                                      std::u16string_view filePath);

// The value, or the default (without its trailing blanks) when the key is missing, cut to at most
// bufferSize - 1 UTF-16 units as a buffer of bufferSize units would hold it (a surrogate pair is
// never split).
std::u16string GetPrivateProfileString(std::u16string_view section, std::u16string_view key,
                                       std::u16string_view defaultValue, size_t bufferSize,
                                       std::u16string_view filePath);

// The 8-bit read: the value's UTF-8 bytes, at most bufferSize - 1 of them (a character is never
// split).
std::string GetPrivateProfileStringBytes(std::u16string_view section, std::u16string_view key,
                                         std::u16string_view defaultValue, size_t bufferSize,
                                         std::u16string_view filePath);

// Integer reads: an optional sign, then "0x" and hexadecimal digits or decimal digits, up to the
// first other character, accumulated in 32 bits with wrap-around ("4294967295" reads as -1,
// "12abc" as 12, "abc" as 0). A missing key or an empty value gives the default.
int32_t GetPrivateProfileInt(std::u16string_view section, std::u16string_view key, int32_t defaultValue,
                             std::u16string_view filePath);
uint32_t GetPrivateProfileUInt(std::u16string_view section, std::u16string_view key, uint32_t defaultValue,
                               std::u16string_view filePath);
// The same rules on a text.
uint32_t ParseProfileInteger(std::u16string_view text);

// What keeps a file from being used as usual: nothing (it is missing, or read and written as
// usual); it cannot be read ("it is larger than 4 MiB", "Permission denied"...: it reads as
// missing and is never written); or it is read but never written ("it is read-only", "it is UTF-16
// text cut in the middle of a character").
struct ProfileFileProblem {
  enum class Kind { kNone, kUnreadable, kNotWritten } kind = Kind::kNone;
  std::string why;
};
ProfileFileProblem FindProfileFileProblem(std::u16string_view filePath);

// The file as the reader finds it, line by line (EncodeProfile gives its bytes back); nullopt when
// it is missing or cannot be read.
std::optional<DecodedProfile> ReadProfileFile(std::u16string_view filePath);

// The encoding a save found the file in and the one it wrote it in (they differ only when the new
// text would not read back as written in the first).
struct ProfileSaveEncoding {
  ProfileEncoding from = ProfileEncoding::kUtf8;
  ProfileEncoding to = ProfileEncoding::kUtf8;
};

// Writes key=value into the section. False when refused (see above), when the folder is missing or
// the file cannot be read or written; the file is then unchanged.
bool WritePrivateProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                               std::u16string_view filePath);
// Several keys of one section in one save, in the order given; nothing is written when any entry
// is refused. `encoding`, when given, learns the encodings of a save that succeeded.
bool WritePrivateProfileStrings(std::u16string_view section,
                                const std::vector<std::pair<std::u16string, std::u16string>>& entries,
                                std::u16string_view filePath, ProfileSaveEncoding* encoding = nullptr);

}  // namespace qav
