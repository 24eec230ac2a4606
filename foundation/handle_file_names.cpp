/*
 * Turns call-client handles into file and folder names and back. EscapeHandleForFileName writes
 * refused characters, trailing dots and blanks, and the last letter of a device-name stem as "%"
 * plus two hex digits. UnescapeHandleFromFileName turns every "%XX" back into its character.
 * HandleFolderName chooses between the escaped name and a plain-named folder that already exists,
 * checking the parent folder on disk. The helpers in the unnamed namespace decide which characters
 * and stems need escaping.
 */
#include "foundation/handle_file_names.h"

#include <sys/stat.h>

#include <array>

#include "platform/text.h"

namespace qav {

namespace {

constexpr char16_t kEscape = u'%';
constexpr size_t kMaxNameBytes = 255;

// The escape character itself is refused, so a literal "%" in a handle can never be read back as
// the start of an escape.
bool IsRefusedCharacter(char16_t c) {
  return c < 0x20 || c == 0x7F || c == kEscape || c == u'"' || c == u'*' || c == u'/' || c == u':' || c == u'<' ||
         c == u'>' || c == u'?' || c == u'\\' || c == u'|';
}

// Writes the low byte as two upper-case hex digits, for example ':' (0x3A) becomes "%3A".
void AppendEscaped(std::u16string& out, char16_t c) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  out.push_back(kEscape);
  out.push_back(kHex[(c >> 4) & 0xF]);
  out.push_back(kHex[c & 0xF]);
}

// Lower-case digits are accepted as well, so a name written by hand with "%3a" still reads back;
// -1 marks a character that is not a hex digit.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Windows keeps these for devices, with or without an extension ("con.2024.01...wav" too).
bool IsDeviceName(std::u16string_view stem) {
  static constexpr std::array<std::u16string_view, 4> kPlain = {u"CON", u"PRN", u"AUX", u"NUL"};
  const std::u16string upper = ToUpperAscii(stem);
  for (std::u16string_view name : kPlain) {
    if (upper == name) return true;
  }
  // Only COM1 to COM9 and LPT1 to LPT9 match, so "COM0" or "COM10" keep their plain names.
  return upper.size() == 4 && (upper.starts_with(u"COM") || upper.starts_with(u"LPT")) && upper[3] >= u'1' &&
         upper[3] <= u'9';
}

// What a folder made under the plain handle before the rule could be named: nothing that leads out
// of its parent or cuts the name.
bool CouldBePlainFolderName(std::u16string_view handle) {
  // The length is counted in UTF-8 bytes, the unit the file system limits.
  if (handle == u"." || handle == u".." || U8(handle).size() > kMaxNameBytes) return false;
  for (char16_t c : handle) {
    if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

std::u16string EscapeHandleForFileName(std::u16string_view handle) {
  std::u16string out;
  out.reserve(handle.size());
  // find gives npos when there is no dot, and min clamps it to the size, so the stem is then the
  // whole handle: "con.wav" has stemEnd 3, "con" has stemEnd 3 too.
  const size_t stemEnd = std::min(handle.find(u'.'), handle.size());
  const bool deviceName = IsDeviceName(handle.substr(0, stemEnd));
  for (size_t i = 0; i < handle.size(); ++i) {
    const char16_t c = handle[i];
    // Trailing dots and blanks would be dropped; a device name loses its last letter to an escape.
    const bool trailing = (c == u'.' || c == u' ') && handle.find_first_not_of(u". ", i) == std::u16string_view::npos;
    // For a device stem only its last letter is escaped, which is enough to break the match:
    // "con.txt" becomes "co%6E.txt".
    if (IsRefusedCharacter(c) || trailing || (deviceName && i + 1 == stemEnd)) {
      AppendEscaped(out, c);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::u16string UnescapeHandleFromFileName(std::u16string_view name) {
  std::u16string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    // The bound i + 2 < size makes sure both digits exist; a "%" without two hex digits after it,
    // as in "a%zb", is copied as it stands.
    if (name[i] == kEscape && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 && HexValue(name[i + 2]) >= 0) {
      out.push_back(static_cast<char16_t>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2])));
      i += 2;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

std::u16string HandleFolderName(std::u16string_view parent, std::u16string_view handle) {
  // An empty handle names no folder.
  if (handle.empty()) return {};
  const std::u16string escaped = EscapeHandleForFileName(handle);
  // The disk is only looked at when escaping changed the name and the plain handle could itself be
  // a folder name. The parent is joined as it stands, so it must end in a separator.
  if (escaped != handle && CouldBePlainFolderName(handle)) {
    struct stat st {};
    if (::stat(U8(std::u16string(parent) + std::u16string(handle)).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return std::u16string(handle);
    }
  }
  // Checked after escaping, since each escape turns one unit into three.
  if (U8(escaped).size() > kMaxNameBytes) return {};
  return escaped;
}

}  // namespace qav
