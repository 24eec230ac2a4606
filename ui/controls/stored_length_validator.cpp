#include "ui/controls/stored_length_validator.h"

namespace {

// How many positions the character just before `at` takes (a surrogate pair is one character).
int CharacterBefore(const QString& text, int at) {
  return at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? 2 : 1;
}

}  // namespace

CStoredLengthValidator::CStoredLengthValidator(int limit, Unit unit, QObject* parent)
    : QValidator(parent), m_limit(limit), m_unit(unit) {}

QValidator::State CStoredLengthValidator::validate(QString& input, int& pos) const {
  auto cost = [this](QStringView character) {
    return m_unit == Unit::kUtf16 ? static_cast<int>(character.size()) : static_cast<int>(character.toUtf8().size());
  };
  int excess = (m_unit == Unit::kUtf16 ? static_cast<int>(input.size()) : static_cast<int>(input.toUtf8().size())) -
               m_limit;
  // First what was just put in (before the cursor), then, for a text set whole, its end.
  while (excess > 0 && !input.isEmpty()) {
    const int at = pos > 0 ? pos : static_cast<int>(input.size());
    const int positions = CharacterBefore(input, at);
    excess -= cost(QStringView(input).mid(at - positions, positions));
    input.remove(at - positions, positions);
    if (pos >= at) pos -= positions;
  }
  return Acceptable;
}
