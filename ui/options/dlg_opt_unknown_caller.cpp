/*
 * Provides the options child for callers who are not contacts, built on CDlgOptGreeting with the
 * kNonContacts table of handler names, option variables and control ids. It adds two check boxes
 * above the greeting controls: one for the callers' own settings and an indented one for not
 * answering them. The constructor creates and lays out both boxes, connects them, then calls
 * Localize and UpdateDlg in that order. A click hands the box and its option variable to OnCheck,
 * then UpdateDlg re-reads the variables so that the enabling of the dependent controls follows.
 */
#include "ui/options/dlg_opt_unknown_caller.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "foundation/language_tables.h"
#include "foundation/settings.h"

namespace {
// The controls' ids, which key their language texts.
enum ControlId : int {
  kSettingsFrame = 1005,
  kMailGroup = 1188,
  kLengthGroup = 1189,
  kGreetingGroup = 1190,
  kBrowseVoice = 1200,
  kPlayVoice = 1201,
  kOwnSettings = 1202,
  kNoAnswer = 1203,
  kMaxDuration = 1204,
  kText = 1205,
  kTextAllowed = 1206,
  kMailNotice = 1207,
  kAttachAudio = 1208,
  kVoiceLabel = 1209,
  kTextLabel = 1210,
  kVoicePath = 1211,
  kLengthLabel = 1212,
  kDeleteAfterMail = 1213,
  kRecordVoice = 1251,
  kResetText = 1283,
};
// Binds the base greeting child to the non-authorized-caller option variables and to this file's
// control ids; forContacts is false and no extra greeting rows are added.
const CDlgOptGreeting::Settings kNonContacts = {
    .forContacts = false,
    .headerText = IDS_OPT_UNKNOWN_CALLER_SETTINGS,
    .extraGreetingRows = 0,
    .playHandler = "OnButtonGreetingPlay",
    .recordHandler = "OnButtonGreetingRecord",
    .handlers = {.browse = "OnButtonGreetingBrowseWhenNonAuthorizedCaller",
                 .play = "OnButtonGreetingPlayWhenNonAuthorizedCaller",
                 .record = "OnButtonGreetingRecordWhenNonAuthorizedCaller",
                 .textSwitch = "OnCheckGreetingTextMsgEnabledWhenNonAuthorizedCaller",
                 .text = "OnChangeEditGreetingTextMsgWhenNonAuthorizedCaller",
                 .reset = "OnButtonResetTextGreetingWhenNonAuthorizedCaller",
                 .length = "OnChangeEditMaxRecordingDurationWhenNonAuthorizedCaller",
                 .mail = "OnCheckEMailNotificationAllowedWhenNonAuthorizedCallers",
                 .attach = "OnCheckEMailAttachemtnAllowedWhenNonAuthorizedCallers",
                 .deleteAfterMail = "OnCheckAutoDeleteAfterEmailAllowWhenNonAuthorizedCallers"},
    .voiceFilter = u"Sounds (*.wav *.mp3);;All Files (*)",
    .voicePath = &g_GreetingSoundMsgPathForNonAuth,
    .textAllowed = &g_GreetingTextMsgAllowedForNonAuth,
    .text = &g_GreetingTextMsgForNonAuth,
    .maxDuration = &g_MaxRecordingDurationForNonAuthSec,
    .mailAllowed = &g_EMailNotificationAllowedForNonAuth,
    .attachAllowed = &g_EMailAttachmentAllowedForNonAuth,
    .deleteAfterMail = &g_AutoDelMsgAfterEMailAllowedForNonAuth,
    .ids = {.header = kSettingsFrame, .group = kGreetingGroup, .voiceLabel = kVoiceLabel, .voicePath = kVoicePath,
            .browse = kBrowseVoice, .play = kPlayVoice, .record = kRecordVoice, .textLabel = kTextLabel,
            .textSwitch = kTextAllowed, .text = kText, .reset = kResetText, .lengthGroup = kLengthGroup,
            .lengthEdit = kMaxDuration, .lengthLabel = kLengthLabel, .mailGroup = kMailGroup, .mail = kMailNotice,
            .attach = kAttachAudio, .deleteAfterMail = kDeleteAfterMail}};
// Pixels of spacing placed before the no-answer box, so that it sits visibly under the
// own-settings switch.
constexpr int kIndent = 16;
}  // namespace

CDlgOptUnknownCaller::CDlgOptUnknownCaller(COptionsPageSite& site, QWidget* parent)
    : CDlgOptGreeting(site, kDialogId, "CDlgOptUnknownCaller", kNonContacts, parent) {
  Trace("OnInitDialog");
  m_ownSettings = Add<QCheckBox>(kOwnSettings, "ownSettings");
  m_noAnswer = Add<QCheckBox>(kNoAnswer, "noAnswer");
  // Not answering at all is a choice within the own settings: it stands in under their switch.
  HeaderRows()->addWidget(m_ownSettings);
  auto* noAnswer = new QHBoxLayout;
  noAnswer->addSpacing(kIndent);
  noAnswer->addWidget(m_noAnswer, 1);
  HeaderRows()->addLayout(noAnswer);
  connect(m_ownSettings, &QCheckBox::clicked, this, &CDlgOptUnknownCaller::OnCheckUseSettingsForNonAuthorizedCallers);
  connect(m_noAnswer, &QCheckBox::clicked, this, &CDlgOptUnknownCaller::OnCheckDisableAnsweringOfNonAuthorizedCallers);
  // UpdateDlg comes last: only it sets the check states and enabling from the stored options, so
  // without it the boxes would open unchecked whatever was saved.
  Localize();
  UpdateDlg();
}

void CDlgOptUnknownCaller::Localize() {
  // The base texts are set first, then the two boxes this class adds.
  CDlgOptGreeting::Localize();
  SetText(kOwnSettings, IDS_OPT_UNKNOWN_CALLER_USE_OTHER_SETTINGS);
  SetText(kNoAnswer, IDS_OPT_UNKNOWN_CALLER_DISABLE_ANSWERING);
}

bool CDlgOptUnknownCaller::GreetingControlsActive() const {
  // Own settings 1 and no-answer 0 give true; own settings 1 and no-answer 1 give false; own
  // settings 0 gives false whatever no-answer holds.
  return g_UseNonAuthorizedCallerSettings.Get() != 0 && g_DisableAnswerOfNonAuthCaller.Get() == 0;
}

void CDlgOptUnknownCaller::UpdateDlg() {
  m_ownSettings->setChecked(g_UseNonAuthorizedCallerSettings.Get() != 0);
  m_noAnswer->setChecked(g_DisableAnswerOfNonAuthCaller.Get() != 0);
  // With own settings off, the no-answer box keeps its stored check but cannot be changed.
  m_noAnswer->setEnabled(g_UseNonAuthorizedCallerSettings.Get() != 0);
  CDlgOptGreeting::UpdateDlg();
}

void CDlgOptUnknownCaller::OnCheckUseSettingsForNonAuthorizedCallers() {
  Trace("OnCheckUseSettingsForNonAuthorizedCallers");
  OnCheck(m_ownSettings, g_UseNonAuthorizedCallerSettings);
  // Refreshes everything, since this switch decides whether the no-answer box and the greeting
  // controls are active.
  UpdateDlg();
}

void CDlgOptUnknownCaller::OnCheckDisableAnsweringOfNonAuthorizedCallers() {
  Trace("OnCheckDisableAnsweringOfNonAuthorizedCallers");
  OnCheck(m_noAnswer, g_DisableAnswerOfNonAuthCaller);
  UpdateDlg();
}
