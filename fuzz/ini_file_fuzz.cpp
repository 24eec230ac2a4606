// INI files (settings files a user may have edited or a disk may have damaged): values read from
// any bytes (UTF-8, UTF-16 of either order with or without byte-order marks, 8-bit text, a stray
// zero or Latin-1 byte, mixed line ends); a read and an unchanged write give back the same bytes;
// a value written into the file reads back as written, another key of the file reads back as it
// was, and every other line keeps its bytes.
//
// The first byte picks the section and key looked up and written.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/private_profile.h"
#include "platform/text.h"

namespace {

constexpr std::u16string_view kSections[] = {u"Settings", u"settings ", u"Lang", u"x"};
constexpr std::u16string_view kKeys[] = {u"Language", u"key", u" Volume", u"k"};

// Whether the line is one of the key's, in any section ("key" alone is one too; a zero ends a line).
bool IsKeyLine(std::u16string_view line, std::u16string_view key) {
  const std::u16string trimmed = qav::Trim(line.substr(0, line.find(u'\0')));
  if (trimmed.empty() || trimmed[0] == u';' || trimmed[0] == u'[') return false;
  return qav::EqualsNoCase(qav::Trim(std::u16string_view(trimmed).substr(0, trimmed.find(u'='))), qav::Trim(key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = qav::fuzz::Bytes(data, size);
  const uint8_t choice = qav::fuzz::TakeByte(input);

  // A read and an unchanged write give back the same bytes, whatever they are.
  const qav::DecodedProfile decoded = qav::DecodeProfileBytes(input);
  if (qav::EncodeProfile(decoded) != input) __builtin_trap();

  const std::string file = qav::fuzz::WriteFile("settings.ini", input);
  const std::u16string path = qav::U16(file);
  const std::u16string_view section = kSections[choice & 3];
  const std::u16string_view key = kKeys[(choice >> 2) & 3];

  const auto own = qav::FindPrivateProfileValue(section, key, path);
  qav::GetPrivateProfileString(section, key, u"default", 1 + (choice >> 4), path);
  qav::GetPrivateProfileStringBytes(section, key, u"default", 64, path);
  qav::GetPrivateProfileInt(section, key, -1, path);

  // A key written with the value it reads as (one the reader takes as written: no blanks around
  // it, no quotes to remove) changes nothing: the file keeps every byte.
  const bool plain = own && qav::Trim(*own) == *own && !(own->size() >= 2 && own->front() == u'"' && own->back() == u'"');
  if (plain && qav::WritePrivateProfileString(section, key, *own, path) && qav::fuzz::ReadFile(file) != input) __builtin_trap();

  const std::u16string_view otherKey = kKeys[((choice >> 2) + 1) & 3];
  const auto other = qav::FindPrivateProfileValue(section, otherKey, path);

  // A character beyond 8-bit text now and then, so that an 8-bit file has to change its encoding.
  const std::u16string value =
      std::u16string(choice & 0x80 ? u"written \u2126 " : u"written ") + qav::Utf8ToUtf16(std::to_string(size));
  qav::ProfileSaveEncoding encoding;
  if (!qav::WritePrivateProfileStrings(section, {{std::u16string(key), value}}, path, &encoding)) return 0;
  if (qav::FindPrivateProfileValue(section, key, path) != value) __builtin_trap();  // the write was lost
  if (qav::FindPrivateProfileValue(section, otherKey, path) != other) __builtin_trap();  // changed another key

  // Every line but the key's keeps its bytes (and its end, but for the last line, which may gain
  // one), unless an 8-bit file had to become UTF-8 whole.
  if (encoding.from == qav::ProfileEncoding::kWindows1252 && encoding.to != encoding.from) return 0;
  const std::string after = qav::fuzz::ReadFile(file);
  for (size_t i = 0; i < decoded.lines.size(); ++i) {
    const qav::ProfileLine& line = decoded.lines[i];
    if (IsKeyLine(line.text, key)) continue;
    const std::string kept = line.bytes + (i + 1 < decoded.lines.size() ? line.endBytes : "");
    if (after.find(kept) == std::string::npos) __builtin_trap();
  }
  return 0;
}
