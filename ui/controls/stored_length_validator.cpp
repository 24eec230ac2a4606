#include "ui/controls/stored_length_validator.h"

namespace {

// How many positions the character just before `at` takes (a surrogate pair is one character).
int CharacterBefore(const QString& text, int at) {
  return at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? 2 : 1;
}

}  // namespace

CStoredLengthValidator::CStoredLengthValidator(int limit, Unit unit, QObject* parent, LineBreaks lineBreaks)
    : QValidator(parent), m_limit(limit), m_unit(unit), m_lineBreaks(lineBreaks) {}

int CStoredLengthValidator::Length(QStringView text) const {
  return m_unit == Unit::kUtf16 ? static_cast<int>(text.size()) : static_cast<int>(text.toUtf8().size());
}

QValidator::State CStoredLengthValidator::validate(QString& input, int& pos) const {
  if (m_lineBreaks == LineBreaks::kAsBlanks) {
    for (qsizetype at = input.indexOf(u'\r'); at >= 0; at = input.indexOf(u'\r', at)) {
      // A CR LF is one break: one blank.
      const bool pair = at + 1 < input.size() && input[at + 1] == u'\n';
      input.replace(at, pair ? 2 : 1, u' ');
      if (pair && pos > at) --pos;
    }
    input.replace(u'\n', u' ');
  }
  int excess = Length(input) - m_limit;
  // First what was just put in (before the cursor), then, for a text set whole, its end.
  while (excess > 0 && !input.isEmpty()) {
    const int at = pos > 0 ? pos : static_cast<int>(input.size());
    const int positions = CharacterBefore(input, at);
    excess -= Length(QStringView(input).mid(at - positions, positions));
    input.remove(at - positions, positions);
    if (pos >= at) pos -= positions;
  }
  return Acceptable;
}
