// Playing a voice message while its caller still speaks, from end to end: the simulated call client
// in a process of its own rings, the program's real link, call machine and audio thread answer and
// record the message (tests/skype/answering_fixture.h), and the voice messages page of the sheet
// the program builds lists it as it records.
#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/language_tables.h"
#include "platform/message_box.h"
#include "tests/skype/answering_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/ui/recordings/list_view_rows.h"
#include "tests/ui/recordings/player_hand.h"
#include "tests/ui/recordings/posted_sheet.h"
#include "ui/controls/button_ssl.h"

namespace {

using namespace answering;
using qav::test::ChildProcess;
using qav::test::PlayerHand;
using qav::test::PostedSheet;

class PlayWhileRecordingTest : public AnsweringEndToEndTest {
 protected:
  // Every box that comes up, answered OK.
  struct Boxes : qav::MessageBoxHandler {
    int Show(std::u16string_view text, std::u16string_view, uint32_t) override {
      shown.emplace_back(text);
      return qav::IDOK;
    }
    std::vector<std::u16string> shown;
  };

  void SetUp() override {
    AnsweringEndToEndTest::SetUp();
    qav::SetMessageBoxHandler(&boxes);
    CDlgMessages::Sort() = {};  // newest first, whatever an earlier test left
  }
  void TearDown() override {
    sheet_.reset();
    qav::SetMessageBoxHandler(nullptr);
    AnsweringEndToEndTest::TearDown();
  }

  // What the row's new/heard mark says to a screen reader (the only row's by default).
  QString RowMark(int row = 0) {
    const QModelIndex index = qav::test::RowIndex(sheet_->Page().List(), row);
    return index.siblingAtColumn(CDlgMessages::kNewMarkColumn).data(Qt::AccessibleTextRole).toString();
  }
  // The row whose caller's text begins so; -1 when none does.
  int RowOfCaller(const QString& caller) {
    const QTreeView* list = sheet_->Page().List();
    for (int row = 0; row < qav::test::RowCount(list); ++row) {
      if (qav::test::RowText(list, row).startsWith(caller)) return row;
    }
    return -1;
  }

  Boxes boxes;
  std::unique_ptr<PostedSheet> sheet_;
};

// The page comes up as a message starts, so the user may well play it while the caller still
// speaks. Every way of playing passes over a message being recorded: no player, no notice that
// the caller left nothing. The caller speaks on and hangs up, and the whole message is kept new:
// the mark in its file's name, the row's mark, the tab's count and the tray's flag.
TEST_F(PlayWhileRecordingTest, PlayingAMessageStillBeingRecordedLeavesItNewAndWhole) {
  struct Way {
    const char* name;
    std::function<void(PostedSheet&)> play;
  };
  const Way ways[] = {
      {"a double click on the row",
       [](PostedSheet& sheet) {
         QTreeView* list = sheet.Page().List();
         const QPoint at = list->visualRect(qav::test::RowIndex(list, 0)).center();
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
         QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
       }},
      {"the Play button",
       [](PostedSheet& sheet) {
         qav::test::SelectRows(sheet.Page().List(), {0});
         QTest::mouseClick(sheet.Page().PlayButton(), Qt::LeftButton);
       }},
      {"the menu's Play",
       [](PostedSheet& sheet) {
         CDlgMessages& page = sheet.Page();
         qav::test::SelectRows(page.List(), {0});
         const VoiceMessageId id = CDlgMessages::RowId(qav::test::RowIndex(page.List(), 0));
         ASSERT_EQ(page.ContextMenu(id).front().id, CDlgMessages::kCmdPlay);
         page.RunCommand(CDlgMessages::kCmdPlay, id);
       }},
      {"the tray's Play New Messages",
       [](PostedSheet& sheet) {
         sheet.Sheet().PlayNewMessages();
         QApplication::processEvents();
       }},
  };
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  sheet_ = std::make_unique<PostedSheet>(u"owner.one");
  sheet_->Sheet().Window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet_->Sheet().Window()));
  const double spoken = kCallerVoiceSeconds - kGreetingSeconds;
  int32_t callId = 1500;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // The message of the way before goes, file and all, as the page's Delete takes it.
    for (CMessage* message : g_MessageCollection.GetMessages()) {
      message->DeleteFile();
      g_MessageCollection.del(message);
    }
    sheet_->Changed();
    ASSERT_EQ(qav::test::RowCount(sheet_->Page().List()), 0);
    boxes.shown.clear();

    ++callId;
    ASSERT_TRUE(RingAndAnswer(client, callId, "caller1"));
    ASSERT_TRUE(WaitForVoice(0.5));
    sheet_->Deliver(mainWindow);
    ASSERT_EQ(sheet_->Duration(), "Recording...");
    ASSERT_EQ(g_MessageCollection.GetNumNewSavedVoiceMessages(), 1);

    way.play(*sheet_);
    EXPECT_TRUE(boxes.shown.empty()) << qav::U8(boxes.shown.front());
    EXPECT_EQ(g_MessageCollection.GetNumNewSavedVoiceMessages(), 1) << "marked heard while it records";
    ASSERT_EQ(StateOf(callId), ST_MESSAGE_RECORDING);

    ASSERT_TRUE(WaitForVoice(spoken));
    ASSERT_TRUE(HangUp(client, callId));
    sheet_->Deliver(mainWindow);
    ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
    const CMessage& message = *g_MessageCollection.GetMessages().front();
    ExpectCallersVoice(message, spoken);
    EXPECT_EQ(sheet_->Duration(), std::to_string(message.GetDuration()) + " sec");
    EXPECT_NE(message.GetFileName().find(u".n."), std::u16string::npos) << qav::U8(message.GetFileName());
    EXPECT_EQ(RowMark(), QString::fromStdU16String(GetLangString(IDS_MESSAGES_TAB_MARK_NEW)));
    const std::u16string tab = sheet_->Page().GetTabTitle();
    EXPECT_NE(tab.find(u"(1/1)"), std::u16string::npos) << qav::U8(tab);
    EXPECT_TRUE(g_bTrayNewMessageFlag);
    EXPECT_TRUE(boxes.shown.empty()) << qav::U8(boxes.shown.front());
  }
}

// A call is being recorded while the user plays an older message: the audio thread holds the
// sound for the call and refuses the player. The user is told so (the player's box that it could
// not play the file) and the player stays open, stopped; the message stays new, in its file's
// name, its row, the tab's count. A double click on the row being recorded plays nothing at all,
// not the message below it. Once the call has ended, Play plays the older message, and only then
// is it marked heard.
TEST_F(PlayWhileRecordingTest, AMessageIsHeardOnlyOnceItSoundsAndTheRowBeingRecordedPlaysNothing) {
  qav::test::ScopedEnv virtualSound{"QAV_SOUND_DEVICE", "virtual"};
  ChildProcess client(QAV_SIM_CALLCLIENT, {"--stdin"});
  ASSERT_TRUE(StartClientAndProgram(client));
  sheet_ = std::make_unique<PostedSheet>(u"owner.one");
  sheet_->Sheet().Window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet_->Sheet().Window()));
  CDlgMessages& page = sheet_->Page();
  QTreeView* list = page.List();
  const double spoken = kCallerVoiceSeconds - kGreetingSeconds;

  ASSERT_TRUE(RingAndAnswer(client, 1601, "bob"));
  ASSERT_TRUE(WaitForVoice(spoken));
  ASSERT_TRUE(HangUp(client, 1601));
  ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
  CMessage* older = g_MessageCollection.GetMessages().front();
  const std::u16string olderFile = older->GetFileName();
  ASSERT_NE(olderFile.find(u".n."), std::u16string::npos) << qav::U8(olderFile);
  ASSERT_TRUE(RingAndAnswer(client, 1602, "caller1"));
  ASSERT_TRUE(WaitForVoice(0.5));
  sheet_->Deliver(mainWindow);
  ASSERT_EQ(qav::test::RowCount(list), 2);
  // The row being recorded above the older message, as the newest first puts it when their
  // times differ; by the callers otherwise.
  if (RowOfCaller("caller1") != 0) page.OnColumnClick(CDlgMessages::kCallerColumn);
  if (RowOfCaller("caller1") != 0) page.OnColumnClick(CDlgMessages::kCallerColumn);
  ASSERT_EQ(RowOfCaller("caller1"), 0);
  ASSERT_EQ(qav::test::RowText(list, 0, CDlgMessages::kDurationColumn), "Recording...");
  const int olderRow = RowOfCaller("bob");
  ASSERT_EQ(olderRow, 1);

  PlayerHand hand(audioDriver_);
  struct Way {
    const char* name;
    std::function<void()> play;
    std::vector<std::u16string> players;  // the files the players opened
    std::vector<std::u16string> boxes;
  };
  const Way ways[] = {
      {"Play on the older message",
       [&] {
         qav::test::SelectRows(list, {olderRow});
         QTest::mouseClick(page.PlayButton(), Qt::LeftButton);
       },
       {olderFile},
       {GetLangString(IDS_ERROR_MESSAGE_FAILED_TO_PLAY_AUDIO_FILE) + older->GetFilePath()}},
      {"a double click on the row being recorded",
       [&] {
         const QPoint at = list->visualRect(qav::test::RowIndex(list, 0)).center();
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
         QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
       },
       {},
       {}},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    boxes.shown.clear();
    hand.Start();
    way.play();
    hand.Stop();
    EXPECT_EQ(hand.played, way.players);
    EXPECT_EQ(hand.playing, std::vector<bool>(way.players.size(), false));
    EXPECT_EQ(boxes.shown, way.boxes);
    EXPECT_EQ(older->GetFileName(), olderFile) << "marked heard";
    EXPECT_EQ(g_MessageCollection.GetNumNewSavedVoiceMessages(), 2);
    sheet_->Deliver(mainWindow);
    EXPECT_EQ(RowMark(olderRow), QString::fromStdU16String(GetLangString(IDS_MESSAGES_TAB_MARK_NEW)));
    const std::u16string tab = page.GetTabTitle();
    EXPECT_NE(tab.find(u"(2/2)"), std::u16string::npos) << qav::U8(tab);
    ASSERT_EQ(StateOf(1602), ST_MESSAGE_RECORDING);
  }

  // The call ends: the sound is free, and the older message plays and is heard now.
  ASSERT_TRUE(WaitForVoice(spoken));
  ASSERT_TRUE(HangUp(client, 1602));
  sheet_->Deliver(mainWindow);
  boxes.shown.clear();
  qav::test::SelectRows(list, {RowOfCaller("bob")});
  hand.Start();
  QTest::mouseClick(page.PlayButton(), Qt::LeftButton);
  hand.Stop();
  // Its sound started (the audio thread's clock runs on, so it may have ended by now): no box.
  ASSERT_EQ(hand.played.size(), 1u);
  EXPECT_TRUE(boxes.shown.empty()) << qav::U8(boxes.shown.front());
  EXPECT_EQ(hand.played.front(), older->GetFileName());
  EXPECT_NE(older->GetFileName().find(u".s."), std::u16string::npos) << qav::U8(older->GetFileName());
  EXPECT_EQ(g_MessageCollection.GetNumNewSavedVoiceMessages(), 1);
  ExpectCallersVoice(*older, spoken);
}

}  // namespace
