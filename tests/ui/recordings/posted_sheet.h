// The property sheet as the program builds it, handed what the call machine posts to the main
// window as the main window hands it on, for the tests that follow a call's message onto the
// voice messages page. The page rebuilds at most once a second, by a clock of the test's.
#pragma once

#include <QTreeView>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "app/parts/property_sheet.h"
#include "skype/link/main_window_port.h"
#include "tests/support/skype_doubles.h"
#include "tests/ui/recordings/list_view_rows.h"
#include "ui/recordings/dlg_messages.h"
#include "ui/samples/sample_sheet_services.h"
#include "ui/sheet/dlg_prop_sheet.h"
#include "ui/sheet/qt_property_sheet.h"

namespace qav::test {

class PostedSheet {
 public:
  explicit PostedSheet(std::u16string signedInHandle) : services_(std::move(signedInHandle)) {
    sheet_ = std::make_unique<CQtPropertySheet>(services_);
    sheet_->Create(u"QAV");
    // The clock starts past the rebuilds the sheet ran as it was built.
    now_ = static_cast<int64_t>(std::time(nullptr)) + 60;
    Page().SetClock([this] { return now_; });
    sheet_->ShowPage(kPageVoiceMessages);
  }

  CQtPropertySheet& Sheet() { return *sheet_; }
  CDlgMessages& Page() { return *dynamic_cast<CDlgMessages*>(sheet_->Window()->Page(kPageVoiceMessages)); }

  // The page told its messages changed, in a second of its own.
  void Changed() {
    ++now_;
    sheet_->PagesChanged(CSheetPages{kPageVoiceMessages});
  }
  // What the call machine posted reaches the sheet as the main window hands it on; a rebuild the
  // page deferred within its second runs when its timer would, in the next second.
  void Deliver(RecordingMainWindow& mainWindow) {
    for (const auto& post : mainWindow.Posts()) {
      if (post.message == UM_UPDATEDLG) sheet_->PagesChanged(CSheetPages{static_cast<uint32_t>(post.wParam)});
      if (post.message == UM_SELECTOPTIONPAGE) sheet_->ShowPage(static_cast<uint32_t>(post.wParam));
    }
    mainWindow.Clear();
    if (Page().RefreshPending()) {
      ++now_;
      Page().OnRefreshTimer();
    }
  }
  // What the only row's duration column reads.
  std::string Duration() {
    const QTreeView* list = Page().List();
    if (RowCount(list) != 1) return std::to_string(RowCount(list)) + " rows";
    return RowText(list, 0, CDlgMessages::kDurationColumn).toStdString();
  }

 private:
  CSampleSheetServices services_;
  int64_t now_ = 0;
  std::unique_ptr<CQtPropertySheet> sheet_;
};

}  // namespace qav::test
