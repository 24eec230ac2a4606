/*
 * Tests the command record the device sends to the call client. Each builder formats the text with
 * a fresh odd id, two above the last id handed out by any record, records the command index and
 * the call it names, and zeroes the send count and last send time. A refused argument throws
 * SkypeProtocolError and leaves both the record and the id sequence untouched. Further tests check
 * the UTF-8 wire bytes with their closing NUL, the 1023-unit cut that keeps surrogate pairs whole,
 * copying and Reset, matching replies by id, and distinct ids across threads.
 */
#include "skype/link/device_to_skype_cmd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "skype/link/skype_protocol_error.h"
#include "skype/link/skype_to_device_cmd.h"
#include "skype/link/skype_vocabulary.h"

namespace {

using Builder = std::function<void(DeviceToSkypeCmd&)>;

// One builder call with the text and command index it must produce; the test fills "{id}" from the
// record's own id after the build.
struct BuildCase {
  const char* name;
  Builder build;
  const char16_t* text;  // "{id}" stands for the id
  int32_t cmdIndex;
};

// The cases run in order on one record, so each id is the previous one plus two. The SetIo cases
// show that a port outside 1..65535 is left out when a sound card is named. The Message case shows
// that '%' passes through literally. END_REDIRECT_TO_VM is written as two words, and PING carries
// no "#id" prefix even though it takes an id.
const BuildCase kBuildCases[] = {
    {"Name", [](auto& c) { c.Name(DeviceToSkypeCmd::kProgramName); },
     u"#{id} NAME QAV - Answering Machine for Skype\u2122 users", SkypeCmd::NAME},
    {"Protocol", [](auto& c) { c.Protocol(DeviceToSkypeCmd::kProtocolVersion); }, u"#{id} PROTOCOL 8", SkypeCmd::PROTOCOL},
    {"GetUser", [](auto& c) { c.GetUser(u"caller1", SkypeUserProp::FULLNAME); }, u"#{id} GET USER caller1 FULLNAME",
     SkypeCmd::GET_USER},
    {"GetUserLastProperty", [](auto& c) { c.GetUser(u"caller1", SkypeUserProp::IS_VIDEO_CAPABLE); },
     u"#{id} GET USER caller1 IS_VIDEO_CAPABLE", SkypeCmd::GET_USER},
    {"Call", [](auto& c) { c.Call(u"echo123"); }, u"#{id} CALL echo123", SkypeCmd::CALL},
    {"GetCall", [](auto& c) { c.GetCall(1234, SkypeCallProp::PARTNER_HANDLE); }, u"#{id} GET CALL 1234 PARTNER_HANDLE",
     SkypeCmd::GET_CALL},
    {"AlterCallAnswer", [](auto& c) { c.AlterCall(1234, SkypeCallProp::ANSWER); }, u"#{id} ALTER CALL 1234 ANSWER",
     SkypeCmd::ALTER_CALL},
    {"AlterCallHangup", [](auto& c) { c.AlterCall(7, SkypeCallProp::HANGUP); }, u"#{id} ALTER CALL 7 HANGUP",
     SkypeCmd::ALTER_CALL},
    {"AlterCallTwoWordAction", [](auto& c) { c.AlterCall(7, SkypeCallProp::END_REDIRECT_TO_VM); },
     u"#{id} ALTER CALL 7 END REDIRECT_TO_VM", SkypeCmd::ALTER_CALL},
    {"SetOutputPort", [](auto& c) { c.AlterCallSetIo(1234, SkypeCallProp::SET_OUTPUT, false, 5001); },
     u"#{id} ALTER CALL 1234 SET_OUTPUT PORT=\"5001\"", SkypeCmd::ALTER_CALL},
    {"SetInputSoundCardAndPort", [](auto& c) { c.AlterCallSetIo(1234, SkypeCallProp::SET_INPUT, true, 65535); },
     u"#{id} ALTER CALL 1234 SET_INPUT SOUNDCARD=\"default\", PORT=\"65535\"", SkypeCmd::ALTER_CALL},
    {"SetOutputSoundCardPortZero", [](auto& c) { c.AlterCallSetIo(12, SkypeCallProp::SET_OUTPUT, true, 0); },
     u"#{id} ALTER CALL 12 SET_OUTPUT SOUNDCARD=\"default\"", SkypeCmd::ALTER_CALL},
    {"SetOutputSoundCardPortTooHigh", [](auto& c) { c.AlterCallSetIo(12, SkypeCallProp::SET_OUTPUT, true, 65536); },
     u"#{id} ALTER CALL 12 SET_OUTPUT SOUNDCARD=\"default\"", SkypeCmd::ALTER_CALL},
    {"Message", [](auto& c) { c.Message(u"caller1", u"100% sure, %s stays"); },
     u"#{id} MESSAGE caller1 100% sure, %s stays", SkypeCmd::MESSAGE},
    {"OpenIM", [](auto& c) { c.OpenIM(u"caller1", u"hello there"); }, u"#{id} OPEN IM caller1 hello there",
     SkypeCmd::OPEN_IM},
    {"OpenUserInfo", [](auto& c) { c.OpenUserInfo(u"caller1"); }, u"#{id} OPEN USERINFO caller1", SkypeCmd::OPEN_USERINFO},
    {"GetCurrentUserHandle", [](auto& c) { c.GetCurrentUserHandle(); }, u"#{id} GET CURRENTUSERHANDLE",
     SkypeCmd::GET_CURRENTUSERHANDLE},
    {"GetUserStatus", [](auto& c) { c.GetUserStatus(); }, u"#{id} GET USERSTATUS", SkypeCmd::GET_USERSTATUS},
    {"GetConnStatus", [](auto& c) { c.GetConnStatus(); }, u"#{id} GET CONNSTATUS", SkypeCmd::GET_CONNSTATUS},
    {"GetAudioIn", [](auto& c) { c.GetAudioIn(); }, u"#{id} GET AUDIO_IN", SkypeCmd::GET_AUDIO_IN},
    {"GetAudioOut", [](auto& c) { c.GetAudioOut(); }, u"#{id} GET AUDIO_OUT", SkypeCmd::GET_AUDIO_OUT},
    {"GetVideoIn", [](auto& c) { c.GetVideoIn(); }, u"#{id} GET VIDEO_IN", SkypeCmd::GET_VIDEO_IN},
    {"SetVideoIn", [](auto& c) { c.SetVideoIn(u"Integrated Camera"); }, u"#{id} SET VIDEO_IN Integrated Camera",
     SkypeCmd::SET_VIDEO_IN},
    {"Ping", [](auto& c) { c.Ping(); }, u"PING", SkypeCmd::PING},
};

TEST(DeviceToSkypeCmd, BuildersFormatEachCommandAndStepTheIdByTwo) {
  DeviceToSkypeCmd cmd;
  int32_t previousId = 0;
  for (const BuildCase& c : kBuildCases) {
    SCOPED_TRACE(c.name);
    // A nonzero count and time are set before every build, so the checks below prove that each
    // builder resets them.
    cmd.SetSendCount(2);
    cmd.SetLastSendTimeMs(99);
    c.build(cmd);
    // Ids are always odd, so 0 can only mean that no case has run yet.
    if (previousId != 0) {
      EXPECT_EQ(cmd.GetId(), previousId + 2);  // a PING takes an id too
    }
    previousId = cmd.GetId();
    EXPECT_EQ(cmd.GetId() % 2, 1);
    // Both sides are compared as UTF-8 so a failure prints readably. For id 7, "#{id} CALL
    // echo123" becomes "#7 CALL echo123".
    EXPECT_EQ(qav::U8(cmd.GetText()), qav::U8(qav::ReplaceAll(c.text, u"{id}", qav::Format(u"%d", cmd.GetId()))));
    EXPECT_EQ(cmd.GetCmdIndex(), c.cmdIndex);
    EXPECT_EQ(cmd.GetSendCount(), 0);
    EXPECT_EQ(cmd.GetLastSendTimeMs(), 0);
    // The call a command names is the number after "CALL " in a GET CALL or ALTER CALL, and none
    // for every other command, also on a record that named one before.
    const std::u16string text(c.text);
    const bool namesCall = c.cmdIndex == SkypeCmd::GET_CALL || c.cmdIndex == SkypeCmd::ALTER_CALL;
    // For "#{id} ALTER CALL 1234 ANSWER", the text after "CALL " is "1234 ANSWER". Its first word
    // is "1234", which parses to 1234. A CALL command names none, because it is neither GET_CALL
    // nor ALTER_CALL.
    EXPECT_EQ(cmd.GetCallId(), namesCall ? qav::ParseInt32(qav::Split(text.substr(text.find(u"CALL ") + 5), u' ')[0])
                                         : std::nullopt);
  }
}

// Exits with 0 when the first two commands of the process get the ids 1 and 3.
void ExitWithFirstIdsCheck() {
  // The two records are built in this order in a fresh process, so the shared sequence must give
  // the first record 1 and the second record 3.
  DeviceToSkypeCmd first;
  DeviceToSkypeCmd second;
  first.GetUserStatus();
  second.Ping();
  std::exit(first.GetId() == 1 && second.GetId() == 3 ? 0 : 1);
}

TEST(DeviceToSkypeCmd, TheFirstIdOfARunIsOne) {
  // A fresh process: this death-test style re-executes the binary for the statement alone.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern accepts any output; only exit code 0 passes.
  EXPECT_EXIT(ExitWithFirstIdsCheck(), testing::ExitedWithCode(0), "");
}

// Refused: empty handles, property indexes out of range (24 for users, 37 for calls, -1), call
// properties a get or alter does not allow, a SetIo with nothing to set (no card and port 0),
// ports outside 0..65535, and SetIo with an action other than SET_INPUT or SET_OUTPUT.
TEST(DeviceToSkypeCmd, RefusedArgumentsThrowAndSpendNoId) {
  const struct {
    const char* name;
    Builder build;
  } refusals[] = {
      {"Name empty", [](auto& c) { c.Name(u""); }},
      {"GetUser empty handle", [](auto& c) { c.GetUser(u"", SkypeUserProp::FULLNAME); }},
      {"GetUser property 24", [](auto& c) { c.GetUser(u"caller1", 24); }},
      {"GetUser property -1", [](auto& c) { c.GetUser(u"caller1", -1); }},
      {"Call empty", [](auto& c) { c.Call(u""); }},
      {"GetCall CONF_PARTICIPANT", [](auto& c) { c.GetCall(1, SkypeCallProp::CONF_PARTICIPANT); }},
      {"GetCall 37", [](auto& c) { c.GetCall(1, 37); }},
      {"GetCall -1", [](auto& c) { c.GetCall(1, -1); }},
      {"AlterCall JOIN_CONFERENCE", [](auto& c) { c.AlterCall(1, SkypeCallProp::JOIN_CONFERENCE); }},
      {"AlterCall DTMF_SEND", [](auto& c) { c.AlterCall(1, SkypeCallProp::DTMF_SEND); }},
      {"AlterCall 37", [](auto& c) { c.AlterCall(1, 37); }},
      {"SetIo empty list", [](auto& c) { c.AlterCallSetIo(1, SkypeCallProp::SET_INPUT, false, 0); }},
      {"SetIo negative port", [](auto& c) { c.AlterCallSetIo(1, SkypeCallProp::SET_INPUT, false, -5); }},
      {"SetIo port too high", [](auto& c) { c.AlterCallSetIo(1, SkypeCallProp::SET_OUTPUT, false, 65536); }},
      {"SetIo other action", [](auto& c) { c.AlterCallSetIo(1, SkypeCallProp::ANSWER, true, 5000); }},
      {"Message empty handle", [](auto& c) { c.Message(u"", u"text"); }},
      {"OpenIM empty handle", [](auto& c) { c.OpenIM(u"", u"text"); }},
      {"OpenUserInfo empty", [](auto& c) { c.OpenUserInfo(u""); }},
  };
  DeviceToSkypeCmd cmd;
  // A valid command first gives a non-empty text and an id that every refusal must leave
  // unchanged.
  cmd.GetConnStatus();
  const std::u16string text(cmd.GetText());
  const int32_t id = cmd.GetId();
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    EXPECT_THROW(r.build(cmd), qav::SkypeProtocolError);
    EXPECT_EQ(cmd.GetId(), id);
    EXPECT_EQ(cmd.GetText(), text);
  }
  // A new record's PING gets exactly id + 2, which proves that no refusal spent an id from the
  // shared sequence.
  DeviceToSkypeCmd next;
  next.Ping();
  EXPECT_EQ(next.GetId(), id + 2);
}

TEST(DeviceToSkypeCmd, WireBytesAreUtf8WithTheNul) {
  DeviceToSkypeCmd cmd;
  cmd.Name(DeviceToSkypeCmd::kProgramName);
  const std::string expected =
      "#" + std::to_string(cmd.GetId()) + " NAME QAV - Answering Machine for Skype\xE2\x84\xA2 users" + std::string(1, '\0');
  // The expected bytes end with one NUL, so GetWireBytes must append it exactly once.
  EXPECT_EQ(cmd.GetWireBytes(), expected);
  EXPECT_EQ(cmd.GetText().size() + 2, expected.size() - 1);  // "™" is one unit, three bytes
}

TEST(DeviceToSkypeCmd, LongTextIsCutAt1023UnitsWithoutSplittingAPair) {
  const std::u16string emoji = u"\U0001F600";  // the surrogate pair D83D DE00
  // Each body is made from `room`, the number of units that brings the command to exactly 1023.
  const struct {
    const char* name;
    std::function<std::u16string(size_t room)> body;
    size_t expectedLength;
    char16_t lastUnit;
  } cases[] = {
      {"fits exactly", [](size_t room) { return std::u16string(room, u'x'); }, 1023, u'x'},
      {"one over", [](size_t room) { return std::u16string(room, u'x') + u"y"; }, 1023, u'x'},
      {"far over", [](size_t) { return std::u16string(5000, u'x'); }, 1023, u'x'},
      {"pair across the cut", [&](size_t room) { return std::u16string(room - 1, u'x') + emoji; }, 1022, u'x'},
      {"pair ends at the cut", [&](size_t room) { return std::u16string(room - 2, u'x') + emoji; }, 1023, 0xDE00},
  };
  // In "pair across the cut" the high half lands on unit 1023, so the whole pair is dropped and
  // 1022 units remain. In "pair ends at the cut" the pair fills units 1022 and 1023 and is kept,
  // so the text ends with DE00.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The probe takes one id, so the next command gets the probe's id + 2 and its prefix length is
    // known before it is built. For example, probe id 41 gives "#43 MESSAGE caller1 ", which is 20
    // units, leaving a room of 1003.
    DeviceToSkypeCmd probe;
    probe.Ping();
    const size_t prefix = qav::Format(u"#%d MESSAGE caller1 ", probe.GetId() + 2).size();
    DeviceToSkypeCmd cmd;
    cmd.Message(u"caller1", c.body(1023 - prefix));
    // If the id is not the one the prefix was measured with, the room is wrong, so the case stops
    // here.
    ASSERT_EQ(cmd.GetId(), probe.GetId() + 2);
    EXPECT_EQ(cmd.GetText().size(), c.expectedLength);
    EXPECT_EQ(cmd.GetText().back(), c.lastUnit);
    EXPECT_EQ(cmd.GetWireBytes().find("\xEF\xBF\xBD"), std::string::npos);  // no U+FFFD from a lone half
  }
}

TEST(DeviceToSkypeCmd, CopiesKeepEveryField) {
  DeviceToSkypeCmd cmd;
  cmd.Message(u"caller1", u"hello");
  cmd.SetSendCount(2);
  cmd.SetLastSendTimeMs(1'234'567'890'123);
  const DeviceToSkypeCmd copy(cmd);
  DeviceToSkypeCmd assigned;
  // `assigned` first holds a PING, so the assignment must overwrite every field of it.
  assigned.Ping();
  assigned = cmd;
  // The cast gives both pointers one type, as the braced list requires.
  for (const DeviceToSkypeCmd* c : {&copy, static_cast<const DeviceToSkypeCmd*>(&assigned)}) {
    EXPECT_EQ(c->GetId(), cmd.GetId());
    EXPECT_EQ(c->GetCmdIndex(), SkypeCmd::MESSAGE);
    EXPECT_EQ(c->GetText(), cmd.GetText());
    EXPECT_EQ(c->GetSendCount(), 2);
    EXPECT_EQ(c->GetLastSendTimeMs(), 1'234'567'890'123);
  }
  DeviceToSkypeCmd action;
  action.AlterCall(1234, SkypeCallProp::HANGUP);
  // This record carries the action fields, which the copy must keep too: the call id, the
  // queued-for-client stamp and the call word time.
  action.StampQueued(4'000, 0x1234'00000001);
  action.SetCallWordAtMs(35'000);
  const DeviceToSkypeCmd actionCopy(action);
  EXPECT_EQ(actionCopy.GetCallId(), 1234);
  EXPECT_EQ(actionCopy.GetQueuedForClient(), 0x1234'00000001u);
  EXPECT_EQ(actionCopy.GetCallWordAtMs(), 35'000);
  // Reset must clear the text and zero the send bookkeeping.
  cmd.Reset();
  EXPECT_TRUE(cmd.GetText().empty());
  EXPECT_EQ(cmd.GetSendCount(), 0);
  EXPECT_EQ(cmd.GetLastSendTimeMs(), 0);
}

// IsReplyTo compares only the "#id" of the received line with the command's id; the rest of the
// line is ignored.
TEST(DeviceToSkypeCmd, AReplyMatchesByIdOnly) {
  DeviceToSkypeCmd cmd;
  cmd.GetCall(1234, SkypeCallProp::STATUS);
  const std::u16string id = qav::Format(u"%d", cmd.GetId());
  const std::u16string other = qav::Format(u"%d", cmd.GetId() + 2);
  const struct {
    std::u16string line;
    bool answers;
  } cases[] = {
      {u"#" + id + u" CALL 1234 STATUS RINGING", true},
      {u"#" + id + u" OK", true},  // unreadable, but its id still answers the command
      {u"#" + other + u" CALL 1234 STATUS RINGING", false},
      {u"CALL 1234 STATUS RINGING", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qav::U8(c.line));
    SkypeToDeviceCmd received;
    // Parse may throw on a line it cannot read, such as "#id OK". The catch keeps the partly
    // parsed record, so the check shows that its id alone decides the match.
    try {
      received.Parse(c.line);
    } catch (const qav::SkypeProtocolError&) {
    }
    EXPECT_EQ(cmd.IsReplyTo(received), c.answers);
  }
  // The overload that takes a bare id matches no command for -1.
  EXPECT_FALSE(cmd.IsReplyTo(-1));
}

// Four threads each build 5000 commands on their own record. All 20000 ids must be distinct, so no
// id is handed out twice under concurrent builds.
TEST(DeviceToSkypeCmd, IdsStayDistinctAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 5000;
  std::vector<std::vector<int32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread appends only to its own ids[t], so the vectors need no lock.
    threads.emplace_back([&ids, t] {
      DeviceToSkypeCmd cmd;
      for (int i = 0; i < kPerThread; ++i) {
        cmd.GetUserStatus();
        ids[t].push_back(cmd.GetId());
      }
    });
  }
  // Every thread is joined before any vector is read.
  for (auto& thread : threads) thread.join();
  std::set<int32_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
}

}  // namespace
