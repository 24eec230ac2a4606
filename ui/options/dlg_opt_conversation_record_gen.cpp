/*
 * Builds the options page for conversation recording. It covers automatic or manual start, how
 * participants are told (a beep, plus texts at start and stop), and whether the file is stereo or
 * mono. The constructor creates the controls, hands the layout to Arrange, connects the handlers
 * and then runs Localize and UpdateDlg. Handlers write their settings at once. Each handler that
 * turns a notice off, and each text edit that leaves a notice text empty, shows the same legal
 * warning box. UpdateDlg reloads every control from the settings after the two text resets. The
 * notice switches instead update only their own text and reset button.
 */
#include "ui/options/dlg_opt_conversation_record_gen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/language_tables.h"
#include "foundation/settings.h"
#include "platform/message_box.h"
#include "ui/controls/button_ssl.h"
#include "ui/options/icon_button_bar.h"

namespace {
// The controls' ids, which key their language texts.
enum ControlId : int {
  kRecordingModeGroup = 1179,
  kRecordManually = 1192,
  kRecordAutomatically = 1193,
  kAudioBeep = 1234,
  kStartTextSwitch = 1235,
  kStopTextSwitch = 1236,
  kStartText = 1237,
  kStereoFile = 1238,
  kMonoFile = 1239,
  kStopText = 1240,
  kNoticeGroup = 1241,
  kAudioFileGroup = 1242,
  kStartTextReset = 1286,
  kStopTextReset = 1287,
};
constexpr int kResetImage = 4;
// The notice texts stand in under the switch they depend on.
constexpr int kIndent = 16;
}  // namespace

CDlgOptConversationRecordGen::CDlgOptConversationRecordGen(COptionsPageSite& site, QWidget* parent)
    : COptionChild(site, kDialogId, "CDlgOptConversationRecordGen", parent) {
  Trace("OnInitDialog");
  auto* modeGroup = Add<QGroupBox>(kRecordingModeGroup, "recordingModeGroup");
  m_auto = Add<QRadioButton>(kRecordAutomatically, "recordAutomatically");
  m_manual = Add<QRadioButton>(kRecordManually, "recordManually");
  // The group makes the two mode radios exclusive, as the second group does for the file modes.
  auto* modes = new QButtonGroup(this);
  modes->addButton(m_auto);
  modes->addButton(m_manual);

  auto* noticeGroup = Add<QGroupBox>(kNoticeGroup, "noticeGroup");
  m_beep = Add<QCheckBox>(kAudioBeep, "audioBeep");
  m_startSwitch = Add<QCheckBox>(kStartTextSwitch, "startTextSwitch");
  m_startText =
      AddTextEdit(kStartText, "startText", kMaxTextLength, [this] { OnChangeEditTextNotificationMsgStart(); });
  m_startReset = Add<CButtonSSL>(kStartTextReset, "startTextReset");
  m_stopSwitch = Add<QCheckBox>(kStopTextSwitch, "stopTextSwitch");
  m_stopText = AddTextEdit(kStopText, "stopText", kMaxTextLength, [this] { OnChangeEditTextNotificationMsgStop(); });
  m_stopReset = Add<CButtonSSL>(kStopTextReset, "stopTextReset");
  NameAfter(m_startText, {m_startSwitch});
  NameAfter(m_stopText, {m_stopSwitch});

  auto* fileGroup = Add<QGroupBox>(kAudioFileGroup, "audioFileGroup");
  m_stereo = Add<QRadioButton>(kStereoFile, "stereoFile");
  m_mono = Add<QRadioButton>(kMonoFile, "monoFile");
  auto* fileModes = new QButtonGroup(this);
  fileModes->addButton(m_stereo);
  fileModes->addButton(m_mono);
  // Arrange runs only after every member control exists, since it places them all.
  Arrange(modeGroup, noticeGroup, fileGroup);

  ColourIconButton(m_startReset, kResetImage);
  ColourIconButton(m_stopReset, kResetImage);
  connect(m_auto, &QRadioButton::clicked, this, &CDlgOptConversationRecordGen::OnRadioRecCallModeAuto);
  connect(m_manual, &QRadioButton::clicked, this, &CDlgOptConversationRecordGen::OnRadioRecCallModeManual);
  connect(m_beep, &QCheckBox::clicked, this, &CDlgOptConversationRecordGen::OnCheckConvRecAudioNotificationEnabled);
  connect(m_startSwitch, &QCheckBox::clicked, this, &CDlgOptConversationRecordGen::OnCheckConvRecTextNotificationEnabledStart);
  connect(m_stopSwitch, &QCheckBox::clicked, this, &CDlgOptConversationRecordGen::OnCheckConvRecTextNotificationEnabledStop);
  connect(m_startReset, &CButtonSSL::clicked, this, &CDlgOptConversationRecordGen::OnButtonResetTextNotificationMsgStart);
  connect(m_stopReset, &CButtonSSL::clicked, this, &CDlgOptConversationRecordGen::OnButtonResetTextNotificationMsgStop);
  connect(m_stereo, &QRadioButton::clicked, this, &CDlgOptConversationRecordGen::OnRadioConvAudioFileModeStereo);
  connect(m_mono, &QRadioButton::clicked, this, &CDlgOptConversationRecordGen::OnRadioConvAudioFileModeMono);
  Localize();
  UpdateDlg();
}

void CDlgOptConversationRecordGen::Arrange(QGroupBox* modeGroup, QGroupBox* noticeGroup, QGroupBox* fileGroup) {
  auto* modes = new QVBoxLayout(modeGroup);
  modes->addWidget(m_auto);
  modes->addWidget(m_manual);

  // The texts stand in under their switches, each with its reset button at its right; in
  // screen-reader mode the button takes the grid row below its text, under the text.
  auto* notices = new QGridLayout(noticeGroup);
  // Column 0 is an empty spacer kIndent wide that only the full-width switches cover, which sets
  // the texts in.
  notices->setColumnMinimumWidth(0, kIndent);
  notices->setColumnStretch(1, 1);
  notices->addWidget(m_beep, 0, 0, 1, -1);
  // Each entry pairs a switch with its text, the text's reset button and the text's height in
  // lines: two for the start text and one for the stop text.
  const struct {
    QCheckBox* check;
    CMultiLineEdit* text;
    CButtonSSL* reset;
    int lines;
  } rows[] = {{m_startSwitch, m_startText, m_startReset, 2}, {m_stopSwitch, m_stopText, m_stopReset, 1}};
  // Row 0 holds the beep, so the notices start at row 1. With three rows each, the start notice
  // fills rows 1 to 3 and the stop notice rows 4 to 6.
  int row = 1;
  for (const auto& notice : rows) {
    notices->addWidget(notice.check, row, 0, 1, -1);
    notice.text->SetVisibleLines(notice.lines);
    // The text sits in column 1, indented under its switch; column 1's stretch gives it the spare
    // width.
    notices->addWidget(notice.text, row + 1, 1);
    AddIconBar({notice.reset})->PlaceIn(notices, row + 1, 2, 1);
    row += 3;  // the switch, its text and the caption row
  }

  auto* files = new QVBoxLayout(fileGroup);
  files->addWidget(m_stereo);
  files->addWidget(m_mono);

  auto* child = new QVBoxLayout(this);
  // Zero margins let the three groups reach the page's edges, and the stretch below keeps them at
  // the top.
  child->setContentsMargins(0, 0, 0, 0);
  child->addWidget(modeGroup);
  child->addWidget(noticeGroup);
  child->addWidget(fileGroup);
  child->addStretch(1);
}

void CDlgOptConversationRecordGen::Localize() {
  Trace("Localize");
  const std::pair<int, int> texts[] = {
      {kRecordingModeGroup, IDS_OPT_CONVERSATION_RECORDING_SETTINGS},
      {kRecordAutomatically, IDS_OPT_CONVERSATION_RECORDING_AUTOMATIC},
      {kRecordManually, IDS_OPT_CONVERSATION_RECORDING_MANUAL},
      {kNoticeGroup, IDS_OPT_CONVERSATION_RECORDING_NOTIFY_PARTICIPANTS},
      {kAudioBeep, IDS_OPT_CONVERSATION_RECORDING_AUDIO_BEEP},
      {kStartTextSwitch, IDS_OPT_CONVERSATION_RECORDING_TEXT_AT_START},
      {kStopTextSwitch, IDS_OPT_CONVERSATION_RECORDING_TEXT_AT_STOP},
      {kAudioFileGroup, IDS_OPT_CONVERSATION_RECORDING_AUDIO_FILE_SETTINGS},
      {kStereoFile, IDS_OPT_CONVERSATION_RECORDING_STEREO},
      {kMonoFile, IDS_OPT_CONVERSATION_RECORDING_MONO},
  };
  for (const auto& [id, text] : texts) SetText(id, text);
  SetIconButtonTip(m_startReset, IDS_OPT_CONVERSATION_RECORDING_RESET_TEXT_NOTIFICATION);
  SetIconButtonTip(m_stopReset, IDS_OPT_CONVERSATION_RECORDING_RESET_TEXT_NOTIFICATION);
}

void CDlgOptConversationRecordGen::UpdateDlg() {
  Trace("UpdateDlg");
  // Mode 1 is automatic. Zero or any other value checks manual, so one radio is always on.
  m_auto->setChecked(g_ConversationAutoRecordMode.Get() == 1);
  m_manual->setChecked(g_ConversationAutoRecordMode.Get() != 1);
  m_beep->setChecked(g_RecConvAudioNotificationAllowed.Get() != 0);
  const bool start = g_RecConvTextNotificationStartAllowed.Get() != 0;
  const bool stop = g_RecConvTextNotificationStopAllowed.Get() != 0;
  m_startSwitch->setChecked(start);
  m_stopSwitch->setChecked(stop);
  m_startText->setPlainText(ToEditText(g_RecConvTextNotificationTextMsgStart.Get()));
  m_stopText->setPlainText(ToEditText(g_RecConvTextNotificationTextMsgStop.Get()));
  // Each text and its reset button follow only their own switch; the beep has no dependent
  // controls.
  m_startText->setEnabled(start);
  m_startReset->setEnabled(start);
  m_stopText->setEnabled(stop);
  m_stopReset->setEnabled(stop);
  // Stereo is stored as 1, and any other value checks mono.
  m_stereo->setChecked(g_ConversationAudioFileModeStereo.Get() == 1);
  m_mono->setChecked(g_ConversationAudioFileModeStereo.Get() != 1);
  // The tips are set again on every refresh, not only in Localize.
  SetIconButtonTip(m_startReset, IDS_OPT_CONVERSATION_RECORDING_RESET_TEXT_NOTIFICATION);
  SetIconButtonTip(m_stopReset, IDS_OPT_CONVERSATION_RECORDING_RESET_TEXT_NOTIFICATION);
}

// The radios mark the page modified even when the value stays: choosing again is a choice.
void CDlgOptConversationRecordGen::OnRadioRecCallModeAuto() {
  Trace("OnRadioRecCallModeAuto");
  g_ConversationAutoRecordMode = 1;
  SetModified();
}

void CDlgOptConversationRecordGen::OnRadioRecCallModeManual() {
  Trace("OnRadioRecCallModeManual");
  g_ConversationAutoRecordMode = 0;
  SetModified();
}

void CDlgOptConversationRecordGen::OnRadioConvAudioFileModeStereo() {
  Trace("OnRadioConvAudioFileModeStereo");
  g_ConversationAudioFileModeStereo = 1;
  SetModified();
}

void CDlgOptConversationRecordGen::OnRadioConvAudioFileModeMono() {
  Trace("OnRadioConvAudioFileModeMono");
  g_ConversationAudioFileModeStereo = 0;
  SetModified();
}

void CDlgOptConversationRecordGen::OnCheckConvRecAudioNotificationEnabled() {
  Trace("OnCheckConvRecAudioNotificationEnabled");
  // The warning follows a change to off only; turning the beep on shows nothing.
  OnCheck(m_beep, g_RecConvAudioNotificationAllowed);
  if (g_RecConvAudioNotificationAllowed.Get() == 0) ShowLegalWarning();
}

void CDlgOptConversationRecordGen::OnCheckConvRecTextNotificationEnabledStart() {
  Trace("OnCheckConvRecTextNotificationEnabledStart");
  OnCheck(m_startSwitch, g_RecConvTextNotificationStartAllowed);
  const bool on = g_RecConvTextNotificationStartAllowed.Get() != 0;
  if (!on) ShowLegalWarning();
  // Only this notice's text and reset button follow the switch. UpdateDlg is not called, so the
  // text in the edit is not reloaded.
  m_startText->setEnabled(on);
  m_startReset->setEnabled(on);
}

void CDlgOptConversationRecordGen::OnCheckConvRecTextNotificationEnabledStop() {
  Trace("OnCheckConvRecTextNotificationEnabledStop");
  OnCheck(m_stopSwitch, g_RecConvTextNotificationStopAllowed);
  const bool on = g_RecConvTextNotificationStopAllowed.Get() != 0;
  if (!on) ShowLegalWarning();
  m_stopText->setEnabled(on);
  m_stopReset->setEnabled(on);
}

void CDlgOptConversationRecordGen::OnTextChanged(QPlainTextEdit* edit, COptionText& option) {
  // Warns only when OnTextEdit returns true and the stored text is empty afterwards.
  if (OnTextEdit(FromEditText(edit->toPlainText()), option) && option.IsEmpty()) ShowLegalWarning();
}

void CDlgOptConversationRecordGen::OnChangeEditTextNotificationMsgStart() {
  Trace("OnChangeEditTextNotificationMsgStart");
  // Both text edits share OnTextChanged, each with its own edit and setting.
  OnTextChanged(m_startText, g_RecConvTextNotificationTextMsgStart);
}

void CDlgOptConversationRecordGen::OnChangeEditTextNotificationMsgStop() {
  Trace("OnChangeEditTextNotificationMsgStop");
  OnTextChanged(m_stopText, g_RecConvTextNotificationTextMsgStop);
}

void CDlgOptConversationRecordGen::OnButtonResetTextNotificationMsgStart() {
  Trace("OnButtonResetTextNotificationMsgStart");
  // The default comes from the language tables. UpdateDlg then writes it into the edit and sets
  // the enabled states from the switches.
  g_RecConvTextNotificationTextMsgStart = GetLangString(IDS_DEFAULT_MESSAGE_CONVERSATION_REOCRDING_TEXT_GREETING_START);
  SetModified();
  UpdateDlg();
}

void CDlgOptConversationRecordGen::OnButtonResetTextNotificationMsgStop() {
  Trace("OnButtonResetTextNotificationMsgStop");
  g_RecConvTextNotificationTextMsgStop = GetLangString(IDS_DEFAULT_MESSAGE_CONVERSATION_REOCRDING_TEXT_GREETING_STOP);
  SetModified();
  UpdateDlg();
}

void CDlgOptConversationRecordGen::ShowLegalWarning() {
  // The box has a fixed title, a warning icon and a single OK button.
  qav::ShowMessageBox(GetLangString(IDS_OPT_CONVERSATION_RECORDING_LEGAL_WARNING), u"QAV",
                      qav::MB_ICONEXCLAMATION | qav::MB_OK);
}
