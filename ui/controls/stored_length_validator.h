// CStoredLengthValidator: keeps a one-line edit within what the settings file keeps of its text, so
// that what the edit shows is what comes back after Apply and a restart. The length is counted as
// the file counts it: UTF-16 units for a plain text, UTF-8 bytes for a text stored in a block of
// bytes (the mail password). What the user types, pastes or drops beyond it is cut where the
// insertion ends (just before the cursor), never inside a character; a text the program sets is
// cut the same way (the files never give a longer one back). A text kept on one line of the file
// can take its line breaks as the blanks the file keeps in their place: a line break pasted or set
// shows as one blank. GUI thread only.
#pragma once

#include <QValidator>

class CStoredLengthValidator : public QValidator {
 public:
  enum class Unit { kUtf16, kUtf8Bytes };
  // A CR LF, CR or LF: kept, or one blank.
  enum class LineBreaks { kKept, kAsBlanks };

  CStoredLengthValidator(int limit, Unit unit, QObject* parent, LineBreaks lineBreaks = LineBreaks::kKept);

  State validate(QString& input, int& pos) const override;

 private:
  // The text's length as the settings file counts it.
  int Length(QStringView text) const;

  int m_limit;
  Unit m_unit;
  LineBreaks m_lineBreaks;
};
