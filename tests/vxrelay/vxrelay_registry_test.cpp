// The installation folder and version, read from the registry the application's installer writes.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry_store/registry_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/vxrelay/vxrelay_library.h"

namespace qav::test {
namespace {

constexpr char16_t kKey[] = u"Software\\Quenmark\\Vidralux";

// The library reads the store in the folder QAV_REGISTRY_DIR names, and store_ writes that same
// folder, so each test sees only the values it put there itself.
class VxrelayRegistry : public ::testing::Test {
 protected:
  // The key is created before its value is set. A failed ASSERT here only leaves this helper; the
  // test goes on.
  void Put(RegistryRoot root, std::u16string_view name, const RegistryValue& value) {
    ASSERT_EQ(store_.CreateKey(root, kKey), kRegOk);
    ASSERT_EQ(store_.SetValue(root, kKey, name, value), kRegOk);
  }
  void PutText(RegistryRoot root, std::u16string_view name, std::string_view utf8) {
    Put(root, name, MakeRegistryString(Utf8ToUtf16(utf8)));
  }

  TempDir temp_;
  ScopedEnv registryDir_{"QAV_REGISTRY_DIR", temp_.File("registry")};
  RegistryStore store_{temp_.File("registry")};
};

// Packing is major << 16 | minor, and a third part is ignored. "2.65537" gives 0x20001, so the
// minor keeps only its low 16 bits (65537 & 0xFFFF = 1). ".5" reads the missing major as 0, a
// leading blank is skipped, and text without digits gives 0.
TEST_F(VxrelayRegistry, VersionTextPacksMajorAndMinor) {
  struct Case {
    const char* text;
    int packed;
  } cases[] = {
      {"3", 0x30000},          {"3.12", (3 << 16) | 12}, {"3.12.7", (3 << 16) | 12}, {" 4.2 beta", 0x40002},
      {"2.65537", 0x20001},    {"", 0},                  {"beta", 0},                {".5", 5},
  };
  // Each case overwrites the same value; nothing is cleared between cases.
  for (const auto& c : cases) {
    PutText(RegistryRoot::kLocalMachine, u"Version", c.text);
    EXPECT_EQ(Vxrelay().GetVersion(), c.packed) << '"' << c.text << '"';
  }
}

// Each step builds on the store the step before left behind.
TEST_F(VxrelayRegistry, VersionMissingOrUnusableGivesZero) {
  EXPECT_EQ(Vxrelay().GetVersion(), 0) << "no key";
  Put(RegistryRoot::kLocalMachine, u"Directory", MakeRegistryString(u"/opt/vidralux"));
  EXPECT_EQ(Vxrelay().GetVersion(), 0) << "no value";
  Put(RegistryRoot::kLocalMachine, u"Version", MakeRegistryDword(0x30000));
  EXPECT_EQ(Vxrelay().GetVersion(), 0) << "not a text";
  // The 64 bytes and their terminating zero need 65, one more than the buffer holds, so the whole
  // value is refused. The 63-byte text below fits and parses as 3.0.
  PutText(RegistryRoot::kLocalMachine, u"Version", "3." + std::string(62, '1'));  // 64 bytes
  EXPECT_EQ(Vxrelay().GetVersion(), 0) << "longer than the 64-byte buffer with its zero";
  PutText(RegistryRoot::kLocalMachine, u"Version", "3." + std::string(61, '0'));  // 63 bytes
  EXPECT_EQ(Vxrelay().GetVersion(), 0x30000);
}

// The current user's key is read only while no machine-wide key exists.
TEST_F(VxrelayRegistry, KeyOnlyUnderCurrentUserIsFound) {
  PutText(RegistryRoot::kCurrentUser, u"Version", "3.1");
  PutText(RegistryRoot::kCurrentUser, u"Directory", "/home/u/Vidralux");
  EXPECT_EQ(Vxrelay().GetVersion(), 0x30001);
  ASSERT_NE(Vxrelay().GetDirectory(), nullptr);
  EXPECT_STREQ(Vxrelay().GetDirectory(), "/home/u/Vidralux");

  // A machine-wide key wins, even one without the value.
  ASSERT_EQ(store_.CreateKey(RegistryRoot::kLocalMachine, kKey), kRegOk);
  // An empty machine-wide key alone now decides both answers: 0 and null.
  EXPECT_EQ(Vxrelay().GetVersion(), 0);
  EXPECT_EQ(Vxrelay().GetDirectory(), nullptr);
}

// 5 + 252 + 2 = 259 bytes for `wide`; adding "x" makes 260 bytes, which is refused although it is
// only 259 characters.
TEST_F(VxrelayRegistry, DirectoryUpTo259BytesWholeLongerRefused) {
  const std::string fits = "/opt/" + std::string(254, 'v');          // 259 bytes
  const std::string tooLong = "/opt/" + std::string(255, 'v');       // 260 bytes
  const std::string wide = "/opt/" + std::string(252, 'v') + "\xC3\xA9";  // 259 bytes, 258 characters
  PutText(RegistryRoot::kLocalMachine, u"Directory", fits);
  ASSERT_NE(Vxrelay().GetDirectory(), nullptr);
  EXPECT_EQ(std::string(Vxrelay().GetDirectory()), fits);
  PutText(RegistryRoot::kLocalMachine, u"Directory", wide + "x");
  EXPECT_EQ(Vxrelay().GetDirectory(), nullptr) << "counted in bytes, not characters";
  PutText(RegistryRoot::kLocalMachine, u"Directory", wide);
  ASSERT_NE(Vxrelay().GetDirectory(), nullptr);
  EXPECT_EQ(std::string(Vxrelay().GetDirectory()), wide);
  PutText(RegistryRoot::kLocalMachine, u"Directory", tooLong);
  EXPECT_EQ(Vxrelay().GetDirectory(), nullptr) << "refused, not cut";
  Put(RegistryRoot::kLocalMachine, u"Directory", MakeRegistryBinary("/opt"));
  EXPECT_EQ(Vxrelay().GetDirectory(), nullptr) << "not a text";
}

// The first path is 23 bytes, so 24 bytes cover it and its zero. After "/b" all 22 of the bytes
// after it must be zero, which shows the buffer is cleared, not just overwritten.
TEST_F(VxrelayRegistry, DirectoryBufferIsClearedBeforeEachRead) {
  PutText(RegistryRoot::kLocalMachine, u"Directory", "/opt/a-long-folder-name");
  const char* first = Vxrelay().GetDirectory();
  ASSERT_NE(first, nullptr);
  PutText(RegistryRoot::kLocalMachine, u"Directory", "/b");
  const char* second = Vxrelay().GetDirectory();
  // Both reads return the same pointer, so an earlier result changes with the next read.
  ASSERT_EQ(second, first) << "one buffer per thread";
  EXPECT_EQ(std::string(second, 24), std::string("/b") + std::string(22, '\0'));
}

}  // namespace
}  // namespace qav::test
