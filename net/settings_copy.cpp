#include "net/settings_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/fd/fd_write.h"
#include "platform/private_profile.h"
#include "platform/text.h"

namespace {

constexpr std::u16string_view kPasswordKey = u"EMailLoginPass";

// What a line that holds the password reads in the copy ("EMailLoginPass=", or ";EMailLoginPass="
// when it was commented out: an old password a user kept behind a ";" is a password too), in any
// section; nullopt for any other line.
std::optional<std::u16string> BlankedPasswordLine(std::u16string_view line) {
  const size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) return std::nullopt;
  std::u16string key = qav::Trim(line.substr(0, equals));
  const bool commented = !key.empty() && key[0] == u';';
  while (!key.empty() && key[0] == u';') key = qav::TrimLeft(std::u16string_view(key).substr(1));
  if (!qav::EqualsNoCase(key, kPasswordKey)) return std::nullopt;
  return (commented ? u";" : u"") + std::u16string(kPasswordKey) + u"=";
}

// The key's name as the bytes of 8-bit text (0) or of UTF-16LE (1) or UTF-16BE (2) text would
// hold it, ASCII letters lowered.
std::string KeyBytes(int form) {
  std::string bytes;
  for (const char16_t c : qav::ToLowerAscii(kPasswordKey)) {
    if (form == 2) bytes.push_back('\0');
    bytes.push_back(static_cast<char>(c));
    if (form == 1) bytes.push_back('\0');
  }
  return bytes;
}

// Whether a line the copy keeps names the key anywhere: in its text, or in its bytes read in any
// encoding at any place (UTF-16 pasted into an 8-bit file, say, where the reader's lines are not
// the text's). Such a line might hold the password where the reader does not see it, so no copy
// of the file leaves the machine.
bool NamesTheKey(const qav::ProfileLine& line) {
  if (qav::ToLowerAscii(line.text).find(qav::ToLowerAscii(kPasswordKey)) != std::u16string::npos) return true;
  const std::string bytes = qav::ToLowerAscii(line.bytes);
  for (const int form : {0, 1, 2}) {
    if (bytes.find(KeyBytes(form)) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int CopySettingsWithoutPassword(std::u16string_view source, std::u16string_view target) {
  std::optional<qav::DecodedProfile> profile = qav::ReadProfileFile(source);
  if (!profile) return 0;
  for (qav::ProfileLine& line : profile->lines) {
    if (auto blanked = BlankedPasswordLine(line.text)) {
      line.text = std::move(*blanked);
      line.kept = false;
    } else if (NamesTheKey(line)) {
      return 0;
    }
  }
  const std::optional<std::string> copy = qav::EncodeProfile(*profile);
  if (!copy) return 0;
  const int fd = open(qav::U8(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const bool written = qav::WriteAllToFd(fd, *copy);
  return close(fd) == 0 && written ? 1 : 0;
}
