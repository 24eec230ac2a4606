// CLabelledComboBox: a drop-down list a screen reader names by its label, as it names an edit. Qt
// names a list by the line it shows on this desktop, so two lists that show the same line (the
// playback and the recording device, both on the system's default) sound alike; this one's name is
// its accessible name, which its page gives from its label (the line it shows stays its value),
// and only a list without one is named by its line. Not editable. GUI thread only.
#pragma once

#include <QComboBox>

class CLabelledComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CLabelledComboBox(QWidget* parent = nullptr);
};
