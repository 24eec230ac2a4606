#include "net/settings_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/fd/fd_write.h"
#include "platform/private_profile.h"
#include "platform/text.h"

namespace {

constexpr std::u16string_view kPasswordKey = u"EMailLoginPass";

// A line that holds the password, in any section, commented out or not: an old password a user
// kept behind a ";" is a password too.
bool IsPasswordLine(std::u16string_view line) {
  const size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) return false;
  std::u16string key = qav::Trim(line.substr(0, equals));
  while (!key.empty() && key[0] == u';') key = qav::TrimLeft(std::u16string_view(key).substr(1));
  return qav::EqualsNoCase(key, kPasswordKey);
}

// The key's name as the bytes of an encoding would hold it, ASCII letters lowered.
std::string KeyBytes(std::u16string_view key, int bytesPerUnit, bool bigEndian) {
  std::string bytes;
  for (const char16_t c : qav::ToLowerAscii(key)) {
    if (bytesPerUnit == 2 && bigEndian) bytes.push_back('\0');
    bytes.push_back(static_cast<char>(c));
    if (bytesPerUnit == 2 && !bigEndian) bytes.push_back('\0');
  }
  return bytes;
}

// Whether the key's name stands in the bytes in an encoding other than the file's: then a part
// of the file the reader does not take for lines in its encoding (UTF-16 pasted into an 8-bit file,
// or the other way round) may hold the password, and no copy of it leaves the machine.
bool KeyInAnotherEncoding(std::string_view bytes, qav::ProfileEncoding encoding) {
  const std::string lowered = qav::ToLowerAscii(bytes);
  const bool utf16 = qav::IsUtf16(encoding);
  const bool bigEndian = encoding == qav::ProfileEncoding::kUtf16Be || encoding == qav::ProfileEncoding::kUtf16BeWithMark;
  if (utf16 && lowered.find(KeyBytes(kPasswordKey, 1, false)) != std::string::npos) return true;
  for (const bool otherOrder : {false, true}) {
    if (utf16 && otherOrder == bigEndian) continue;  // the file's own order: its lines were looked at
    // In a UTF-16 file only on a unit's boundary: its own text holds the other order's bytes
    // one byte on.
    const std::string key = KeyBytes(kPasswordKey, 2, otherOrder);
    for (size_t at = lowered.find(key); at != std::string::npos; at = lowered.find(key, at + 1)) {
      if (!utf16 || at % 2 == 0) return true;
    }
  }
  return false;
}

}  // namespace

int CopySettingsWithoutPassword(std::u16string_view source, std::u16string_view target) {
  std::optional<qav::DecodedProfile> profile = qav::ReadProfileFile(source);
  if (!profile) return 0;
  for (qav::ProfileLine& line : profile->lines) {
    if (!IsPasswordLine(line.text)) continue;
    line.text = std::u16string(kPasswordKey) + u"=";
    line.kept = false;
  }
  const std::optional<std::string> copy = qav::EncodeProfile(*profile);
  if (!copy || KeyInAnotherEncoding(*copy, profile->encoding)) return 0;
  const int fd = open(qav::U8(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const bool written = qav::WriteAllToFd(fd, *copy);
  return close(fd) == 0 && written ? 1 : 0;
}
