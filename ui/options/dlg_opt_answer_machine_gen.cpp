/*
 * Builds the answering-machine options page and keeps its controls in step with the global
 * answering settings. The constructor creates every control, lays them out, wires each control's
 * signal to a handler, fills in the language texts and then shows the stored values. Each handler
 * writes one setting through the shared option helpers and, where that changes what else should be
 * enabled, calls UpdateDlg again, which re-reads all the settings. The mute and take-control
 * groups are shown and enabled only in advanced mode. Screen-reader mode swaps the test-call link
 * for a plain button that does the same thing.
 */
#include "ui/options/dlg_opt_answer_machine_gen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/language_tables.h"
#include "foundation/settings.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui/controls/labelled_combo_box.h"
#include "ui/controls/number_edit.h"
#include "ui/controls/title_group_box.h"
#include "ui/controls/wait_cursor.h"
#include "ui/sheet/sheet_services.h"

namespace {
// The controls' ids, which key their language texts.
enum ControlId : int {
  kSecondsOnline = 1018,
  kAnswerAllowed = 1019,
  kSecondsAway = 1021,
  kAnswerWhenAway = 1027,
  kAnswerWhenOnline = 1030,
  kSecondsAwayLabel = 1060,
  kSecondsOnlineLabel = 1061,
  kTakeControlLabel = 1079,
  kTakeControl = 1142,
  kMuteGroup = 1174,
  kMuteNever = 1176,
  kMuteWhenAway = 1177,
  kMuteAlways = 1178,
  kTakeControlGroup = 1182,
  kAnsweringFrame = 1191,
  kTestCallLink = 1273,
  kTestCallButton = 1280,
};
// Upper bound handed to both delay handlers; the warning they may show is built with the range 0
// to this value.
constexpr uint32_t kMaxAnswerDelaySec = 180;
// Parallel to kMuteIds: radio i is checked when the stored mute setting equals kMuteValues[i], and
// clicking it stores that value.
constexpr int kMuteValues[3] = {0, 1, 2};
constexpr int kMuteIds[3] = {kMuteNever, kMuteWhenAway, kMuteAlways};
// The wait after asking the test contact to call, so the user sees the call coming in.
constexpr int kTestCallPauseMs = 3000;
// The delay rows stand in under the switch they depend on; a gap parts the answering rows from
// the groups below.
constexpr int kIndent = 16, kGroupGap = 8;
}  // namespace

// Controls must exist before Arrange places them and before Localize and UpdateDlg address them by
// id, so creation comes first and state last.
CDlgOptAnswerMachineGen::CDlgOptAnswerMachineGen(COptionsPageSite& site, QWidget* parent)
    : COptionChild(site, kDialogId, "CDlgOptAnswerMachineGen", parent) {
  Trace("OnInitDialog");
  m_frame = Add<CTitleGroupBox>(kAnsweringFrame, "answeringFrame");
  m_answerAllowed = Add<QCheckBox>(kAnswerAllowed, "answerAllowed");
  m_answerOnline = Add<QCheckBox>(kAnswerWhenOnline, "answerWhenOnline");
  m_secondsOnline = Add<CNumberEdit>(kSecondsOnline, "secondsOnline");
  m_secondsOnlineLabel = Add<QLabel>(kSecondsOnlineLabel, "secondsOnlineLabel");
  m_answerAway = Add<QCheckBox>(kAnswerWhenAway, "answerWhenAway");
  m_secondsAway = Add<CNumberEdit>(kSecondsAway, "secondsAway");
  m_secondsAwayLabel = Add<QLabel>(kSecondsAwayLabel, "secondsAwayLabel");
  m_testCallLink = Add<QLabel>(kTestCallLink, "testCallLink");
  m_testCallButton = Add<QPushButton>(kTestCallButton, "testCallButton");
  m_muteGroup = Add<QGroupBox>(kMuteGroup, "muteGroup");
  // The button group is owned by the page and makes the three radios exclusive, since they sit
  // directly in the group box's layout.
  auto* muteGroup = new QButtonGroup(this);
  const char* muteNames[3] = {"muteNever", "muteWhenAway", "muteAlways"};
  for (int i = 0; i < 3; ++i) {
    m_muteRadios[i] = Add<QRadioButton>(kMuteIds[i], muteNames[i]);
    muteGroup->addButton(m_muteRadios[i]);
    // i is captured by value, so each radio's lambda keeps its own index: clicking the middle
    // radio traces the away name and stores kMuteValues[1], which is 1.
    connect(m_muteRadios[i], &QRadioButton::clicked, this, [this, i] {
      Trace(i == 0 ? "OnCheckMuteNever" : i == 1 ? "OnCheckMuteAway" : "OnCheckMuteAlways");
      OnRadio(g_MuteVolumeOnAnswer, kMuteValues[i]);
    });
  }
  m_takeControlGroup = Add<QGroupBox>(kTakeControlGroup, "takeControlGroup");
  m_takeControlLabel = Add<QLabel>(kTakeControlLabel, "takeControlLabel");
  m_takeControl = Add<CLabelledComboBox>(kTakeControl, "takeControl");
  // Each delay reads as its sentence: the switch before it and the seconds after it.
  NameAfter(m_secondsOnline, {m_answerOnline, m_secondsOnlineLabel});
  NameAfter(m_secondsAway, {m_answerAway, m_secondsAwayLabel});
  NameAfter(m_takeControl, {m_takeControlLabel});
  // Arrange runs before the connections and before Localize; none of the layout calls depend on
  // texts.
  Arrange();

  m_testCallLink->setTextFormat(Qt::RichText);
  m_testCallLink->setCursor(Qt::PointingHandCursor);
  connect(m_answerAllowed, &QCheckBox::clicked, this, &CDlgOptAnswerMachineGen::OnCheckAnswerAllowed);
  connect(m_answerOnline, &QCheckBox::clicked, this, &CDlgOptAnswerMachineGen::OnCheckAnswerWhenOnline);
  connect(m_answerAway, &QCheckBox::clicked, this, &CDlgOptAnswerMachineGen::OnCheckAnswerWhenAway);
  connect(m_secondsOnline, &QLineEdit::textChanged, this,
          &CDlgOptAnswerMachineGen::OnChangeEditSecondsToAnswerCallOnline);
  connect(m_secondsAway, &QLineEdit::textChanged, this, &CDlgOptAnswerMachineGen::OnChangeEditSecondsToAnswerCallAway);
  // activated fires only on a user choice, so the clear and addItem calls in Localize do not reach
  // the handler.
  connect(m_takeControl, &QComboBox::activated, this, &CDlgOptAnswerMachineGen::OnSelchangeComboTakeControlUserOption);
  // The link and the button share one handler; UpdateDlg keeps exactly one of them visible.
  connect(m_testCallLink, &QLabel::linkActivated, this, &CDlgOptAnswerMachineGen::OnStartTestCallFromEcho123);
  connect(m_testCallButton, &QPushButton::clicked, this, &CDlgOptAnswerMachineGen::OnStartTestCallFromEcho123);
  // Localize comes before UpdateDlg because Localize refills the take-control list, which
  // UpdateDlg then selects in.
  Localize();
  UpdateDlg();
}

CDlgOptAnswerMachineGen::~CDlgOptAnswerMachineGen() = default;

// Pairs each control id with its language text, so a language change only needs this method run
// again.
void CDlgOptAnswerMachineGen::Localize() {
  Trace("Localize");
  const std::pair<int, int> texts[] = {
      {kAnsweringFrame, IDS_OPT_ANSWERING_MACHINE_SETTINGS},
      {kAnswerAllowed, IDS_OPT_ANSWERING_MACHINE_ENABLE_ANSWERING},
      {kAnswerWhenOnline, IDS_OPT_ANSWERING_MACHINE_WHEN_ONLINE_ANSWER_AFTER},
      {kSecondsOnlineLabel, IDS_OPT_ANSWERING_MACHINE_SECONDS_BEFORE_ANSWERING},
      {kAnswerWhenAway, IDS_OPT_ANSWERING_MACHINE_WHEN_AWAY_ANSWER_AFTER},
      {kSecondsAwayLabel, IDS_OPT_ANSWERING_MACHINE_SECONDS_BEFORE_ANSWERING},
      {kMuteGroup, IDS_OPT_ANSWERING_MACHINE_MUTE_VOLUME_SETTINGS},
      {kMuteNever, IDS_OPT_ANSWERING_MACHINE_MUTE_NEVER},
      {kMuteWhenAway, IDS_OPT_ANSWERING_MACHINE_MUTE_WHEN_AWAY},
      {kMuteAlways, IDS_OPT_ANSWERING_MACHINE_MUTE_ALWAYS},
      {kTakeControlGroup, IDS_OPT_ANSWERING_MACHINE_TAKE_CONTROL_SETTINGS},
      {kTakeControlLabel, IDS_OPT_ANSWERING_MACHINE_AFTER_TAKE_CONTROL},
      {kTestCallButton, IDS_OPT_ANSWERING_MACHINE_TEST_CALL},
  };
  for (const auto& [id, text] : texts) SetText(id, text);
  // The link text is HTML-escaped before it goes into the anchor, so a translation holding
  // characters such as < or & still shows as text.
  m_testCallLink->setText(QStringLiteral("<a href=\"echo123\" style=\"color:#0000EE\">%1</a>")
                              .arg(Lang(IDS_OPT_ANSWERING_MACHINE_TEST_CALL).toHtmlEscaped()));
  // Clearing drops the selection, so it is restored from the setting after the three items are
  // added.
  m_takeControl->clear();
  // Items go in at indexes 0, 1 and 2 with data equal to their index, so the setting's value
  // doubles as the list index: a stored 2 selects the third item.
  m_takeControl->addItem(Lang(IDS_OPT_ANSWERING_MACHINE_NEVER_SAVE_VOICE_MESSAGE), 0);
  m_takeControl->addItem(Lang(IDS_OPT_ANSWERING_MACHINE_DO_NOT_SAVE_EMPTY_VOICE_MESSAGE), 1);
  m_takeControl->addItem(Lang(IDS_OPT_ANSWERING_MACHINE_ALWAYS_SAVE_VOICE_MESSAGE), 2);
  m_takeControl->setCurrentIndex(g_TakeControlUserOption.Get());
}

// Delay rows go in a grid, the mute radios in a row, and the take-control label above its list;
// the frame stacks these and the page stacks the frame over a stretch.
void CDlgOptAnswerMachineGen::Arrange() {
  // The two delay rows line up: check box, seconds, their label.
  auto* delays = new QGridLayout;
  delays->setContentsMargins(kIndent, 0, 0, 0);
  // Column 3 holds no widget; its stretch takes up spare width so the check box, edit and label
  // keep their natural widths at the left.
  delays->setColumnStretch(3, 1);
  const struct {
    QCheckBox* check;
    QLineEdit* edit;
    QLabel* label;
  } rows[] = {{m_answerOnline, m_secondsOnline, m_secondsOnlineLabel}, {m_answerAway, m_secondsAway, m_secondsAwayLabel}};
  for (int row = 0; row < 2; ++row) {
    delays->addWidget(rows[row].check, row, 0);
    FitToDigits(rows[row].edit, 4);
    delays->addWidget(rows[row].edit, row, 1);
    delays->addWidget(rows[row].label, row, 2);
  }
  // Passing the group box makes the layout install itself on it; the delay grid instead gets its
  // parent when the frame adds it.
  auto* mute = new QHBoxLayout(m_muteGroup);
  for (QRadioButton* radio : m_muteRadios) mute->addWidget(radio);
  mute->addStretch(1);
  auto* takeControl = new QVBoxLayout(m_takeControlGroup);
  takeControl->addWidget(m_takeControlLabel);
  takeControl->addWidget(m_takeControl);
  // The list widens to its longest item, so a long translation stays readable.
  m_takeControl->setSizeAdjustPolicy(QComboBox::AdjustToContents);

  auto* frame = new QVBoxLayout(m_frame);
  frame->addWidget(m_answerAllowed);
  frame->addLayout(delays);
  frame->addWidget(m_testCallLink);
  frame->addWidget(m_testCallButton, 0, Qt::AlignLeft);
  frame->addSpacing(kGroupGap);
  frame->addWidget(m_muteGroup);
  frame->addWidget(m_takeControlGroup);
  // The frame is as high as what it shows (shorter in basic mode); the room below stays empty.
  auto* child = new QVBoxLayout(this);
  child->setContentsMargins(0, 0, 0, 0);
  child->addWidget(m_frame);
  child->addStretch(1);
}

// Re-reads every setting into the controls; handlers call it after each change, so it must stay
// free of side effects on the settings.
void CDlgOptAnswerMachineGen::UpdateDlg() {
  Trace("UpdateDlg");
  const bool advanced = AdvancedMode();
  // Any nonzero stored value counts as on.
  const bool answering = g_AnswerAllowed.Get() != 0;
  m_answerAllowed->setChecked(answering);
  m_answerOnline->setChecked(g_AnswerAllowedOnline.Get() != 0);
  m_answerAway->setChecked(g_AnswerAllowedAway.Get() != 0);
  m_answerOnline->setEnabled(answering);
  m_answerAway->setEnabled(answering);
  // A delay is editable only when answering and its own switch are both on. With answering off and
  // online on, the online box stays ticked but greyed, and its seconds are greyed too.
  const bool online = answering && g_AnswerAllowedOnline.Get() != 0;
  const bool away = answering && g_AnswerAllowedAway.Get() != 0;
  // setText emits textChanged, so the delay handlers also run here with the stored values.
  m_secondsOnline->setText(QString::number(g_SecB4AnsweringOnline.Get()));
  m_secondsAway->setText(QString::number(g_SecB4AnsweringAway.Get()));
  m_secondsOnline->setEnabled(online);
  m_secondsOnlineLabel->setEnabled(online);
  m_secondsAway->setEnabled(away);
  m_secondsAwayLabel->setEnabled(away);

  // A stored value outside 0 to 2 leaves all three radios unchecked.
  const int mute = g_MuteVolumeOnAnswer.Get();
  for (int i = 0; i < 3; ++i) {
    m_muteRadios[i]->setChecked(mute == kMuteValues[i]);
    ShowAndEnable(m_muteRadios[i], advanced);
  }
  // Reselects after any change of the setting elsewhere, relying on index equal to value as filled
  // in Localize.
  m_takeControl->setCurrentIndex(g_TakeControlUserOption.Get());
  for (QWidget* control : {static_cast<QWidget*>(m_muteGroup), static_cast<QWidget*>(m_takeControlGroup),
                           static_cast<QWidget*>(m_takeControlLabel), static_cast<QWidget*>(m_takeControl)}) {
    ShowAndEnable(control, advanced);
  }
  // The frame's title greys outside advanced mode; it shrinks by itself as the advanced rows hide.
  m_frame->SetTitleEnabled(advanced);

  // Only one of the two test-call controls is visible at a time.
  const bool screenReader = ScreenReaderMode();
  m_testCallLink->setVisible(!screenReader);
  m_testCallButton->setVisible(screenReader);
}

// Toggling answering changes which delay rows are enabled, hence UpdateDlg; the tray is refreshed
// as well.
void CDlgOptAnswerMachineGen::OnCheckAnswerAllowed() {
  Trace("OnCheckAnswerAllowed");
  OnCheck(m_answerAllowed, g_AnswerAllowed);
  UpdateDlg();
  Services().RefreshTray();
}

void CDlgOptAnswerMachineGen::OnCheckAnswerWhenOnline() {
  Trace("OnCheckAnswerWhenOnline");
  OnCheck(m_answerOnline, g_AnswerAllowedOnline);
  UpdateDlg();
}

void CDlgOptAnswerMachineGen::OnCheckAnswerWhenAway() {
  Trace("OnCheckAnswerWhenAway");
  OnCheck(m_answerAway, g_AnswerAllowedAway);
  UpdateDlg();
}

// Both delay edits validate against the same range of 0 to 180 seconds and show the same
// exclamation message when out of range.
void CDlgOptAnswerMachineGen::OnChangeEditSecondsToAnswerCallOnline() {
  Trace("OnChangeEditSecondsToAnswerCallOnline");
  OnNumberEdit(
      m_secondsOnline, g_SecB4AnsweringOnline, kMaxAnswerDelaySec,
      qav::Format(GetLangString(IDS_OPT_ANSWERING_MACHINE_VALID_ANSWER_DELAY), 0, static_cast<int>(kMaxAnswerDelaySec)),
      qav::MB_ICONEXCLAMATION | qav::MB_OK);
}

void CDlgOptAnswerMachineGen::OnChangeEditSecondsToAnswerCallAway() {
  Trace("OnChangeEditSecondsToAnswerCallAway");
  OnNumberEdit(
      m_secondsAway, g_SecB4AnsweringAway, kMaxAnswerDelaySec,
      qav::Format(GetLangString(IDS_OPT_ANSWERING_MACHINE_VALID_ANSWER_DELAY), 0, static_cast<int>(kMaxAnswerDelaySec)),
      qav::MB_ICONEXCLAMATION | qav::MB_OK);
}

// Stores the chosen list entry; the take-control setting gets no further UI refresh here.
void CDlgOptAnswerMachineGen::OnSelchangeComboTakeControlUserOption() {
  Trace("OnSelchangeComboTakeControlUserOption");
  OnCombo(m_takeControl, g_TakeControlUserOption);
}

// Each click sends the message and starts its own timer, and the first timer to fire resets the
// cursor. With clicks at 0 s and 2 s, the cursor is reset at 3 s, one second after the second
// message.
void CDlgOptAnswerMachineGen::OnStartTestCallFromEcho123() {
  Trace("OnStartTestCallFromEcho123");
  // One cursor for any number of clicks within the pause; the page going gives it back too.
  if (!m_testCallPause) m_testCallPause.emplace();
  Services().SendChatMessage(u"echo123", u"Call Me");
  // The window stays responsive meanwhile; only the cursor waits.
  QTimer::singleShot(kTestCallPauseMs, this, [this] { m_testCallPause.reset(); });
}
