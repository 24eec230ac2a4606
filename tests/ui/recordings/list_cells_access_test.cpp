// What a screen reader and a sighted user learn from the recordings lists' pictures, in the sheet
// as the program builds it: a cell that shows only a picture (the new or heard mark) and a
// caller's status or a conversation's state beside a name are read in words through the
// accessibility tree; a picture button that cannot be used is drawn grey, not in its colours.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QImage>
#include <QTreeView>
#include <ctime>
#include <utility>

#include "foundation/settings.h"
#include "platform/message_box.h"
#include "tests/ui/recordings/list_view_rows.h"
#include "tests/ui/recordings/recordings_sheet_fixture.h"
#include "ui/art/app_image_lists.h"
#include "ui/controls/button_ssl.h"
#include "ui/recordings/dlg_conversation.h"
#include "ui/recordings/dlg_messages.h"
#include "ui/samples/sample_recordings.h"
#include "ui/samples/sample_sheet_services.h"
#include "ui/sheet/dlg_prop_sheet.h"
#include "ui/sheet/qt_property_sheet.h"

namespace {

class ListCellsAccessTest : public qav::test::RecordingsSheetFixture {
 protected:
  void BeforeSheet() override {
    lists_.Create();
    g_pImageLists = &lists_;
  }
  void TearDown() override {
    sheet_.reset();
    g_pImageLists = nullptr;
    RecordingsSheetFixture::TearDown();
  }
  // The page changed and shown, as the program tells the sheet and the user opens it.
  void Show(uint32_t page) {
    ++now_;
    sheet_->PagesChanged(CSheetPages{page});
    sheet_->ShowPage(page);
    QApplication::processEvents();
  }
  // What a screen reader reads for the list's cell, through the list's accessibility interface.
  static QString Heard(QTreeView* list, int row, int column) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    if (face == nullptr || face->tableInterface() == nullptr) return QStringLiteral("<no table>");
    QAccessibleInterface* cell = face->tableInterface()->cellAt(row, column);
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
  }
  // The row of the list whose first column begins with that text.
  static int RowOf(QTreeView* list, const QString& start) {
    for (int row = 0; row < qav::test::RowCount(list); ++row) {
      if (qav::test::RowText(list, row).startsWith(start)) return row;
    }
    return -1;
  }

  CAppImageLists lists_;
};

TEST_F(ListCellsAccessTest, APictureInAListIsReadInWords) {
  qav::samples::AddSampleVoiceMessage(1, {u"ann", u"Ann"}, 10, false);
  qav::samples::AddSampleVoiceMessage(2, {u"+15551234567", u"+15551234567"}, 20, true);
  Show(kPageVoiceMessages);
  QTreeView* messages = MessagesPage().List();
  const int ann = RowOf(messages, QStringLiteral("Ann"));
  const int phone = RowOf(messages, QStringLiteral("+1555"));
  ASSERT_GE(ann, 0);
  ASSERT_GE(phone, 0);
  const int mark = CDlgMessages::kColumnCount - 1;
  EXPECT_EQ(Heard(messages, ann, mark), QStringLiteral("New"));
  EXPECT_EQ(Heard(messages, phone, mark), QStringLiteral("Heard"));
  // The caller's name with what the status picture beside it shows.
  EXPECT_TRUE(Heard(messages, ann, 0).startsWith(qav::test::RowText(messages, ann) + QStringLiteral(", ")))
      << Heard(messages, ann, 0).toStdString();
  EXPECT_EQ(Heard(messages, phone, 0), qav::test::RowText(messages, phone) + QStringLiteral(", Phone number"));
  // A cell without a picture reads as its text.
  EXPECT_EQ(Heard(messages, ann, 1), qav::test::RowText(messages, ann, 1));

  ASSERT_NE(qav::samples::AddSampleConversation(now_ - 3600, 30, {{u"bob", u"Bob"}}), nullptr);
  Show(kPageConversations);
  QTreeView* conversations = ConversationsPage().List();
  ASSERT_EQ(qav::test::RowCount(conversations), 1);
  EXPECT_EQ(Heard(conversations, 0, 0), qav::test::RowText(conversations, 0) + QStringLiteral(", Ended"));
}

// The share of the button's drawn pixels in a clear colour (not a grey).
double ColouredShare(QWidget& button) {
  QImage image(button.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  button.render(&image);
  int coloured = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40) ++coloured;
    }
  }
  return static_cast<double>(coloured) / (image.width() * image.height());
}

TEST_F(ListCellsAccessTest, APictureButtonThatCannotBeUsedIsDrawnGrey) {
  qav::samples::AddSampleVoiceMessage(1, {u"ann", u"Ann"}, 10, false);
  qav::samples::AddSampleVoiceMessage(2, {u"+15551234567", u"+15551234567"}, 20, true);
  Show(kPageVoiceMessages);
  CDlgMessages& page = MessagesPage();
  QTreeView* list = page.List();
  // A contact: chat is possible, the button in its colours.
  qav::test::SelectRows(list, {RowOf(list, QStringLiteral("Ann"))});
  QApplication::processEvents();
  ASSERT_TRUE(page.ChatButton()->isEnabled());
  EXPECT_GT(ColouredShare(*page.ChatButton()), 0.02);
  // A telephone number: no chat, and the button says so by its look.
  qav::test::SelectRows(list, {RowOf(list, QStringLiteral("+1555"))});
  QApplication::processEvents();
  ASSERT_FALSE(page.ChatButton()->isEnabled());
  EXPECT_EQ(ColouredShare(*page.ChatButton()), 0.0);
  // Nothing selected: the red X of Delete is grey too.
  list->clearSelection();
  QApplication::processEvents();
  ASSERT_FALSE(page.DeleteButton()->isEnabled());
  EXPECT_EQ(ColouredShare(*page.DeleteButton()), 0.0);
}

}  // namespace
