#include "ui/controls/labelled_combo_box.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// What a screen reader meets: a list named by its accessible name, whose value is the line it
// shows; its one child is the popup's list, and its actions open and close that popup.
class LabelledComboBoxAccessible : public QAccessibleWidget {
 public:
  explicit LabelledComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
    addControllingSignal(QStringLiteral("activated(int)"));
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      return name.isEmpty() ? Box()->currentText() : name;
    }
    if (kind == QAccessible::Value) return Box()->currentText();
    return QAccessibleWidget::text(kind);
  }
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == Box()->view() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (Box()->view()->isVisible()) {
      Box()->hidePopup();
    } else {
      Box()->showPopup();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* LabelledComboBoxFactory(const QString& className, QObject* object) {
  if (className != QLatin1String(CLabelledComboBox::staticMetaObject.className()) || object == nullptr ||
      !object->isWidgetType()) {
    return nullptr;
  }
  return new LabelledComboBoxAccessible(static_cast<QComboBox*>(object));
}

}  // namespace

CLabelledComboBox::CLabelledComboBox(QWidget* parent) : QComboBox(parent) {
  // Qt asks the factories for every object's interface by its class names, the most derived
  // first: this one answers for these lists only.
  static const bool installed = [] {
    QAccessible::installFactory(&LabelledComboBoxFactory);
    return true;
  }();
  (void)installed;
}
