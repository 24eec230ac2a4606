#include "foundation/handle_file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(HandleFileNames, EveryHandleReadsBackAndAStrayEscapeStaysAsItIs) {
  for (const std::u16string_view handle :
       {u"live:me", u"a%b", u"%41", u"con", u"nul.x", u"com9", u".", u"..", u"end.", u"end ", u"x/y\\z", u"\u00e9:\u00e9"}) {
    const std::u16string name = qav::EscapeHandleForFileName(handle);
    EXPECT_EQ(qav::UnescapeHandleFromFileName(name), handle) << qav::U8(name);
    EXPECT_EQ(name.find_first_of(u"\"*/:<>?\\|"), std::u16string::npos) << qav::U8(name);
  }
  EXPECT_EQ(qav::EscapeHandleForFileName(u"."), u"%2E");
  EXPECT_EQ(qav::EscapeHandleForFileName(u"com10"), u"com10");  // not a device name
  EXPECT_EQ(qav::UnescapeHandleFromFileName(u"a%4"), u"a%4");
  EXPECT_EQ(qav::UnescapeHandleFromFileName(u"a%zz%"), u"a%zz%");
  EXPECT_EQ(qav::UnescapeHandleFromFileName(u"%6c%6C"), u"ll");
}

// Every character of the escaped set, written out here on its own, becomes "%" and two upper-case
// hex digits wherever it stands in a handle; every other character stays as it is. The set is what
// FAT, exFAT or NTFS refuse in a name (" * / : < > ? \ | and the controls), DEL, and "%" itself.
TEST(HandleFileNames, EachCharacterOfTheEscapedSetAndNoOtherIsEscaped) {
  std::u16string escapedSet = u"\"*/:<>?\\|%\x7F";
  for (char16_t c = 0; c < 0x20; ++c) escapedSet.push_back(c);
  for (char16_t c = 0; c < 0x100; ++c) {
    const std::u16string handle = std::u16string(u"a") + c + u"b";
    const bool escaped = escapedSet.find(c) != std::u16string::npos;
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    const std::u16string expected =
        escaped ? std::u16string(u"a%") + kHex[c >> 4] + kHex[c & 0xF] + u"b" : handle;
    EXPECT_EQ(qav::EscapeHandleForFileName(handle), expected) << "U+" << std::hex << int(c);
    EXPECT_EQ(qav::UnescapeHandleFromFileName(expected), handle) << "U+" << std::hex << int(c);
  }
  for (const char16_t c : {u'\u00e9', u'\u20ac', u'\xd83d', u'\xfffd'}) {
    const std::u16string handle = std::u16string(u"a") + c + u"b";
    EXPECT_EQ(qav::EscapeHandleForFileName(handle), handle) << "U+" << std::hex << int(c);
  }
  // Where a character stands matters only for dots and blanks at the end, which would be dropped,
  // and for the last letter of a device name.
  const struct {
    std::u16string_view handle;
    std::u16string_view name;
  } placed[] = {
      {u"end.", u"end%2E"},     {u"end. .", u"end%2E%20%2E"}, {u"a.b c", u"a.b c"},  {u".a", u".a"},
      {u"con", u"co%6E"},       {u"nul.x", u"nu%6C.x"},       {u"com9", u"com%39"},  {u"LPT1", u"LPT%31"},
      {u"aux.2024", u"au%78.2024"}, {u"console", u"console"}, {u"com0", u"com0"},
  };
  for (const auto& [handle, name] : placed) EXPECT_EQ(qav::EscapeHandleForFileName(handle), name) << qav::U8(handle);
}

// A folder made under the plain handle before the rule (on a file system that took it) keeps being
// the user's; otherwise the escaped name is.
TEST(HandleFileNames, AFolderStoredUnderThePlainHandleKeepsLoading) {
  qav::test::TempDir temp;
  const std::u16string parent = qav::U16(temp.path() + "/");
  EXPECT_EQ(qav::HandleFolderName(parent, u"live:me"), u"live%3Ame");
  std::filesystem::create_directory(temp.path() + "/live:me");
  EXPECT_EQ(qav::HandleFolderName(parent, u"live:me"), u"live:me");
  EXPECT_EQ(qav::HandleFolderName(parent, u"owner.one"), u"owner.one");
  // Names that were never folders of their own stay escaped.
  EXPECT_EQ(qav::HandleFolderName(parent, u".."), u"%2E%2E");
  EXPECT_EQ(qav::HandleFolderName(parent, u""), u"");
  EXPECT_EQ(qav::HandleFolderName(parent, std::u16string(100, u':')), u"");  // over 255 bytes escaped
}

}  // namespace
