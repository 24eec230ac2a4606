#include "platform/private_profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "tests/support/temp_dir.h"

using namespace qav;
using namespace std::string_literals;

namespace {

class PrivateProfileTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::u16string path = U16(dir.File("QAV.ini"));
  void Put(const std::string& bytes) { ASSERT_TRUE(test::WriteFileBytes(dir.File("QAV.ini"), bytes)); }
  std::string Text() { return test::ReadFileBytes(dir.File("QAV.ini")); }
};

TEST_F(PrivateProfileTest, ReadsByTheProfileRules) {
  Put("; comment\r\n"
      "[Other]\r\n"
      "Key=other section\r\n"
      "  [ settings ]  \r\n"
      "  Plain =  padded value  \r\n"
      "Quoted=\"  kept inside  \"\r\n"
      "Twice=\"\"x\"\"\r\n"
      "Half=\"open\r\n"
      "Single='single'\r\n"
      "Empty=\r\n"
      "NoEquals\r\n"
      ";Commented=1\r\n"
      "plain=second match\r\n"
      "Long=" + std::string(300, 'a') + "\r\n"
      "Pair=ab\xF0\x9F\x98\x80\r\n"
      "Num=12abc\n"
      "Hex=0x1F\rNeg=-5\n"
      "Wrap=4294967295\n"
      "Over=4294967296\n"
      "Word=abc\n"
      "Plus=+7\n"
      "HexNeg=-0x10\n"
      "[Settings]\n"
      "Late=second section\n");
  struct Case {
    const char16_t* key;
    const char16_t* expected;
    size_t buffer = 256;
  } cases[] = {
      {u"plain", u"padded value"},
      {u"Quoted", u"  kept inside  "},
      {u"Twice", u"\"x\""},
      {u"Half", u"\"open"},
      {u"Single", u"'single'"},
      {u"Empty", u""},
      {u"NoEquals", u""},
      {u"Commented", u"dflt"},
      {u"Late", u"dflt"},  // only the first section of a name counts
      {u"Missing", u"dflt"},
      {u"Key", u"dflt"},
      {u"Pair", u"ab", 4},  // a surrogate pair is never split
      {u"Pair", u"ab\U0001F600", 5},
      {u"Plain", u"pad", 4},
      {u"Plain", u"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetPrivateProfileString(u"SETTINGS", c.key, u"dflt  ", c.buffer, path), c.expected) << U8(c.key);
  }
  EXPECT_EQ(GetPrivateProfileString(u"Settings", u"Long", u"", 256, path), std::u16string(255, u'a'));
  EXPECT_EQ(GetPrivateProfileString(u"Settings", u"Long", u"", 4096, path), std::u16string(300, u'a'));
  EXPECT_EQ(GetPrivateProfileString(u"Settings", u"Missing", u"default cut", 4, path), u"def");
  EXPECT_EQ(GetPrivateProfileStringBytes(u"Settings", u"Pair", u"", 5, path), "ab");
  EXPECT_EQ(GetPrivateProfileStringBytes(u"Settings", u"Pair", u"", 7, path), "ab\xF0\x9F\x98\x80");

  struct IntCase {
    const char16_t* key;
    int32_t expected;
  } ints[] = {
      {u"Num", 12}, {u"Hex", 31}, {u"Neg", -5}, {u"Wrap", -1}, {u"Over", 0}, {u"Word", 0},
      {u"Plus", 7}, {u"HexNeg", -16}, {u"Empty", 99}, {u"Missing", 99}, {u"Late", 99},
  };
  for (const auto& c : ints) EXPECT_EQ(GetPrivateProfileInt(u"Settings", c.key, 99, path), c.expected) << U8(c.key);
  EXPECT_EQ(GetPrivateProfileUInt(u"Settings", u"Wrap", 0, path), 4294967295u);
  EXPECT_EQ(GetPrivateProfileInt(u"Settings", u"Num", 99, U16(dir.File("none.ini"))), 99);
}

std::string Utf16Be(std::u16string_view text) {
  std::string bytes = TextToUtf16LeBytes(text);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// A file in any encoding people and tools leave settings in is read character for character, and a
// write changes the one line it writes, every other byte (a section the program does not own, the
// line ends) staying as it was, in the file's own encoding.
TEST_F(PrivateProfileTest, ReadsAndWritesBackEveryEncodingByteForByte) {
  const std::u16string wide =
      u"[Other]\r\nName=Liebe Gr\u00fc\u00dfe \u2126\U0001F600\r\n[Settings]\r\nText=Gr\u00fc\u00dfe \u20ac\r\n";
  const std::u16string wideAdded = u"Added=\u00c4rger \u2126\r\n";
  const std::string utf8 = "[Other]\r\nName=Liebe Gr\xC3\xBC\xC3\x9F" "e \xE2\x84\xA6\xF0\x9F\x98\x80\r\n"
                           "[Settings]\r\nText=Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\r\n";
  const std::string utf8Added = "Added=\xC3\x84rger \xE2\x84\xA6\r\n";
  const struct Case {
    const char* name;
    std::string before;
    std::string after;  // with Added written
  } cases[] = {
      {"UTF-8", utf8, utf8 + utf8Added},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF" + utf8 + utf8Added},
      {"UTF-16LE with its mark", "\xFF\xFE" + TextToUtf16LeBytes(wide),
       "\xFF\xFE" + TextToUtf16LeBytes(wide + wideAdded)},
      {"UTF-16BE with its mark", "\xFE\xFF" + Utf16Be(wide), "\xFE\xFF" + Utf16Be(wide + wideAdded)},
      {"UTF-16LE without a mark", TextToUtf16LeBytes(wide), TextToUtf16LeBytes(wide + wideAdded)},
      {"UTF-16BE without a mark", Utf16Be(wide), Utf16Be(wide + wideAdded)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.before);
    EXPECT_EQ(GetPrivateProfileString(u"Other", u"Name", u"", 256, path), u"Liebe Gr\u00fc\u00dfe \u2126\U0001F600");
    EXPECT_EQ(GetPrivateProfileString(u"Settings", u"Text", u"", 256, path), u"Gr\u00fc\u00dfe \u20ac");
    ASSERT_TRUE(WritePrivateProfileString(u"Settings", u"Added", u"\u00c4rger \u2126", path));
    EXPECT_EQ(Text(), c.after);
    EXPECT_EQ(GetPrivateProfileString(u"Settings", u"Added", u"", 256, path), u"\u00c4rger \u2126");
  }

  // An 8-bit file (Windows-1252, Latin-1 as a Latin-1 editor saves it): every byte is a character
  // and stays the byte it was; one the file cannot hold makes it UTF-8 with its mark, whole.
  const std::string latin = "[Other]\r\nName=Liebe Gr\xFC\xDF" "e \x80\x81\r\n[Settings]\r\nText=Gr\xFC\xDF" "e\r\n";
  Put(latin);
  EXPECT_EQ(GetPrivateProfileString(u"Other", u"Name", u"", 256, path), u"Liebe Gr\u00fc\u00dfe \u20ac\u0081");
  EXPECT_EQ(GetPrivateProfileStringBytes(u"Settings", u"Text", u"", 256, path), "Gr\xFC\xDF" "e");  // as it stands
  ASSERT_TRUE(WritePrivateProfileString(u"Settings", u"Added", u"\u00c4rger", path));
  EXPECT_EQ(Text(), latin + "Added=\xC4rger\r\n");
  ProfileSaveEncoding encoding;
  ASSERT_TRUE(WritePrivateProfileStrings(u"Settings", {{u"Added", u"\u2126"}}, path, &encoding));
  EXPECT_EQ(Text(), "\xEF\xBB\xBF[Other]\r\nName=Liebe Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\xC2\x81\r\n"
                    "[Settings]\r\nText=Gr\xC3\xBC\xC3\x9F" "e\r\nAdded=\xE2\x84\xA6\r\n");
  EXPECT_EQ(encoding.from, ProfileEncoding::kWindows1252);
  EXPECT_EQ(encoding.to, ProfileEncoding::kUtf8WithMark);
  // A save whose text would be taken for another encoding when read again is written with a mark:
  // an 8-bit file whose only non-UTF-8 byte goes, and UTF-16 without a mark whose zero bytes would
  // point to the other byte order.
  Put("[Settings]\nA=\xFC\n");
  ASSERT_TRUE(WritePrivateProfileString(u"Settings", u"A", u"\u00c3\u00bc", path));
  EXPECT_EQ(GetPrivateProfileString(u"Settings", u"A", u"", 256, path), u"\u00c3\u00bc");
  EXPECT_EQ(Text(), "\xEF\xBB\xBF[Settings]\nA=\xC3\x83\xC2\xBC\n");
  Put(TextToUtf16LeBytes(u"[S]\nA=1\n"));
  const std::u16string cjk(40, u'\u4e00');
  ASSERT_TRUE(WritePrivateProfileString(u"S", u"A", cjk, path));
  EXPECT_EQ(GetPrivateProfileString(u"S", u"A", u"", 256, path), cjk);
  EXPECT_EQ(Text(), "\xFF\xFE" + TextToUtf16LeBytes(u"[S]\nA=" + cjk + u"\n"));
  // A UTF-8 file with a stray Latin-1 byte is 8-bit as a whole: nothing of it is lost.
  Put("[Settings]\nA=Gr\xC3\xBC\xDF" "e\n");
  ASSERT_TRUE(WritePrivateProfileString(u"Settings", u"B", u"1", path));
  EXPECT_EQ(Text(), "[Settings]\nA=Gr\xC3\xBC\xDF" "e\nB=1\n");
}

// A zero byte an 8-bit or UTF-8 file picked up (a crashed editor, a bad copy, a block a disk left
// zeroed) leaves it what it is: its values read, and a save adds its line in the file's own
// encoding, whether the file's length is odd or even. UTF-16 without a mark is still known by its
// pattern, text mostly in another script and a file of one line among it.
TEST_F(PrivateProfileTest, UnmarkedUtf16IsKnownByItsPatternNotByAStrayZeroByte) {
  const std::string latin = "[S]\r\nA=Gr\xFC\xDF" "e\r\n";
  const std::string utf8 = "[S]\r\nA=Gr\xC3\xBC\xC3\x9F" "e\r\n";
  const std::u16string cyrillic = u"[S]\r\nA=" + std::u16string(300, u'\u0436') + u"\r\nC=2\r\n";
  const struct Case {
    const char* name;
    std::string before;
    std::u16string value;  // what A reads as
    std::string added;     // what a save of B=1 adds at the end
  } cases[] = {
      {"Windows-1252, a zero in a comment, even length", "; crashed\0 here.\r\n"s + latin, u"Gr\u00fc\u00dfe",
       "B=1\r\n"},
      {"Windows-1252, a zero in a comment, odd length", "; crashed\0 here\r\n"s + latin, u"Gr\u00fc\u00dfe", "B=1\r\n"},
      {"UTF-8, a zero in a comment, even length", "; crashed\0 here.\r\n"s + utf8, u"Gr\u00fc\u00dfe", "B=1\r\n"},
      {"UTF-8, a zero in a comment, odd length", "; crashed\0 here\r\n"s + utf8, u"Gr\u00fc\u00dfe", "B=1\r\n"},
      {"a zero right after a line end", "; one\n\0; two\n[S]\nA=1\n"s, u"1", "B=1\n"},
      {"a block a disk left zeroed", "[S]\nA=1\n" + std::string(4096, '\0') + "\n", u"1", "B=1\n"},
      {"UTF-16LE without a mark, mostly Cyrillic", TextToUtf16LeBytes(cyrillic),
       cyrillic.substr(7, 300), TextToUtf16LeBytes(u"B=1\r\n")},
      {"UTF-16BE without a mark, mostly Cyrillic", Utf16Be(cyrillic), cyrillic.substr(7, 300),
       Utf16Be(u"B=1\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string_view(c.name).ends_with("length")) {
      ASSERT_EQ(c.before.size() % 2, std::string_view(c.name).ends_with("odd length") ? 1u : 0u);
    }
    Put(c.before);
    EXPECT_EQ(GetPrivateProfileString(u"S", u"A", u"default", 512, path), c.value);
    EXPECT_TRUE(WritePrivateProfileString(u"S", u"B", u"1", path));
    EXPECT_EQ(Text(), c.before + c.added);
    EXPECT_EQ(GetPrivateProfileString(u"S", u"A", u"default", 512, path), c.value);
  }
  // One line of UTF-16 without a mark or line end is UTF-16 too, and stays so.
  Put(TextToUtf16LeBytes(u"[S]"));
  ASSERT_TRUE(WritePrivateProfileString(u"S", u"B", u"1", path));
  EXPECT_EQ(Text(), TextToUtf16LeBytes(u"[S]\nB=1\n"));
}

// A save writes again the bytes of every line it does not change: each line's own end, a last line
// without one, a key that already reads as the value written (a zero a disk left ends a line), and
// a UTF-8 file's line that holds a stray Latin-1 byte (read as Windows-1252, every other line as
// UTF-8), with or without the mark. A save that changes nothing leaves the file as it was, and a
// later save that needs UTF-8 writes no misread text.
TEST_F(PrivateProfileTest, EveryLineASaveDoesNotChangeKeepsItsBytes) {
  const struct Case {
    const char* name;
    std::string before;
    std::vector<std::pair<std::u16string, std::u16string>> entries;  // written into [S]
    std::vector<std::pair<const char16_t*, const char16_t*>> reads;  // key of [S] or [O], value, after the save
    std::string after;
  } cases[] = {
      {"mixed line ends", "[S]\r\nA=1\nB=2\rC=3\r\n", {{u"C", u"4"}, {u"D", u"5"}},
       {{u"A", u"1"}, {u"B", u"2"}, {u"C", u"4"}}, "[S]\r\nA=1\nB=2\rC=4\r\nD=5\r\n"},
      {"a last line without its end", "[S]\nA=1", {{u"B", u"2"}}, {{u"A", u"1"}}, "[S]\nA=1\nB=2\n"},
      {"a line a zero cut short", "[S]\nA=1\0\0junk\n"s, {{u"A", u"1"}, {u"B", u"2"}}, {{u"A", u"1"}},
       "[S]\nA=1\0\0junk\nB=2\n"s},
      {"a key that already reads as the value", "[S]\r\n  a = \"x y\"  \nB=2", {{u"A", u"x y"}, {u"b", u"2"}},
       {{u"A", u"x y"}}, "[S]\r\n  a = \"x y\"  \nB=2"},
      {"UTF-8 with a stray Latin-1 byte", "[O]\nN=Gr\xC3\xBC\xC3\x9F" "e\n[S]\nA=caf\xE9\n", {{u"B", u"\u2126"}},
       {{u"N", u"Gr\u00fc\u00dfe"}, {u"A", u"caf\u00e9"}, {u"B", u"\u2126"}},
       "[O]\nN=Gr\xC3\xBC\xC3\x9F" "e\n[S]\nA=caf\xE9\nB=\xE2\x84\xA6\n"},
      {"UTF-8 with its mark and a stray Latin-1 byte", "\xEF\xBB\xBF[S]\nA=caf\xE9\nN=Gr\xC3\xBC\n",
       {{u"B", u"\u00e9"}}, {{u"A", u"caf\u00e9"}, {u"N", u"Gr\u00fc"}, {u"B", u"\u00e9"}},
       "\xEF\xBB\xBF[S]\nA=caf\xE9\nN=Gr\xC3\xBC\nB=\xC3\xA9\n"},
      {"a Latin-1 line of a UTF-8 file written again", "[S]\nA=caf\xE9\nN=\xC3\xBC\n", {{u"A", u"th\u00e9"}},
       {{u"A", u"th\u00e9"}, {u"N", u"\u00fc"}}, "[S]\nA=th\xC3\xA9\nN=\xC3\xBC\n"},
      {"an 8-bit file that needs UTF-8", "[S]\nA=Gr\xFC\xDF" "e\n", {{u"B", u"\u2126"}},
       {{u"A", u"Gr\u00fc\u00dfe"}, {u"B", u"\u2126"}}, "\xEF\xBB\xBF[S]\nA=Gr\xC3\xBC\xC3\x9F" "e\nB=\xE2\x84\xA6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.before);
    struct stat before {};
    ASSERT_EQ(stat(dir.File("QAV.ini").c_str(), &before), 0);
    EXPECT_TRUE(WritePrivateProfileStrings(u"S", c.entries, path));
    EXPECT_EQ(Text(), c.after);
    for (const auto& [key, value] : c.reads) {
      const std::u16string read = GetPrivateProfileString(u"S", key, u"", 256, path);
      EXPECT_EQ(read.empty() ? GetPrivateProfileString(u"O", key, u"", 256, path) : read, value) << U8(key);
    }
    struct stat after {};
    ASSERT_EQ(stat(dir.File("QAV.ini").c_str(), &after), 0);
    if (c.after == c.before) EXPECT_EQ(after.st_ino, before.st_ino) << "a save that changes nothing writes nothing";
  }
}

// A settings file kept elsewhere (a synced folder) behind a symbolic link stays behind it: a save
// replaces the file the link leads to, in that file's folder, through a chain of links, relative or
// absolute, and makes it when it is missing; links that go round in a loop are not written.
TEST_F(PrivateProfileTest, ASymbolicLinkStaysALinkAndTheFileBehindItIsWritten) {
  ASSERT_EQ(mkdir(dir.File("synced").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.File("other").c_str(), 0700), 0);
  const std::string target = dir.File("synced/QAV.ini");
  const struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it names
    bool targetThere;
  } cases[] = {
      {"a relative link", {{"QAV.ini", "synced/QAV.ini"}}, true},
      {"an absolute link", {{"QAV.ini", target}}, true},
      {"a chain of links", {{"QAV.ini", "other/link.ini"}, {"other/link.ini", "../synced/QAV.ini"}}, true},
      {"a link to a file not yet made", {{"QAV.ini", "synced/QAV.ini"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(target.c_str());
    for (const auto& [link, named] : c.links) {
      unlink(dir.File(link).c_str());
      ASSERT_EQ(symlink(named.c_str(), dir.File(link).c_str()), 0);
    }
    if (c.targetThere) ASSERT_TRUE(test::WriteFileBytes(target, "[S]\r\nA=1\r\n"));
    EXPECT_TRUE(WritePrivateProfileString(u"S", u"B", u"2", path));
    EXPECT_EQ(test::ReadFileBytes(target), c.targetThere ? "[S]\r\nA=1\r\nB=2\r\n" : "[S]\nB=2\n");
    for (const auto& [link, named] : c.links) {
      char read[4096] = {};
      EXPECT_GT(readlink(dir.File(link).c_str(), read, sizeof read - 1), 0) << link << " is no link any more";
      EXPECT_EQ(std::string(read), named);
    }
    EXPECT_EQ(GetPrivateProfileInt(u"S", u"B", 0, path), 2);
  }
  unlink(dir.File("QAV.ini").c_str());
  ASSERT_EQ(symlink("QAV.ini", dir.File("QAV.ini").c_str()), 0);
  EXPECT_FALSE(WritePrivateProfileString(u"S", u"B", u"2", path));
  struct stat st {};
  EXPECT_EQ(lstat(dir.File("QAV.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A file that cannot be read, or that is read but must not be written (the user froze it, or its
// last byte is half a character), is never written over, and says why; what can be read is used.
TEST_F(PrivateProfileTest, AFileThatCannotBeReadOrWrittenIsLeftAsItIs) {
  using Kind = ProfileFileProblem::Kind;
  const struct {
    const char* name;
    std::string bytes;
    mode_t mode;
    Kind kind;
    const char* why;
    const char16_t* value;  // what A reads as
  } cases[] = {
      {"over the size limit", "[Settings]\nA=1\n;" + std::string(kProfileMaxFileBytes, 'x') + "\n", 0600,
       Kind::kUnreadable, "it is larger than 4 MiB", u"default"},
      {"UTF-16 cut in a character", "\xFF\xFE" + TextToUtf16LeBytes(u"[Settings]\r\nA=1\r\n") + "x", 0600,
       Kind::kNotWritten, "it is UTF-16 text cut in the middle of a character", u"1"},
      {"UTF-16 without a mark, cut", TextToUtf16LeBytes(u"[Settings]\r\nA=1\r\nB=2") + "x", 0600,
       Kind::kNotWritten, "it is UTF-16 text cut in the middle of a character", u"1"},
      {"read-only", "[Settings]\nA=1\n", 0444, Kind::kNotWritten, "it is read-only", u"1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.bytes);
    ASSERT_EQ(chmod(dir.File("QAV.ini").c_str(), c.mode), 0);
    EXPECT_EQ(FindProfileFileProblem(path).kind, c.kind);
    EXPECT_EQ(FindProfileFileProblem(path).why, c.why);
    EXPECT_EQ(GetPrivateProfileString(u"Settings", u"A", u"default", 256, path), c.value);
    EXPECT_FALSE(WritePrivateProfileString(u"Settings", u"A", u"2", path));
    EXPECT_EQ(Text(), c.bytes);
    struct stat st {};
    ASSERT_EQ(stat(dir.File("QAV.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    ASSERT_EQ(unlink(dir.File("QAV.ini").c_str()), 0);
  }
  EXPECT_EQ(FindProfileFileProblem(path).kind, Kind::kNone);  // missing is no problem
  ASSERT_EQ(mkdir(dir.File("QAV.ini").c_str(), 0700), 0);
  EXPECT_EQ(FindProfileFileProblem(path).why, "it is not a file");
  EXPECT_FALSE(WritePrivateProfileString(u"Settings", u"A", u"2", path));
}

// A mark repeated at the start of the text (a file saved twice by a tool that adds one) is still a
// mark: the section behind it is found, and a write lands in it instead of a second section that a
// later read would lose behind the first.
TEST_F(PrivateProfileTest, RepeatedByteOrderMarksHideNoSection) {
  const std::string utf16 = std::string("\xFF\xFE\xFF\xFE", 4) + TextToUtf16LeBytes(u"[Settings]\r\nA=old\r\n");
  for (const std::string& before : {std::string("\xEF\xBB\xBF\xEF\xBB\xBF[Settings]\nA=old\n"), utf16,
                                    std::string("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[Settings]\nA=old\n")}) {
    Put(before);
    EXPECT_EQ(GetPrivateProfileString(u"Settings", u"A", u"", 256, path), u"old");
    EXPECT_EQ(GetPrivateProfileStringBytes(u"Settings", u"A", u"", 256, path), "old");
    ASSERT_TRUE(WritePrivateProfileString(u"Settings", u"A", u"new", path));
    EXPECT_EQ(GetPrivateProfileString(u"Settings", u"A", u"", 256, path), u"new");
    ASSERT_TRUE(WritePrivateProfileString(u"Settings", u"B", u"2", path));
    EXPECT_EQ(GetPrivateProfileString(u"Settings", u"A", u"", 256, path), u"new");
    EXPECT_EQ(GetPrivateProfileString(u"Settings", u"B", u"", 256, path), u"2");
    const std::string expected = before[0] == '\xFF' ? "\xFF\xFE" + TextToUtf16LeBytes(u"[Settings]\r\nA=new\r\nB=2\r\n")
                                                  : "\xEF\xBB\xBF[Settings]\nA=new\nB=2\n";
    EXPECT_EQ(Text(), expected);  // one mark
  }
}

TEST_F(PrivateProfileTest, WritesInPlaceInItsSectionOrAtTheEnd) {
  struct Case {
    const char* before;
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    const char* after;
  } cases[] = {
      {"", u"Settings", u"A", u"1", "[Settings]\nA=1\n"},
      {"[Settings]\r\nA=1\r\nB=2\r\n", u"settings", u"a", u"3", "[Settings]\r\na=3\r\nB=2\r\n"},
      {"[Settings]\nA=1\n\n[Next]\nX=1\n", u"Settings", u"C", u"\"q\"", "[Settings]\nA=1\nC=\"q\"\n\n[Next]\nX=1\n"},
      {"; top\n[Next]\nX=1", u"Settings", u"A", u"", "; top\n[Next]\nX=1\n\n[Settings]\nA=\n"},
      {"[Settings]\nA=1\n[Settings]\nA=2\n", u"Settings", u"A", u"9", "[Settings]\nA=9\n[Settings]\nA=2\n"},
  };
  for (const auto& c : cases) {
    Put(c.before);
    EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path)) << c.before;
    EXPECT_EQ(Text(), c.after) << c.before;
  }

  // Refused writes leave the file as it was: nothing can break a line or name a section by accident.
  Put("[Settings]\nA=1\n");
  const struct {
    const char16_t* section;
    const char16_t* key;
    std::u16string value;
  } refused[] = {
      {u"Settings", u"A", u"line\r\n[Evil]"}, {u"Settings", u"A", u"cr\ronly"}, {u"Settings", u"A", u"lf\n"},
      {u"Settings", u"A", std::u16string(u"zero\0", 5)}, {u"Settings", u"A=B", u"1"}, {u"Settings", u"", u"1"},
      {u"Settings", u"[A", u"1"}, {u"Set]tings", u"A", u"1"}, {u"Set\ntings", u"A", u"1"}, {u"", u"A", u"1"},
  };
  for (const auto& r : refused) EXPECT_FALSE(WritePrivateProfileString(r.section, r.key, r.value, path));
  EXPECT_FALSE(WritePrivateProfileStrings(u"Settings", {{u"B", u"2"}, {u"C", u"bad\n"}}, path));  // all or nothing
  EXPECT_EQ(Text(), "[Settings]\nA=1\n");
  EXPECT_TRUE(WritePrivateProfileStrings(u"Settings", {{u"B", u"2"}, {u"a", u"3"}, {u"B", u"4"}}, path));
  EXPECT_EQ(Text(), "[Settings]\na=3\nB=4\n");
  Put("[Settings]\nA=1\n");

  // The file is created, its folder is not.
  EXPECT_FALSE(WritePrivateProfileString(u"Settings", u"A", u"1", U16(dir.File("missing/QAV.ini"))));
  struct stat st {};
  EXPECT_NE(stat(dir.File("missing").c_str(), &st), 0);
  // A new file is the user's own (it holds the mail password); an existing one keeps its mode.
  ASSERT_TRUE(WritePrivateProfileString(u"Settings", u"A", u"1", U16(dir.File("new.ini"))));
  ASSERT_EQ(stat(dir.File("new.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(chmod(dir.File("QAV.ini").c_str(), 0640), 0);
  ASSERT_TRUE(WritePrivateProfileString(u"Settings", u"A", u"2", path));
  ASSERT_EQ(stat(dir.File("QAV.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Writers in two processes each add their own keys at once; a reader meanwhile always sees a whole
// file; and a writer killed in the middle of its saves leaves a whole file behind.
TEST_F(PrivateProfileTest, SavesAreAtomicAndConcurrentWritersLoseNothing) {
  Put("[Settings]\nBig=" + std::string(20000, 'x') + "\n");
  constexpr int kWrites = 40;
  pid_t writers[2];
  for (int c = 0; c < 2; ++c) {
    writers[c] = fork();
    ASSERT_GE(writers[c], 0);
    if (writers[c] == 0) {
      bool ok = true;
      for (int i = 0; i < kWrites; ++i) {
        ok &= WritePrivateProfileString(u"Settings", Format(u"K%d_%d", c, i), Format(u"%d", i), path);
      }
      _exit(ok ? 0 : 1);
    }
  }
  const pid_t churner = fork();
  ASSERT_GE(churner, 0);
  if (churner == 0) {
    for (int i = 0;; ++i) WritePrivateProfileString(u"Settings", u"Big", std::u16string(20000, i % 2 ? u'y' : u'x'), path);
  }
  for (int i = 0; i < 200; ++i) {
    const std::u16string big = GetPrivateProfileString(u"Settings", u"Big", u"", 30000, path);
    ASSERT_TRUE(big == std::u16string(20000, u'x') || big == std::u16string(20000, u'y')) << big.size();
  }
  for (pid_t w : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(w, &status, 0), w);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  kill(churner, SIGKILL);
  waitpid(churner, nullptr, 0);
  const std::u16string big = GetPrivateProfileString(u"Settings", u"Big", u"", 30000, path);
  EXPECT_TRUE(big == std::u16string(20000, u'x') || big == std::u16string(20000, u'y'));
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_EQ(GetPrivateProfileInt(u"Settings", Format(u"K%d_%d", c, i), -1, path), i);
    }
  }
}

}  // namespace
