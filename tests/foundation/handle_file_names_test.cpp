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
