// Moving a recordings folder while the answering machine runs: the options page's move, answered
// through its boxes, with the real call machine, audio thread and simulated call client
// (tests/skype/answering_fixture.h). The new place is a file system of its own (a tmpfs), so the
// move copies each file and then deletes it, as it does to another disk.
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calls/conversation.h"
#include "tests/skype/answering_fixture.h"
#include "tests/support/small_tmpfs.h"
#include "tests/ui/options/option_test_controls.h"
#include "tests/ui/options/options_fixture.h"
#include "ui/options/dlg_opt_advanced.h"

namespace {

namespace fs = std::filesystem;
using namespace answering;
using qav::test::ChildProcess;

class FolderMoveWhileAnsweringTest : public AnsweringEndToEndTest {
 protected:
  struct ChoosingSheet : qav::test::FakeOptionsSheet {
    std::optional<std::u16string> ChooseFolder(QWidget*, const std::u16string&, const std::u16string&) override {
      return chosen;
    }
    std::optional<std::u16string> chosen;
  };
  // Boxes answered OK. While the first one is up, `whileUp` runs: the real box runs a loop of its
  // own there, in which the calls go on.
  struct Boxes : qav::MessageBoxHandler {
    int Show(std::u16string_view text, std::u16string_view, uint32_t) override {
      texts.emplace_back(text);
      if (whileUp) std::exchange(whileUp, nullptr)();
      return qav::IDOK;
    }
    std::vector<std::u16string> texts;
    std::function<void()> whileUp;
  };

  void SetUp() override {
    AnsweringEndToEndTest::SetUp();
    qav::SetMessageBoxHandler(&boxes);
  }
  void TearDown() override {
    qav::SetMessageBoxHandler(nullptr);
    AnsweringEndToEndTest::TearDown();
  }

  // The user picks the new place for one kind of recording on the advanced page, and the boxes
  // that brings up are answered OK.
  void MoveTo(const char* browse, const std::string& root) {
    CDlgOptAdvanced page(sheet, nullptr);
    sheet.chosen = qav::U16(root);
    boxes.texts.clear();
    qav::test::Click(qav::test::Find<QWidget>(&page, browse));
  }

  // The conversation the user records with caller `caller`, picked up and recording.
  void PickUpAndRecord(ChildProcess& client, int32_t callId, const std::string& caller) {
    client.WriteLine("ring " + std::to_string(callId) + " " + caller + " audio=" + callerWav_);
    ASSERT_TRUE(ServeUntil([&] { return StateOf(callId) == ST_WAIT_ANSWERING_TIMER_EXPIRE; }));
    client.WriteLine("status " + std::to_string(callId) + " INPROGRESS");
    ASSERT_TRUE(ServeUntil([&] { return StateOf(callId) == ST_CALL_INPROGRESS; }));
    ASSERT_TRUE(dispatcher_->PostRecordConversation(callId, true));
    ASSERT_TRUE(ServeUntil([&] { return StateOf(callId) == ST_CONV_RECORDING; }));
    ASSERT_TRUE(ClientSays(client, "audio " + std::to_string(callId) + " input"));
  }
  static std::string ConversationFile(const CConversation& conversation) {
    return qav::U8(g_ConversationCollection.GetConversationsFolder() + conversation.GetAudioFileName());
  }
  // Until the conversation's file holds `seconds` of the stereo recording (64000 bytes a second).
  void WaitForConversation(const CConversation& conversation, double seconds) {
    ASSERT_TRUE(ServeUntil([&] {
      std::error_code error;
      const uintmax_t size = fs::file_size(ConversationFile(conversation), error);
      return !error && size >= 46 + seconds * 64000;
    }));
  }
  static double SoxSeconds(const std::string& path) { return std::atof(Output("soxi -D " + Quote(path)).c_str()); }

  ChoosingSheet sheet;
  Boxes boxes;
};

// A call answered while the move's question is up records into the folder being moved: the move is
// refused once the question is answered, and the message, recorded on, keeps everything the caller
// said. Once the call has ended the move takes every message, whole. The same for a conversation
// the user records while the question is up.
TEST_F(FolderMoveWhileAnsweringTest, ARecordingThatStartsWhileTheQuestionIsUpIsNeverCutByTheMove) {
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_NO_FATAL_FAILURE(StartClientAndProgram(client));
  const std::string usb = temp_.File("usb");
  qav::test::SmallDisk disk(usb, 16 << 20);
  if (!disk.mounted()) {
    if (std::getenv("CI") != nullptr) FAIL() << qav::test::kNeedsSecondFileSystem;
    GTEST_SKIP() << qav::test::kNeedsSecondFileSystem;
  }
  const std::u16string refusal = GetLangString(IDS_OPT_ADVANCED_MOVE_WHILE_RECORDING);
  const std::u16string refusalOpening = refusal.substr(0, refusal.find(u'%'));

  // Voice messages.
  RingAndAnswer(client, 1401, "caller1");
  WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds);
  HangUp(client, 1401);
  boxes.whileUp = [&] {
    RingAndAnswer(client, 1402, "caller2");
    WaitForVoice(1);
  };
  MoveTo("messagesBrowse", usb);
  ASSERT_EQ(boxes.texts.size(), 2u) << "the question, then why nothing moved";
  EXPECT_EQ(boxes.texts[1].find(refusalOpening), 0u) << qav::U8(boxes.texts[1]);
  EXPECT_FALSE(fs::exists(usb + "/My Received Voice Messages"));
  WaitForVoice(kCallerVoiceSeconds - kGreetingSeconds);
  HangUp(client, 1402);
  ASSERT_EQ(g_MessageCollection.GetCount(), 2u);
  for (const CMessage* message : g_MessageCollection.GetMessages()) {
    ExpectCallersVoice(*message, kCallerVoiceSeconds - kGreetingSeconds);
  }

  MoveTo("messagesBrowse", usb);
  EXPECT_EQ(boxes.texts.size(), 1u) << "the question alone";
  EXPECT_EQ(g_RcvdMsgsFolderPath.Get(), qav::U16(usb + "/"));
  for (const CMessage* message : g_MessageCollection.GetMessages()) {
    EXPECT_EQ(qav::U8(message->GetFilePath()).rfind(usb, 0), 0u) << qav::U8(message->GetFilePath());
    ExpectCallersVoice(*message, kCallerVoiceSeconds - kGreetingSeconds);
  }

  // A conversation.
  boxes.whileUp = [&] {
    PickUpAndRecord(client, 1403, "caller3");
    WaitForConversation(*g_CallCollection.Get(1403)->GetConversation(), 0.5);
  };
  MoveTo("conversationsBrowse", usb);
  ASSERT_EQ(boxes.texts.size(), 2u) << "the question, then why nothing moved";
  EXPECT_EQ(boxes.texts[1].find(refusalOpening), 0u) << qav::U8(boxes.texts[1]);
  EXPECT_FALSE(fs::exists(usb + "/My Recorded Conversations"));
  const CConversation& conversation = *g_CallCollection.Get(1403)->GetConversation();
  WaitForConversation(conversation, kCallerVoiceSeconds);
  client.WriteLine("hangup 1403");
  ASSERT_TRUE(ServeUntil([&] { return StateOf(1403) == ST_CALL_DONE; }));
  const double recorded = SoxSeconds(ConversationFile(conversation));
  EXPECT_GE(recorded, kCallerVoiceSeconds);
  EXPECT_EQ(conversation.GetDuration(), static_cast<int32_t>(std::ceil(recorded)));

  MoveTo("conversationsBrowse", usb);
  EXPECT_EQ(boxes.texts.size(), 1u) << "the question alone";
  EXPECT_EQ(ConversationFile(conversation).rfind(usb, 0), 0u);
  EXPECT_DOUBLE_EQ(SoxSeconds(ConversationFile(conversation)), recorded);

  // The next start finds everything where it now is.
  const std::vector<Listed> messages = ListedMessages();
  const std::vector<std::u16string> conversations = ListedConversations();
  StopProgram();
  StartProgram();
  EXPECT_EQ(ListedMessages(), messages);
  EXPECT_EQ(ListedConversations(), conversations);
}

}  // namespace
