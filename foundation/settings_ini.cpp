/*
 * Reads and writes single keys of section "Settings" in the global and per-user INI files, through
 * the private-profile reader and writer. Global reads and writes use GetIniFilePath. Per-user
 * reads go through FindUserValue, which looks in the per-user file first and then in the global
 * one, and per-user writes go to UserFileForWriting. Every single-key write passes through WriteTo
 * and WriteIniEntries, which log a failed write or a change of the file's encoding, and texts are
 * shaped by IniStoredText before they are written.
 */
#include "foundation/settings_ini.h"

#include "foundation/logger.h"
#include "foundation/settings_folders.h"
#include "platform/private_profile.h"
#include "platform/text.h"

namespace {

constexpr std::u16string_view kSection = u"Settings";

bool WriteTo(const std::u16string& path, std::u16string_view key, std::u16string_view value) {
  // An empty path means there is no data folder, so the write fails without a log line.
  if (path.empty()) return false;
  if (!WriteIniEntries(path, {{std::u16string(key), std::u16string(value)}})) {
    QAV_LOG(LOG_WARNING, u"WritePrivateProfileString failed [%s] in %s", key, path);
    return false;
  }
  return true;
}

// The per-user file, or the global one without a current user.
std::u16string UserFileForWriting() {
  const std::u16string user = GetUserIniPath();  // creates the per-user folder
  // If the per-user folder cannot be named or made, the write lands in the global file.
  return user.empty() ? GetIniFilePath() : user;
}

// The per-user value when the per-user file has the key, else the global file's value; nullopt when
// neither has it.
std::optional<std::u16string> FindUserValue(std::u16string_view key) {
  const std::u16string user = GetUserIniPath();
  if (!user.empty()) {
    // A key that is present in the per-user file wins, even when its value is empty.
    if (auto value = qav::FindPrivateProfileValue(kSection, key, user)) return value;
  }
  return qav::FindPrivateProfileValue(kSection, key, GetIniFilePath());
}

}  // namespace

bool WriteIniEntries(const std::u16string& path,
                     const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
  qav::ProfileSaveEncoding encoding;
  if (!qav::WritePrivateProfileStrings(kSection, entries, path, &encoding)) return false;
  // The two encodings differ only when the writer had to re-encode the file to hold the entries.
  if (encoding.from != encoding.to) {
    QAV_LOG(LOG_INFO, u"The settings file [%s] is now written in %s: in %s what it holds would not read back as "
            u"written", path, qav::ProfileEncodingName(encoding.to), qav::ProfileEncodingName(encoding.from));
  }
  return true;
}

std::u16string IniStoredText(std::u16string_view text) {
  std::u16string stored(text);
  // The scan runs only when a break is present. Each \r and each \n becomes one blank, so "a", CR,
  // LF, "b" is stored as "a" followed by two blanks and then "b".
  if (stored.find_first_of(u"\r\n") != std::u16string::npos) {
    for (char16_t& c : stored) {
      if (c == u'\r' || c == u'\n') c = u' ';
    }
  }
  // A text that starts with a quote gains another pair around it. For example, "x" with its quotes
  // is stored as ""x"", and the reader strips the outer pair, giving "x" back. Likewise "a (one
  // leading quote) is stored as ""a".
  if (!stored.empty() && stored[0] == u'"') stored = u"\"" + stored + u"\"";
  return stored;
}

std::u16string IniOneLineText(std::u16string_view text) {
  std::u16string line(text);
  for (char16_t& c : line) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  // Unlike IniStoredText, the breaks are always replaced and both ends are trimmed, because the
  // reader drops blanks at either end.
  return qav::Trim(line);
}

int32_t ReadIniInt(std::u16string_view key, int32_t defaultValue) {
  return qav::GetPrivateProfileInt(kSection, key, defaultValue, GetIniFilePath());
}

uint32_t ReadIniUInt(std::u16string_view key, uint32_t defaultValue) {
  return qav::GetPrivateProfileUInt(kSection, key, defaultValue, GetIniFilePath());
}

std::u16string GetGlobalIniString(std::u16string_view key, std::u16string_view defaultValue, size_t bufferSize) {
  return qav::GetPrivateProfileString(kSection, key, defaultValue, bufferSize, GetIniFilePath());
}

bool WriteIniInt(std::u16string_view key, int32_t value) {
  return WriteTo(GetIniFilePath(), key, qav::Format(u"%u", value));
}

bool WriteIniInt64(std::u16string_view key, int64_t time) {
  // The cast keeps the low 32 bits, so 4294967301 (2^32 + 5) is stored as 5.
  return WriteTo(GetIniFilePath(), key, qav::Format(u"%u", static_cast<uint32_t>(time)));
}

bool WriteIniString(std::u16string_view key, std::u16string_view text) {
  return WriteTo(GetIniFilePath(), key, IniStoredText(text));
}

int32_t GetUserIniInt(std::u16string_view key, int32_t defaultValue) {
  const auto value = FindUserValue(key);
  // An empty found value gives the default; an empty per-user value does not fall back to the
  // global file.
  if (!value || value->empty()) return defaultValue;
  return static_cast<int32_t>(qav::ParseProfileInteger(*value));
}

std::u16string GetUserIniString(std::u16string_view key, std::u16string_view defaultValue, size_t bufferSize) {
  // Read through the profile reader so the buffer and default rules are the file's own.
  const std::u16string user = GetUserIniPath();
  // Presence is tested first, so an absent per-user key falls back to the global file instead of
  // yielding defaultValue.
  if (!user.empty() && qav::FindPrivateProfileValue(kSection, key, user)) {
    return qav::GetPrivateProfileString(kSection, key, defaultValue, bufferSize, user);
  }
  return GetGlobalIniString(key, defaultValue, bufferSize);
}

bool WriteUserIniInt(std::u16string_view key, int32_t value) {
  return WriteTo(UserFileForWriting(), key, qav::Format(u"%u", value));
}

bool WriteUserIniString(std::u16string_view key, std::u16string_view text) {
  return WriteTo(UserFileForWriting(), key, IniStoredText(text));
}
