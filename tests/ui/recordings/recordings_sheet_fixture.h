// The property sheet as the program builds it, for a signed-in user, with both recordings pages
// rebuilding by a clock of the test's (at most once a second): the set-up the tests of the
// recordings pages in the whole sheet share.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "tests/support/call_model_fixture.h"
#include "ui/recordings/dlg_conversation.h"
#include "ui/recordings/dlg_messages.h"
#include "ui/samples/sample_sheet_services.h"
#include "ui/sheet/dlg_prop_sheet.h"
#include "ui/sheet/qt_property_sheet.h"

namespace qav::test {

class RecordingsSheetFixture : public CallModelFixture {
 protected:
  void SetUp() override {
    CallModelFixture::SetUp();
    SignIn(u"me");
    BeforeSheet();
    sheet_ = std::make_unique<CQtPropertySheet>(services_);
    ASSERT_TRUE(sheet_->Create(u"QAV"));
    // Each step of a test is a second later than the last, starting after the rebuilds the sheet
    // ran as it was built.
    now_ = static_cast<int64_t>(std::time(nullptr)) + 60;
    MessagesPage().SetClock([this] { return now_; });
    ConversationsPage().SetClock([this] { return now_; });
  }
  void TearDown() override {
    sheet_.reset();
    CallModelFixture::TearDown();
  }
  // What a test needs in place before the sheet is built (settings, pictures).
  virtual void BeforeSheet() {}

  CDlgMessages& MessagesPage() { return *dynamic_cast<CDlgMessages*>(sheet_->Window()->Page(kPageVoiceMessages)); }
  CDlgConversation& ConversationsPage() {
    return *dynamic_cast<CDlgConversation*>(sheet_->Window()->Page(kPageConversations));
  }

  CSampleSheetServices services_;
  int64_t now_ = 0;
  std::unique_ptr<CQtPropertySheet> sheet_;
};

}  // namespace qav::test
