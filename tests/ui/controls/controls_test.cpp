/*
 * Exercises the widget layer built over Qt, driving each control the way a caller would and
 * checking the result by grabbing its pixels, reading its Qt state or spying on its signals. The
 * theme wrapper is asked for colours it knows and ones it does not, and the button class is
 * checked for colour slots, per-state backgrounds, check and radio behaviour, default-button rules
 * and image sizing. The multi-line edit is sized by a count of lines at two fonts, and the title
 * menu is checked for item order, ids and images, for its drawn title band, and for the id its
 * popup returns. Tests that need pictures first build the image lists at 32-bit depth.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QStyle>
#include <QWidget>
#include <QWidgetAction>

#include "ui/art/app_image_lists.h"
#include "ui/controls/button_ssl.h"
#include "ui/controls/multi_line_edit.h"
#include "ui/controls/title_menu.h"
#include "ui/controls/ux_theme.h"

namespace {

// Grabs the whole widget each time, so the pixel reflects whatever state was set just before the
// call.
QRgb PixelAt(QWidget& widget, QPoint at) { return widget.grab().toImage().pixel(at); }

TEST(UxTheme, TheTabBodyColourComesFromTheStyleAndUnknownAsksFail) {
  QWidget page;
  QPalette palette = page.palette();
  palette.setColor(QPalette::Window, QColor(10, 20, 30));
  page.setPalette(palette);
  CUxTheme& theme = UxTheme();
  EXPECT_EQ(theme.IsAppThemed(), 1);
  // Only the tab class is expected to open; the scroll bar class gives a null handle rather than a
  // fallback.
  EXPECT_EQ(theme.OpenThemeData(&page, u"SCROLLBAR"), nullptr);
  HTHEME tab = theme.OpenThemeData(&page, u"tab");
  ASSERT_NE(tab, nullptr);
  COLORREF colour = 0x123456;
  // An unknown property id fails without writing, which the preset 0x123456 in the out value
  // proves.
  EXPECT_EQ(theme.GetThemeColor(tab, TABP_BODY, 0, 9999, &colour), E_FAIL);
  EXPECT_EQ(colour, 0x123456u);  // untouched
  // The right property with a part other than the tab body fails as well.
  EXPECT_EQ(theme.GetThemeColor(tab, 3, 0, TMT_FILLCOLORHINT, &colour), E_FAIL);
  EXPECT_EQ(theme.CloseThemeData(tab), S_OK);
  EXPECT_EQ(theme.CloseThemeData(nullptr), E_FAIL);
  // The body colour is the page palette's Window colour set above, so the helper reads the
  // widget's style rather than a fixed value.
  EXPECT_EQ(ThemedTabBodyColor(&page, TMT_FILLCOLORHINT, 0), RGB(10, 20, 30));
}

TEST(ButtonSSL, ColourSlotsOutOfRangeChangeNothing) {
  CButtonSSL button;
  // Slot 10 is past the end and -1 is before it; both return 0 and GetColor gives 0 for them,
  // while a valid slot returns 1.
  EXPECT_EQ(button.SetColor(10, RGB(1, 2, 3)), 0);
  EXPECT_EQ(button.SetColor(-1, RGB(1, 2, 3)), 0);
  EXPECT_EQ(button.GetColor(10), 0u);
  EXPECT_EQ(button.SetColor(CButtonSSL::BTNST_COLOR_BK_IN, RGB(1, 2, 3)), 1);
  EXPECT_EQ(button.GetColor(CButtonSSL::BTNST_COLOR_BK_IN), RGB(1, 2, 3));
  // The background-mode slot reads all ones when nothing has set it.
  EXPECT_EQ(button.GetColor(CButtonSSL::BTNST_COLOR_BK_MODE), 0xFFFFFFFFu);
}

TEST(ButtonSSL, EachStateDrawsItsOwnBackgroundColour) {
  QWidget parent;
  auto* button = new CButtonSSL(&parent, BS_AUTOCHECKBOX);
  button->setGeometry(0, 0, 60, 30);
  button->SetColor(CButtonSSL::BTNST_COLOR_BK_IN, RGB(200, 0, 0));
  button->SetColor(CButtonSSL::BTNST_COLOR_BK_PRESSED, RGB(0, 200, 0));
  button->SetColor(CButtonSSL::BTNST_COLOR_BK_DISABLED, RGB(0, 0, 200));
  const QPoint inside(30, 15);
  // Unchecked and enabled is the normal state, drawn with the BK_IN colour.
  EXPECT_EQ(button->DrawState(), CButtonSSL::kNormal);
  EXPECT_EQ(PixelAt(*button, inside), qRgb(200, 0, 0));
  button->SetCheck(true);
  EXPECT_EQ(button->DrawState(), CButtonSSL::kPressed);
  EXPECT_EQ(PixelAt(*button, inside), qRgb(0, 200, 0));
  // Disabled wins over checked: the button is still checked here, yet it draws the disabled
  // colour.
  button->setEnabled(false);
  EXPECT_EQ(button->DrawState(), CButtonSSL::kDisabled);
  EXPECT_EQ(PixelAt(*button, inside), qRgb(0, 0, 200));
}

TEST(ButtonSSL, SettingACheckNotifiesNobodyAndAClickToggles) {
  QWidget parent;
  auto* box = new CButtonSSL(&parent, BS_AUTOCHECKBOX);
  box->resize(40, 20);
  QSignalSpy clicked(box, &QAbstractButton::clicked);
  QSignalSpy toggled(box, &QAbstractButton::toggled);
  // A programmatic check emits no clicked signal.
  box->SetCheck(true);
  EXPECT_EQ(box->GetCheck(), 1);
  EXPECT_EQ(clicked.count(), 0);
  int seenByHandler = -1;
  QObject::connect(box, &QAbstractButton::clicked, [&] { seenByHandler = box->GetCheck(); });
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
  // The check was 1 before the click, so a handler seeing 0 shows the toggle happens before
  // clicked is emitted.
  EXPECT_EQ(seenByHandler, 0);  // the handler sees the state after the toggle
  // Neither SetCheck nor the click emits Qt's toggled signal.
  EXPECT_EQ(toggled.count(), 0);

  CButtonSSL push(nullptr, BS_PUSHBUTTON);
  push.SetCheck(true);
  EXPECT_EQ(push.GetCheck(), 0);  // a push button has no check state
}

TEST(ButtonSSL, ClickingARadioButtonLeavesExactlyOneOfItsGroupChecked) {
  QWidget parent;
  CButtonSSL* radios[3];
  for (auto*& r : radios) {
    r = new CButtonSSL(&parent, BS_AUTORADIOBUTTON);
    r->resize(40, 20);
  }
  auto* other = new CButtonSSL(&parent, BS_AUTORADIOBUTTON);
  // The fourth radio sits in group 1, while the three being clicked stay in the group they were
  // created with.
  other->SetGroup(1);
  other->SetCheck(true);
  radios[0]->SetCheck(true);
  // Clicking radio 1 twice shows a click on the checked radio keeps it checked rather than
  // clearing the group.
  for (int click : {2, 1, 1, 0}) {
    QTest::mouseClick(radios[click], Qt::LeftButton);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(radios[i]->GetCheck(), i == click ? 1 : 0) << click << " " << i;
    EXPECT_EQ(other->GetCheck(), 1);  // another group is left alone
  }
}

TEST(ButtonSSL, TheDefaultPushButtonIsDefaultAndFlatOrCheckButtonsNeverAre) {
  QWidget dialog;
  auto* ok = new COddButton(&dialog, BS_DEFPUSHBUTTON);
  auto* check = new COddButton(&dialog, BS_AUTOCHECKBOX);
  EXPECT_TRUE(ok->IsDefault());
  // A default push button reports the plain push type, the default flag being kept apart.
  EXPECT_EQ(ok->GetButtonType(), BS_PUSHBUTTON);
  EXPECT_FALSE(check->CanBeDefault());
  auto* flat = new CButtonSSL(&dialog, BS_PUSHBUTTON);
  // A new push button cannot be default until its style is cleared to 0, and the flat style takes
  // that away again.
  EXPECT_FALSE(flat->CanBeDefault());
  flat->SetButtonStyle(0);
  EXPECT_TRUE(flat->CanBeDefault());
  flat->SetButtonStyle(CButtonSSL::kStyleFlat | CButtonSSL::kStyleAutoSize);
  EXPECT_FALSE(flat->CanBeDefault());
}

TEST(ButtonSSL, ImagesSizeTheButtonToItsContent) {
  CAppImageLists lists;
  lists.CreateForDepth(32);
  CButtonSSL button;
  button.SetButtonStyle(CButtonSSL::kStyleFlat | CButtonSSL::kStyleAutoSize);
  button.SetImageList(lists.m_toolbarList, 0);
  // The 26-pixel toolbar picture plus 6 pixels in each direction sets the auto-sized button to 32
  // by 32.
  EXPECT_EQ(button.size(), QSize(26 + 6, 26 + 6));
  // With false the text is stored but not shown as the Qt tooltip; true shows it.
  button.SetTooltipText(QStringLiteral("Play"), false);
  EXPECT_TRUE(button.toolTip().isEmpty());
  EXPECT_EQ(button.GetTooltipText(), QStringLiteral("Play"));
  button.SetTooltipText(QStringLiteral("Play"), true);
  EXPECT_EQ(button.toolTip(), QStringLiteral("Play"));
}

// An edit asked for a number of lines shows that many whole, without a scroll bar, and one more
// line scrolls; at a larger font it grows with the lines.
TEST(MultiLineEdit, TheLinesAskedForShowWithoutAScrollBarAtEachFont) {
  const QFont defaultFont = QApplication::font();
  QFont larger = defaultFont;
  // The larger font is 1.5 times the default point size, so its lines must come out taller.
  larger.setPointSizeF(defaultFont.pointSizeF() * 1.5);
  for (const int lines : {1, 2, 4}) {
    int defaultHeight = 0;
    for (const QFont& font : {defaultFont, larger}) {
      SCOPED_TRACE(std::to_string(lines) + " lines at " + std::to_string(font.pointSizeF()) + "pt");
      CMultiLineEdit edit;
      edit.setFont(font);
      edit.SetVisibleLines(lines);
      EXPECT_EQ(edit.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
      QStringList text(lines, QStringLiteral("line"));
      edit.setPlainText(text.join('\n'));
      // Sizing to the size hint is what must fit the asked lines with no scroll bar.
      edit.resize(300, edit.sizeHint().height());
      edit.show();
      QApplication::processEvents();
      EXPECT_FALSE(edit.verticalScrollBar()->isVisible());
      // A fixed height: the minimum hint matches the hint, so a layout cannot shrink the edit
      // below its lines.
      EXPECT_EQ(edit.minimumSizeHint().height(), edit.sizeHint().height());
      edit.appendPlainText(QStringLiteral("one more"));
      QApplication::processEvents();
      EXPECT_TRUE(edit.verticalScrollBar()->isVisible()) << "no more than the lines asked for";
      // The default font runs first in each round, so its height is the baseline the larger font
      // must exceed.
      if (defaultHeight == 0) {
        defaultHeight = edit.height();
      } else {
        EXPECT_GT(edit.height(), defaultHeight);
      }
    }
  }
}

TEST(TitleMenu, ItemsKeepTheirIdsImagesAndOrder) {
  CAppImageLists lists;
  lists.CreateForDepth(32);
  CTitleMenu menu;
  menu.SetImageList(lists.m_menuList);
  EXPECT_TRUE(menu.AppendMenu(MF_STRING, 32723, QStringLiteral("Play"), 0));
  // The separator's picture index 3 is ignored, and a separator's id is 0 in the list.
  EXPECT_TRUE(menu.AppendMenu(MF_SEPARATOR, 0, QString(), 3));  // a separator never takes a picture
  EXPECT_TRUE(menu.AppendMenu(MF_STRING | MF_GRAYED, 32728, QStringLiteral("Copy to Clipboard"), 13));
  EXPECT_TRUE(menu.AppendMenu(MF_STRING, 32731, QStringLiteral("Send"), -1));
  // Inserting at 0 puts First ahead of Play; the title added later still goes in front of
  // everything.
  EXPECT_TRUE(menu.InsertMenu(0, MF_STRING, 0x8001, QStringLiteral("First")));
  menu.SetDefaultItem(32723);
  menu.AddTitle(QStringLiteral("&Messages"));
  EXPECT_EQ(menu.ItemIds(), (std::vector<uint32_t>{CTitleMenu::kTitleId, 0x8001, 32723, 0, 32728, 32731}));
  // The ampersand mnemonic is dropped from the stored title.
  EXPECT_EQ(menu.Title(), QStringLiteral("Messages"));
  EXPECT_EQ(menu.GetItemImage(32723), 0);
  // A picture index of -1 leaves the item with no image and a null icon.
  EXPECT_EQ(menu.GetItemImage(32731), -1);
  EXPECT_TRUE(menu.FindItem(32731)->icon().isNull());
  EXPECT_FALSE(menu.FindItem(32728)->isEnabled());
  EXPECT_EQ(menu.GetDefaultItem(), 32723u);
}

// The title band: the active caption's gradient (the highlight running to the base colour) under
// the caption text colour, as wide as the bold title plus a check mark and 10 pixels, two pixels
// taller than the title, the text a check mark and 8 pixels in from the left.
TEST(TitleMenu, TheTitleBandIsTheCaptionGradientSizedToItsText) {
  CTitleMenu menu;
  menu.AddTitle(QStringLiteral("&Messages"));
  // Showing the popup lays out the band widget so its size and drawing can be read.
  menu.Menu().popup(QPoint(0, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu.Menu()));
  auto* action = qobject_cast<QWidgetAction*>(menu.FindItem(CTitleMenu::kTitleId));
  ASSERT_NE(action, nullptr);
  QWidget* band = action->defaultWidget();
  ASSERT_NE(band, nullptr);

  QFont bold = QApplication::font();
  bold.setWeight(QFont::Bold);
  const QFontMetrics metrics(bold);
  const int check = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
  // Width is the bold title's advance plus the check-mark width plus 10; height is the bold line
  // height plus 2.
  EXPECT_EQ(band->size(), QSize(metrics.horizontalAdvance(QStringLiteral("Messages")) + check + 10, metrics.height() + 2));

  const QPalette palette = QApplication::palette();
  const QColor start = palette.color(QPalette::Active, QPalette::Highlight);
  const QColor end = palette.color(QPalette::Active, QPalette::Base);
  const QColor text = palette.color(QPalette::Active, QPalette::HighlightedText);
  ASSERT_NE(start, text) << "the test needs a title text unlike the gradient's start";
  const QImage image = band->grab().toImage();
  const auto near = [](QColor a, QColor b) {
    // A tolerance of 12 per channel allows for gradient steps and antialiasing.
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 && std::abs(a.blue() - b.blue()) <= 12;
  };
  EXPECT_TRUE(near(image.pixelColor(0, 0), start)) << image.pixelColor(0, 0).name().toStdString();
  // Read 2 pixels in from the bottom-right corner, where the gradient has reached the base colour.
  const QPoint last(image.width() - 2, image.height() - 2);
  EXPECT_TRUE(near(image.pixelColor(last), end)) << image.pixelColor(last).name().toStdString();
  // The leftmost column that carries the title's ink.
  int firstInk = -1;
  for (int x = 0; x < image.width() && firstInk < 0; ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (near(image.pixelColor(x, y), text)) {
        firstInk = x;
        break;
      }
    }
  }
  EXPECT_GE(firstInk, check + 8);
  // Three pixels of slack allow for the first glyph's side bearing.
  EXPECT_LE(firstInk, check + 8 + 3);
  menu.Menu().close();
}

TEST(TitleMenu, TrackPopupMenuReturnsTheChosenIdOrZero) {
  CTitleMenu menu;
  menu.AppendMenu(MF_STRING, 0x8007, QStringLiteral("Open Messages Window"));
  menu.AppendMenu(MF_STRING, 0x800F, QStringLiteral("Quit"));
  // Parented to the menu, the timer cannot outlive it; clicking the centre of Quit's row chooses
  // that item.
  QTimer::singleShot(0, &menu.Menu(), [&] {
    QTest::mouseClick(&menu.Menu(), Qt::LeftButton, {}, menu.Menu().actionGeometry(menu.FindItem(0x800F)).center());
  });
  EXPECT_EQ(menu.TrackPopupMenu(QPoint(10, 10)), 0x800Fu);
  // Closing the popup without a choice makes TrackPopupMenu return 0.
  QTimer::singleShot(0, &menu.Menu(), [&] { menu.Menu().close(); });
  EXPECT_EQ(menu.TrackPopupMenu(QPoint(10, 10)), 0u);
}

}  // namespace
