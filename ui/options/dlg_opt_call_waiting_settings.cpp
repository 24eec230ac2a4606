/*
 * Builds the options page for automatically rejecting a waiting call in two cases, each with an
 * optional chat reply whose text the user can edit or reset to a default. Both cases share one
 * layout routine and the same set of controls: a reject switch, a reply switch that depends on it,
 * the reply text and its reset button. Every switch and reset handler writes its setting and then
 * calls UpdateDlg, which rebuilds checked and enabled states from the settings alone. Text edits
 * are stored through the callbacks given to AddTextEdit and do not refresh the page.
 */
#include "ui/options/dlg_opt_call_waiting_settings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "foundation/language_tables.h"
#include "foundation/settings.h"
#include "ui/controls/button_ssl.h"
#include "ui/options/icon_button_bar.h"

namespace {
// The controls' ids, which key their language texts.
enum ControlId : int {
  kRejectCallWaitingFrame = 1269,
  kRejectWhileQavHandles = 1270,
  kQavReplyText = 1271,
  kQavReplySwitch = 1272,
  kRejectWhileUserHandles = 1273,
  kUserReplyText = 1275,
  kUserReplySwitch = 1276,
  kWhileQavHandlesGroup = 1277,
  kWhileUserHandlesGroup = 1278,
  kUserReplyReset = 1284,
  kQavReplyReset = 1285,
};
constexpr int kResetImage = 4;
// The reply's rows stand in under the reject switch they depend on.
constexpr int kIndent = 16;
// Lines a reply shows; a longer one scrolls.
constexpr int kReplyLines = 4;
}  // namespace

CDlgOptCallWaitingSettings::CDlgOptCallWaitingSettings(COptionsPageSite& site, QWidget* parent)
    : COptionChild(site, kDialogId, "CDlgOptCallWaitingSettings", parent) {
  Trace("OnInitDialog");
  auto* frame = Add<QGroupBox>(kRejectCallWaitingFrame, "rejectCallWaitingFrame");
  auto* qavGroup = Add<QGroupBox>(kWhileQavHandlesGroup, "whileQavHandlesGroup");
  m_qavReject = Add<QCheckBox>(kRejectWhileQavHandles, "rejectWhileQavHandles");
  m_qavTextSwitch = Add<QCheckBox>(kQavReplySwitch, "qavReplySwitch");
  // The lambda hands edits of this text to its handler, which stores them in the setting.
  m_qavText = AddTextEdit(kQavReplyText, "qavReplyText", kMaxTextLength,
                          [this] { OnChangeEditRejectCallWaitTextMsg4QAVStr(); });
  m_qavReset = Add<CButtonSSL>(kQavReplyReset, "qavReplyReset");
  auto* userGroup = Add<QGroupBox>(kWhileUserHandlesGroup, "whileUserHandlesGroup");
  m_userReject = Add<QCheckBox>(kRejectWhileUserHandles, "rejectWhileUserHandles");
  m_userTextSwitch = Add<QCheckBox>(kUserReplySwitch, "userReplySwitch");
  m_userText = AddTextEdit(kUserReplyText, "userReplyText", kMaxTextLength,
                           [this] { OnChangeEditRejectCallWaitTextMsg4UserStr(); });
  m_userReset = Add<CButtonSSL>(kUserReplyReset, "userReplyReset");
  // The two replies' switches say the same: each reply is read with its case's frame.
  NameAfter(m_qavText, {qavGroup, m_qavTextSwitch});
  NameAfter(m_userText, {userGroup, m_userTextSwitch});
  // Called once per case with that case's own controls, so both frames get the same grid.
  ArrangeCase(qavGroup, m_qavReject, m_qavTextSwitch, m_qavText, m_qavReset);
  ArrangeCase(userGroup, m_userReject, m_userTextSwitch, m_userText, m_userReset);
  auto* cases = new QVBoxLayout(frame);
  cases->addWidget(qavGroup);
  cases->addWidget(userGroup);
  cases->addStretch(1);  // the frame reaches the page's foot, as the e-mail one does
  auto* child = new QVBoxLayout(this);
  child->setContentsMargins(0, 0, 0, 0);
  child->addWidget(frame);
  // Both reset buttons share one image.
  ColourIconButton(m_qavReset, kResetImage);
  ColourIconButton(m_userReset, kResetImage);
  // clicked is not emitted by setChecked, so UpdateDlg's refresh never re-enters these handlers.
  connect(m_qavReject, &QCheckBox::clicked, this, &CDlgOptCallWaitingSettings::OnCheckRejectCallWait4QAVEnabled);
  connect(m_qavTextSwitch, &QCheckBox::clicked, this, &CDlgOptCallWaitingSettings::OnCheckRejectCallWaitTextMsg4QAVEnabled);
  connect(m_qavReset, &CButtonSSL::clicked, this, &CDlgOptCallWaitingSettings::OnButtonResetRejectTextMessage4QAV);
  connect(m_userReject, &QCheckBox::clicked, this, &CDlgOptCallWaitingSettings::OnCheckRejectCallWait4UserEnabled);
  connect(m_userTextSwitch, &QCheckBox::clicked, this, &CDlgOptCallWaitingSettings::OnCheckRejectCallWaitTextMsg4UserEnabled);
  connect(m_userReset, &CButtonSSL::clicked, this, &CDlgOptCallWaitingSettings::OnButtonResetRejectTextMessage4User);
  Localize();
  UpdateDlg();
}

void CDlgOptCallWaitingSettings::ArrangeCase(QGroupBox* group, QCheckBox* reject, QCheckBox* replySwitch,
                                             CMultiLineEdit* reply, CButtonSSL* reset) {
  // The reply's switch and text stand in under the reject switch they depend on, the reset button
  // at the text's right; in screen-reader mode the button takes the grid row below, under the text.
  auto* grid = new QGridLayout(group);
  // Column 0 is an empty spacer kIndent wide that only the reject switch spans, which sets the
  // dependent rows in.
  grid->setColumnMinimumWidth(0, kIndent);
  grid->setColumnStretch(1, 1);
  // A column span of -1 runs the switch to the grid's last column; the reply switch below starts
  // in column 1 and spans the same way.
  grid->addWidget(reject, 0, 0, 1, -1);
  grid->addWidget(replySwitch, 1, 1, 1, -1);
  // kReplyLines sets the edit's height, while column 1's stretch sets its width.
  reply->SetVisibleLines(kReplyLines);
  grid->addWidget(reply, 2, 1);
  AddIconBar({reset})->PlaceIn(grid, 2, 2, 1);
}

void CDlgOptCallWaitingSettings::Localize() {
  Trace("Localize");
  const std::pair<int, int> texts[] = {
      {kRejectCallWaitingFrame, IDS_OPT_REJECT_CALL_WAITING_SETTINGS},
      {kWhileQavHandlesGroup, IDS_OPT_REJECT_CALL_WAITING_WHILE_QAV_IS_ACTIVE},
      {kRejectWhileQavHandles, IDS_OPT_REJECT_CALL_WAITING_AUTO_REJECT},
      {kQavReplySwitch, IDS_OPT_REJECT_CALL_WAITING_SEND_CHAT_MESSAGE},
      {kWhileUserHandlesGroup, IDS_OPT_REJECT_CALL_WAITING_WHILE_USER_IS_ACTIVE},
      {kRejectWhileUserHandles, IDS_OPT_REJECT_CALL_WAITING_AUTO_REJECT},
      {kUserReplySwitch, IDS_OPT_REJECT_CALL_WAITING_SEND_CHAT_MESSAGE},
  };
  for (const auto& [id, text] : texts) SetText(id, text);
  SetIconButtonTip(m_qavReset, IDS_OPT_REJECT_CALL_WAITING_RESET_TEXT_MESSAGE);
  SetIconButtonTip(m_userReset, IDS_OPT_REJECT_CALL_WAITING_RESET_TEXT_MESSAGE);
}

void CDlgOptCallWaitingSettings::UpdateDlg() {
  Trace("UpdateDlg");
  const bool qav = g_RejectCallWaitingQAVEnabled.Get() != 0;
  // A reply is live only when its reject switch is on as well: reject on with reply off gives
  // false, and so does reject off with reply on.
  const bool qavText = qav && g_RejectCallWaitingQAVTextEnabled.Get() != 0;
  const bool user = g_RejectCallWaitingUserEnabled.Get() != 0;
  const bool userText = user && g_RejectCallWaitingUserTextEnabled.Get() != 0;
  m_qavReject->setChecked(qav);
  // The reply switch shows its stored value even while greyed, so turning reject on again brings
  // back the earlier choice.
  m_qavTextSwitch->setChecked(g_RejectCallWaitingQAVTextEnabled.Get() != 0);
  m_qavTextSwitch->setEnabled(qav);
  // The text is reloaded from the setting on each refresh, which is how a reset reaches the edit.
  m_qavText->setPlainText(ToEditText(g_RejectCallWaitingQAVTextMsg.Get()));
  m_qavText->setEnabled(qavText);
  m_qavReset->setEnabled(qavText);
  m_userReject->setChecked(user);
  m_userTextSwitch->setChecked(g_RejectCallWaitingUserTextEnabled.Get() != 0);
  m_userTextSwitch->setEnabled(user);
  m_userText->setPlainText(ToEditText(g_RejectCallWaitingUserTextMsg.Get()));
  m_userText->setEnabled(userText);
  m_userReset->setEnabled(userText);
  // The tips are set again on every refresh, not only in Localize.
  SetIconButtonTip(m_qavReset, IDS_OPT_REJECT_CALL_WAITING_RESET_TEXT_MESSAGE);
  SetIconButtonTip(m_userReset, IDS_OPT_REJECT_CALL_WAITING_RESET_TEXT_MESSAGE);
}

void CDlgOptCallWaitingSettings::NoteTipSeen() {
  // Counts 0 to 2 become 2 and larger counts stay. The unsigned cast turns a negative count such
  // as -1 into a large value, which is left as it is.
  if (static_cast<uint32_t>(g_CallWaitingInfoTipShowedCount.Get()) < 3) g_CallWaitingInfoTipShowedCount = 2;
}

void CDlgOptCallWaitingSettings::OnCheckRejectCallWait4QAVEnabled() {
  Trace("OnCheckRejectCallWait4QAVEnabled");
  // OnCheck stores the box's state; UpdateDlg then greys or enables this case's reply controls to
  // match.
  OnCheck(m_qavReject, g_RejectCallWaitingQAVEnabled);
  UpdateDlg();
  // Only the two reject switches call NoteTipSeen; the reply switches do not.
  NoteTipSeen();
}

void CDlgOptCallWaitingSettings::OnCheckRejectCallWaitTextMsg4QAVEnabled() {
  Trace("OnCheckRejectCallWaitTextMsg4QAVEnabled");
  OnCheck(m_qavTextSwitch, g_RejectCallWaitingQAVTextEnabled);
  UpdateDlg();
}

void CDlgOptCallWaitingSettings::OnChangeEditRejectCallWaitTextMsg4QAVStr() {
  Trace("OnChangeEditRejectCallWaitTextMsg4QAVStr");
  // FromEditText converts the edit's text into the stored form, the reverse of the ToEditText call
  // in UpdateDlg.
  OnTextEdit(FromEditText(m_qavText->toPlainText()), g_RejectCallWaitingQAVTextMsg);
}

void CDlgOptCallWaitingSettings::OnButtonResetRejectTextMessage4QAV() {
  Trace("OnButtonResetRejectTextMessage4QAV");
  // The default comes from the language tables, so it is in the current language; UpdateDlg then
  // puts it into the edit.
  g_RejectCallWaitingQAVTextMsg = GetLangString(IDS_DEFAULT_MESSAGE_REJECT_CALL_WHEN_QAV_IS_ACTIVE);
  // The setting is assigned directly here, so the page is marked modified before the refresh.
  SetModified();
  UpdateDlg();
}

void CDlgOptCallWaitingSettings::OnCheckRejectCallWait4UserEnabled() {
  Trace("OnCheckRejectCallWait4UserEnabled");
  OnCheck(m_userReject, g_RejectCallWaitingUserEnabled);
  UpdateDlg();
  NoteTipSeen();
}

void CDlgOptCallWaitingSettings::OnCheckRejectCallWaitTextMsg4UserEnabled() {
  Trace("OnCheckRejectCallWaitTextMsg4UserEnabled");
  OnCheck(m_userTextSwitch, g_RejectCallWaitingUserTextEnabled);
  UpdateDlg();
}

void CDlgOptCallWaitingSettings::OnChangeEditRejectCallWaitTextMsg4UserStr() {
  Trace("OnChangeEditRejectCallWaitTextMsg4UserStr");
  OnTextEdit(FromEditText(m_userText->toPlainText()), g_RejectCallWaitingUserTextMsg);
}

void CDlgOptCallWaitingSettings::OnButtonResetRejectTextMessage4User() {
  Trace("OnButtonResetRejectTextMessage4User");
  // The reset button is enabled only while both this case's switches are on, so a reset happens
  // only then.
  g_RejectCallWaitingUserTextMsg = GetLangString(IDS_DEFAULT_MESSAGE_REJECT_CALL_WHEN_USER_IS_ACTIVE);
  SetModified();
  UpdateDlg();
}
