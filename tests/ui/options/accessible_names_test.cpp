// What a screen reader hears for each control of the option children: every edit, text, list and
// button a user reaches with Tab carries a name of its own, read from its own label, never the
// title of the frame it sits in (which every control of the frame would share) nor a list's
// current value (which two lists may share). Read through Qt's accessibility tree, as a screen reader reads it, in basic,
// advanced and screen-reader mode.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSet>
#include <QWidget>
#include <utility>

#include "tests/ui/options/option_test_controls.h"
#include "tests/ui/options/options_fixture.h"
#include "ui/art/app_image_lists.h"
#include "ui/options/dlg_options.h"
#include "ui/options/option_child.h"

namespace qav::test {
namespace {

class AccessibleNamesTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    lists.Create();
    g_pImageLists = &lists;
    g_UseNonAuthorizedCallerSettings = 1;  // the unknown caller's controls in use
    g_DisableAnswerOfNonAuthCaller = 0;
  }
  void TearDown() override {
    g_pImageLists = nullptr;
    CDlgOptions::SetRememberedIndex(0);
    OptionsTest::TearDown();
  }

  // Each control of a child that a user reaches with the keyboard, with the name a screen reader
  // reads for it: in the tree under the child, as the reader walks it.
  static void Walk(QAccessibleInterface* face, std::vector<QAccessibleInterface*>& found) {
    if (face == nullptr) return;
    QWidget* widget = qobject_cast<QWidget*>(face->object());
    if (widget != nullptr && widget->isVisible() && widget->focusPolicy() & Qt::TabFocus) {
      found.push_back(face);
    }
    for (int i = 0; i < face->childCount(); ++i) Walk(face->child(i), found);
  }

  // What a screen reader says a control is: its name, a list's as well as an edit's (a list
  // named by the line it shows would sound like another list showing the same line).
  static QString Heard(QAccessibleInterface* face) { return face->text(QAccessible::Name); }
  // The labels a screen reader finds the control labelled by, other than its frame.
  static QStringList LabelledBy(QAccessibleInterface* face) {
    QStringList labels;
    for (const auto& [label, relation] : face->relations(QAccessible::Label)) {
      if (qobject_cast<QGroupBox*>(label->object()) == nullptr) labels << label->text(QAccessible::Name);
    }
    return labels;
  }

  // The titles of the frames the widget sits in.
  static QSet<QString> FrameTitles(const QWidget* widget) {
    QSet<QString> titles;
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
      if (const auto* frame = qobject_cast<const QGroupBox*>(up)) titles.insert(frame->title());
    }
    return titles;
  }

  CAppImageLists lists;
};

TEST_F(AccessibleNamesTest, EveryControlAUserReachesIsNamedByItsOwnLabelNotItsFrameOrValue) {
  for (const int mode : {0, 1, 2}) {
    g_AdvancedSettingMode = mode >= 1 ? 1 : 0;
    g_ScreenReaderFriendlyMode = mode == 2 ? 1 : 0;
    CDlgOptions page(sheet, nullptr);
    page.show();
    for (int slot = 0; slot < CDlgOptions::kSlotCount; ++slot) {
      COptionChild* child = page.Child(slot);
      if (child == nullptr) continue;
      page.OnUserSelectPage(child->DialogId());
      if (page.CurrentChild() != child) continue;  // not listed in this mode
      std::vector<QAccessibleInterface*> controls;
      Walk(QAccessible::queryAccessibleInterface(child), controls);
      ASSERT_FALSE(controls.empty());
      QMap<QString, QString> names;  // name: the control that has it
      for (QAccessibleInterface* face : controls) {
        auto* widget = qobject_cast<QWidget*>(face->object());
        const QString name = Heard(face);
        const std::string where =
            QStringLiteral("%1 %2 in mode %3: ").arg(child->objectName(), widget->objectName()).arg(mode).toStdString();
        EXPECT_FALSE(name.trimmed().isEmpty()) << where;
        EXPECT_FALSE(FrameTitles(widget).contains(name)) << where << "named by its frame: " << name.toStdString();
        if (!face->text(QAccessible::Value).isEmpty()) {
          EXPECT_NE(name, face->text(QAccessible::Value)) << where << "named by its value";
        }
        // No two edits or lists of a child sound alike (buttons and switches may repeat a text in
        // frames of their own).
        const bool button = face->role() == QAccessible::PushButton || face->role() == QAccessible::CheckBox ||
                            face->role() == QAccessible::RadioButton;
        if (button) continue;
        EXPECT_FALSE(names.contains(name))
            << where << name.toStdString() << " is also " << names.value(name).toStdString();
        names.insert(name, widget->objectName());
      }
    }
  }
}

// The names read what the labels say: the words before the edit, and after it where they go on.
TEST_F(AccessibleNamesTest, AnEditIsReadAsItsLabelsSay) {
  g_AdvancedSettingMode = 1;
  CDlgOptions page(sheet, nullptr);
  page.show();
  const struct {
    int dialogId;
    const char* edit;
    std::vector<const char*> labels;
  } cases[] = {
      {344, "port", {"portLabel"}},
      {344, "password", {"passwordLabel"}},
      {344, "ownSubject", {"ownSubjectSwitch"}},
      {149, "secondsOnline", {"answerWhenOnline", "secondsOnlineLabel"}},
      {149, "secondsAway", {"answerWhenAway", "secondsAwayLabel"}},
      {343, "playbackDevice", {"playbackDeviceLabel"}},
      {343, "recordingDevice", {"recordingDeviceLabel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    page.OnUserSelectPage(c.dialogId);
    COptionChild* child = page.CurrentChild();
    QStringList said;
    for (const char* label : c.labels) {
      QWidget* widget = Find<QWidget>(child, label);
      ASSERT_NE(widget, nullptr);
      const QVariant text = widget->property("text");
      said << text.toString().remove(QLatin1Char('&'));
    }
    EXPECT_EQ(Heard(QAccessible::queryAccessibleInterface(Find<QWidget>(child, c.edit))), said.join(QLatin1Char(' ')));
  }
}

// The two device lists of the audio page both show the system's default device: each is read by
// its own label, with the device it shows as its value, and opens its list of devices.
TEST_F(AccessibleNamesTest, TheAudioPagesDeviceListsAreReadByTheirLabelsWithTheDeviceAsValue) {
  g_AdvancedSettingMode = 1;
  CDlgOptions page(sheet, nullptr);
  page.show();
  page.OnUserSelectPage(343);
  COptionChild* child = page.CurrentChild();
  for (const auto& [name, labelName] : {std::pair{"playbackDevice", "playbackDeviceLabel"},
                                        std::pair{"recordingDevice", "recordingDeviceLabel"}}) {
    SCOPED_TRACE(name);
    auto* list = Find<QComboBox>(child, name);
    auto* label = Find<QLabel>(child, labelName);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(label, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    EXPECT_EQ(face->role(), QAccessible::ComboBox);
    EXPECT_EQ(Heard(face), label->text());
    EXPECT_EQ(LabelledBy(face).join(QLatin1Char(' ')), Heard(face)) << "the label says whom it labels too";
    EXPECT_EQ(face->text(QAccessible::Value), list->currentText());
    EXPECT_FALSE(list->currentText().isEmpty());
    ASSERT_EQ(face->childCount(), 1);
    EXPECT_EQ(face->child(0)->object(), list->view());
    EXPECT_EQ(face->indexOfChild(face->child(0)), 0);
    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(list->view()->isVisible());
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_FALSE(list->view()->isVisible());
  }
}

}  // namespace
}  // namespace qav::test
