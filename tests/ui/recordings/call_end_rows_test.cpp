// A voice message's row on the messages page from the call's answer to its end: the real call
// machine on virtual time (the client's statuses brought as the dispatcher brings them, the audio
// thread a double that answers as told), the sheet as the program builds it, and what the call
// machine posts to the main window passed on to the sheet as the main window passes it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "audio/wave_mem_file.h"
#include "calls/call_fsm_states.h"
#include "foundation/settings.h"
#include "tests/support/call_model_fixture.h"
#include "tests/ui/recordings/list_view_rows.h"
#include "tests/ui/recordings/posted_sheet.h"

namespace {

using qav::test::RecordingCallAudio;

class CallEndRowsTest : public qav::test::CallModelFixture {
 protected:
  void SetUp() override {
    CallModelFixture::SetUp();
    SignInWithACaller();
    machineHost.contactsGreeting = std::make_shared<CWaveMemFile>();
    sheet_ = std::make_unique<qav::test::PostedSheet>(u"me");
  }
  void TearDown() override {
    sheet_.reset();
    CallModelFixture::TearDown();
  }

  void SignInWithACaller() {
    SignIn(u"me");
    g_UserCollection.FindOrCreate(u"caller1")->SetBuddyStatus(3);
    g_GreetingTextMsgAllowed = 0;
  }
  std::string Duration() { return sheet_->Duration(); }

  // The client's status for the call, then the machine's own events, then the posts delivered.
  void Bring(CCall& call, int32_t status) {
    call.set(CCall::Status{status});
    virtualLoop.RunUntilIdle();
    sheet_->Deliver(mainWindow);
  }
  // A call from caller1 rings, is answered after the delay and records its message.
  CCall* AnsweredCall(int32_t id) {
    CCall* call = AddCall(id);
    call->set(CCall::Status{SkypeCallStatus::RINGING});
    call->set(CCall::Type{SkypeCallType::INCOMING_P2P});
    call->set(g_UserCollection.FindOrCreate(u"caller1"));
    virtualLoop.RunUntilIdle();
    virtualLoop.AdvanceMs(15010);  // the answer delay while the user is online
    virtualLoop.RunUntilIdle();
    Bring(*call, SkypeCallStatus::INPROGRESS);
    return call;
  }

  std::unique_ptr<qav::test::PostedSheet> sheet_;
};

TEST_F(CallEndRowsTest, TheRowShowsWhatIsKeptAsSoonAsTheMessageEnds) {
  struct Case {
    const char* name;
    std::function<void(RecordingCallAudio&)> setup;
    std::string shown;
  };
  const Case cases[] = {
      {"the caller hangs up at the answer: nothing recorded, no file", [](RecordingCallAudio& audio) {
         audio.messageSeconds = 0;
       },
       "  ------ "},
      {"as above, with the page not brought up by the end", [](RecordingCallAudio& audio) {
         audio.messageSeconds = 0;
         g_RestoreWin = 0;
       },
       "  ------ "},
      {"the audio thread could not finish a file that holds nothing", [](RecordingCallAudio& audio) {
         audio.stopResult = 0;
         audio.recordedBytes.clear();
       },
       "  ------ "},
      {"a message of 12 s", [](RecordingCallAudio& audio) { audio.messageSeconds = 12; },
       "12 sec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearModel();
    SignInWithACaller();
    g_RestoreWin = 1;
    audio.Reset();
    c.setup(audio);
    // The list emptied, as the program's sign-in leaves it.
    sheet_->Changed();
    ASSERT_EQ(qav::test::RowCount(sheet_->Page().List()), 0);

    CCall* call = AnsweredCall(7);
    ASSERT_EQ(call->GetState(), ST_MESSAGE_RECORDING);
    EXPECT_EQ(Duration(), "Recording...");

    // The caller hangs up within the same second.
    Bring(*call, SkypeCallStatus::FINISHED);
    EXPECT_EQ(call->GetState(), ST_CALL_DONE);
    EXPECT_EQ(Duration(), c.shown);
  }
}

}  // namespace
