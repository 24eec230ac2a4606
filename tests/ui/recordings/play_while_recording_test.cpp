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
#include "tests/ui/recordings/list_view_rows.h"
#include "tests/ui/recordings/posted_sheet.h"
#include "ui/controls/button_ssl.h"

namespace {

using namespace answering;
using qav::test::ChildProcess;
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
  }
  void TearDown() override {
    sheet_.reset();
    qav::SetMessageBoxHandler(nullptr);
    AnsweringEndToEndTest::TearDown();
  }

  // What the only row's new/heard mark says to a screen reader.
  QString RowMark() {
    const QModelIndex row = qav::test::RowIndex(sheet_->Page().List(), 0);
    return row.siblingAtColumn(CDlgMessages::kNewMarkColumn).data(Qt::AccessibleTextRole).toString();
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

}  // namespace
