/*
 * Builds the e-mail options page: a grid of labelled edits and switches for the SMTP account, the
 * own subject line and the other recipient, with a help button and a test button below. UpdateDlg
 * fills the controls from the global settings, and each edit or switch handler writes its setting
 * at once through OnTextEdit, OnCheck or OnNumberEdit, so the settings always hold what the page
 * shows. The one-line texts are stored as StoredText returns them, and OnApplied writes those
 * stored forms back into the edits. The test button composes a mail from the current settings and
 * sends it through a sender made by m_senderFactory, on a worker behind a modal progress runner
 * that can cancel it.
 */
#include "ui/options/dlg_opt_email_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/web_links.h"
#include "foundation/language_tables.h"
#include "foundation/logger.h"
#include "foundation/mail_password.h"
#include "foundation/settings.h"
#include "foundation/settings_ini.h"
#include "net/send_smtp.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui/controls/number_edit.h"
#include "ui/controls/stored_length_validator.h"
#include "ui/bridge/up_dialog.h"
#include "ui/sheet/sheet_services.h"

namespace {
// The controls' ids, which key their language texts.
enum ControlId : int {
  kAddress = 1019,
  kLogin = 1021,
  kPort = 1022,
  kOwnSubject = 1023,
  kOtherTo = 1024,
  kAddressLabel = 1062,
  kLoginLabel = 1064,
  kPortLabel = 1065,
  kTestAccount = 1084,
  kServerLabel = 1169,
  kServer = 1170,
  kSmtpFrame = 1171,
  kPassword = 1172,
  kPasswordLabel = 1173,
  kSpaSwitch = 1229,
  kSslSwitch = 1230,
  kOwnSubjectSwitch = 1232,
  kOtherToSwitch = 1233,
  kOnlineHelp = 1236,
};
// As long as the notice mails may take before the server counts as gone.
constexpr int32_t kTestMailTimeoutSec = 20;
// Ends the test mail's signature, after a dash and before the maker's web address.
const std::u16string kProductTitle = u"QAV - Answering Machine for Skype™ users";
// The buttons stand apart from the account's rows.
constexpr int kButtonsGap = 16;
// What a one-line text key keeps: its read buffer less the terminating zero.
constexpr int kStoredTextLength = static_cast<int>(kIniTextBuffer) - 1;

// The edit's text as the settings file keeps it whole: the setting holds that from the start, so
// the test mail and the notices use the text a restart reads, and Apply shows it.
std::u16string StoredText(const QLineEdit* edit) { return IniOneLineText(edit->text().toStdU16String()); }
}  // namespace

// The default factory makes a plain CSendSMTP for each test mail; SetMailSenderFactory can replace
// it before the test button is used.
CDlgOptEMailSettings::CDlgOptEMailSettings(COptionsPageSite& site, QWidget* parent)
    : COptionChild(site, kDialogId, "CDlgOptEMailSettings", parent),
      m_senderFactory([] { return std::make_unique<CSendSMTP>(); }) {
  Trace("OnInitDialog");
  auto* frame = Add<QGroupBox>(kSmtpFrame, "smtpFrame");
  // Each row holds a reference to its member pointer, so assigning line.edit in the loop fills
  // m_address, m_login, m_password, m_server and m_port.
  const struct {
    int labelId;
    const char* labelName;
    QLineEdit*& edit;
    int editId;
    const char* editName;
  } rows[] = {{kAddressLabel, "addressLabel", m_address, kAddress, "address"},
              {kLoginLabel, "loginLabel", m_login, kLogin, "login"},
              {kPasswordLabel, "passwordLabel", m_password, kPassword, "password"},
              {kServerLabel, "serverLabel", m_server, kServer, "server"},
              {kPortLabel, "portLabel", m_port, kPort, "port"}};
  // The account's rows line up: each label, then its edit.
  auto* grid = new QGridLayout;
  // Only the edit column takes spare width, so the labels keep their natural size.
  grid->setColumnStretch(1, 1);
  int row = 0;
  for (const auto& line : rows) {
    auto* label = Add<QLabel>(line.labelId, line.labelName);
    grid->addWidget(label, row, 0);
    // The port alone is a number edit, left-aligned at six digits' width rather than stretched.
    const bool port = line.editId == kPort;
    line.edit = port ? Add<CNumberEdit>(line.editId, line.editName) : Add<QLineEdit>(line.editId, line.editName);
    NameAfter(line.edit, {label});
    // The port as wide as its digits; the other edits fill their row.
    if (port) FitToDigits(line.edit, 6);
    grid->addWidget(line.edit, row++, 1, port ? Qt::AlignLeft : Qt::Alignment());
  }
  m_ssl = Add<QCheckBox>(kSslSwitch, "sslSwitch");
  m_spa = Add<QCheckBox>(kSpaSwitch, "spaSwitch");
  // A column span of -1 lets each switch run to the grid's last column.
  grid->addWidget(m_ssl, row++, 0, 1, -1);
  grid->addWidget(m_spa, row++, 0, 1, -1);
  // The own subject and the other recipient: a switch in the label column, its text beside it.
  m_ownSubject = Add<QCheckBox>(kOwnSubjectSwitch, "ownSubjectSwitch");
  m_subject = Add<QLineEdit>(kOwnSubject, "ownSubject");
  m_otherTo = Add<QCheckBox>(kOtherToSwitch, "otherToSwitch");
  m_to = Add<QLineEdit>(kOtherTo, "otherTo");
  NameAfter(m_subject, {m_ownSubject});
  NameAfter(m_to, {m_otherTo});
  grid->addWidget(m_ownSubject, row, 0);
  grid->addWidget(m_subject, row++, 1);
  grid->addWidget(m_otherTo, row, 0);
  grid->addWidget(m_to, row++, 1);

  auto* help = Add<QPushButton>(kOnlineHelp, "onlineHelp");
  auto* test = Add<QPushButton>(kTestAccount, "testAccount");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(help);
  buttons->addStretch(1);
  buttons->addWidget(test);
  auto* account = new QVBoxLayout(frame);
  account->addLayout(grid);
  account->addSpacing(kButtonsGap);
  account->addLayout(buttons);
  account->addStretch(1);
  // No margins, so the frame lines up with the rest of the options page.
  auto* child = new QVBoxLayout(this);
  child->setContentsMargins(0, 0, 0, 0);
  child->addWidget(frame);
  m_password->setEchoMode(QLineEdit::Password);
  // Each edit takes no more than the settings file keeps of its text: one line of 255 units, a
  // pasted line break as the blank the file keeps in its place; the password a block of 64 bytes
  // of UTF-8.
  for (QLineEdit* text : {m_address, m_login, m_server, m_subject, m_to}) {
    text->setValidator(new CStoredLengthValidator(kStoredTextLength, CStoredLengthValidator::Unit::kUtf16, text,
                                                  CStoredLengthValidator::LineBreaks::kAsBlanks));
  }
  m_password->setValidator(new CStoredLengthValidator(static_cast<int>(kMailPasswordBlock),
                                                      CStoredLengthValidator::Unit::kUtf8Bytes, m_password));

  connect(m_address, &QLineEdit::textChanged, this, &CDlgOptEMailSettings::OnChangeEditEmailYourAddress);
  connect(m_login, &QLineEdit::textChanged, this, &CDlgOptEMailSettings::OnChangeEditEmailLoginName);
  connect(m_password, &QLineEdit::textChanged, this, &CDlgOptEMailSettings::OnChangeEditEmailLoginPass);
  connect(m_server, &QLineEdit::textChanged, this, &CDlgOptEMailSettings::OnChangeEditEmailSmtpServerAddress);
  connect(m_port, &QLineEdit::textChanged, this, &CDlgOptEMailSettings::OnChangeEditEmailSmtpServerPort);
  connect(m_ssl, &QCheckBox::clicked, this, &CDlgOptEMailSettings::OnCheckEmailSmtpSSLEnabled);
  connect(m_spa, &QCheckBox::clicked, this, &CDlgOptEMailSettings::OnCheckEmailSecPassAuthEnabled);
  connect(m_ownSubject, &QCheckBox::clicked, this, &CDlgOptEMailSettings::OnCheckEmailUserOwnSubjectLine);
  connect(m_subject, &QLineEdit::textChanged, this, &CDlgOptEMailSettings::OnChangeEditEmailUserOwnSubjectLine);
  connect(m_otherTo, &QCheckBox::clicked, this, &CDlgOptEMailSettings::OnCheckEmailUserOtherToAddress);
  connect(m_to, &QLineEdit::textChanged, this, &CDlgOptEMailSettings::OnChangeEditEmailUserOtherToAddress);
  connect(help, &QPushButton::clicked, this, &CDlgOptEMailSettings::OnButtonEmailOnlineHelp);
  connect(test, &QPushButton::clicked, this, &CDlgOptEMailSettings::OnButtonEmailTestAccountSettings);
  // Texts come first, then values; both follow the connects, so the handlers also see the values
  // UpdateDlg sets.
  Localize();
  UpdateDlg();
}

CDlgOptEMailSettings::~CDlgOptEMailSettings() = default;

void CDlgOptEMailSettings::SetMailSenderFactory(std::function<std::unique_ptr<CSendSMTP>()> factory) {
  m_senderFactory = std::move(factory);
}

void CDlgOptEMailSettings::Localize() {
  Trace("Localize");
  const std::pair<int, int> texts[] = {
      {kSmtpFrame, IDS_OPT_EMAIL_SMTP_SETTINGS},
      {kAddressLabel, IDS_OPT_EMAIL_YOUR_ADDRESS},
      {kLoginLabel, IDS_OPT_EMAIL_LOGIN_NAME},
      {kPasswordLabel, IDS_OPT_EMAIL_PASSWORD},
      {kServerLabel, IDS_OPT_EMAIL_SMTP_SERVER},
      {kPortLabel, IDS_OPT_EMAIL_SMTP_PORT},
      {kSslSwitch, IDS_OPT_EMAIL_REQUIRES_SSL},
      {kSpaSwitch, IDS_OPT_EMAIL_LOG_ON_USING_SPA},
      {kOwnSubjectSwitch, IDS_OPT_EMAIL_OWN_SUBJECT_LINE},
      {kOtherToSwitch, IDS_OPT_EMAIL_OTHER_TO_ADDRESS},
      {kOnlineHelp, IDS_BUTTON_ONLINE_HELP},
      {kTestAccount, IDS_OPT_EMAIL_TEST_ACCOUNT_SETTINGS},
  };
  for (const auto& [id, text] : texts) SetText(id, text);
}

void CDlgOptEMailSettings::UpdateDlg() {
  Trace("UpdateDlg");
  m_address->setText(QString::fromStdU16String(g_YourEMailAddress.Get()));
  m_login->setText(QString::fromStdU16String(g_EMailLoginName.Get()));
  // The stored password never reaches the edit: a stored one shows as the placeholder, and an
  // empty one leaves the edit empty.
  m_password->setText(g_EMailLoginPass.IsEmpty() ? QString() : QString::fromUtf16(kPasswordPlaceholder));
  m_server->setText(QString::fromStdU16String(g_SMTPServerAddress.Get()));
  m_port->setText(QString::number(g_SMTPServerPort.Get()));
  // Any nonzero stored value shows as checked.
  m_ssl->setChecked(g_SMTPSSLEnabled.Get() != 0);
  m_spa->setChecked(g_SMTPSPAEnabled.Get() != 0);
  m_ownSubject->setChecked(g_EMailUserOwnSubjectLineAllow.Get() != 0);
  m_subject->setText(QString::fromStdU16String(g_EMailUserOwnSubjectLineText.Get()));
  m_otherTo->setChecked(g_EMailOtherTOAddressAllow.Get() != 0);
  m_to->setText(QString::fromStdU16String(g_EMailOtherTOAddressText.Get()));
}

void CDlgOptEMailSettings::OnApplied() {
  const std::pair<QLineEdit*, const COptionText*> texts[] = {{m_address, &g_YourEMailAddress},
                                                             {m_login, &g_EMailLoginName},
                                                             {m_server, &g_SMTPServerAddress},
                                                             {m_subject, &g_EMailUserOwnSubjectLineText},
                                                             {m_to, &g_EMailOtherTOAddressText}};
  // Only a text that differs is set again, so the cursor stays in the others.
  for (const auto& [edit, setting] : texts) {
    // The setting's stored form, e.g. a pasted line break already turned into a blank by
    // StoredText.
    const QString stored = QString::fromStdU16String(setting->Get());
    if (edit->text() != stored) edit->setText(stored);
  }
}

void CDlgOptEMailSettings::OnChangeEditEmailYourAddress() {
  Trace("OnChangeEditEmailYourAddress");
  // The setting gets the text as the settings file will give it back, not the raw edit text.
  OnTextEdit(StoredText(m_address), g_YourEMailAddress);
}

void CDlgOptEMailSettings::OnChangeEditEmailLoginName() {
  Trace("OnChangeEditEmailLoginName");
  OnTextEdit(StoredText(m_login), g_EMailLoginName);
}

void CDlgOptEMailSettings::OnChangeEditEmailLoginPass() {
  Trace("OnChangeEditEmailLoginPass");
  // The password skips StoredText and is kept as typed; its limit is in UTF-8 bytes, set by its
  // validator.
  const std::u16string typed = m_password->text().toStdU16String();
  // The placeholder shown for a stored password must never replace it.
  if (typed == kPasswordPlaceholder) return;
  OnTextEdit(typed, g_EMailLoginPass);
}

void CDlgOptEMailSettings::OnChangeEditEmailSmtpServerAddress() {
  Trace("OnChangeEditEmailSmtpServerAddress");
  OnTextEdit(StoredText(m_server), g_SMTPServerAddress);
}

void CDlgOptEMailSettings::OnChangeEditEmailSmtpServerPort() {
  Trace("OnChangeEditEmailSmtpServerPort");
  // Values above kMaxPort (65535) are handled by OnNumberEdit together with the valid-port notice.
  OnNumberEdit(m_port, g_SMTPServerPort, kMaxPort, GetLangString(IDS_OPT_EMAIL_VALID_SMTP_PORT), qav::MB_OK);
}

void CDlgOptEMailSettings::OnCheckEmailSmtpSSLEnabled() {
  Trace("OnCheckEmailSmtpSSLEnabled");
  OnCheck(m_ssl, g_SMTPSSLEnabled);
}

void CDlgOptEMailSettings::OnCheckEmailSecPassAuthEnabled() {
  Trace("OnCheckEmailSecPassAuthEnabled");
  OnCheck(m_spa, g_SMTPSPAEnabled);
}

void CDlgOptEMailSettings::OnCheckEmailUserOwnSubjectLine() {
  Trace("OnCheckEmailUserOwnSubjectLine");
  OnCheck(m_ownSubject, g_EMailUserOwnSubjectLineAllow);
}

void CDlgOptEMailSettings::OnChangeEditEmailUserOwnSubjectLine() {
  Trace("OnChangeEditEmailUserOwnSubjectLine");
  // A false result from OnTextEdit ends the handler here, leaving the switch as it is.
  if (!OnTextEdit(StoredText(m_subject), g_EMailUserOwnSubjectLineText)) return;
  // The switch follows the text; the text change has marked the page already.
  const bool empty = g_EMailUserOwnSubjectLineText.IsEmpty();
  // Example: clearing the subject while the switch is 1 sets it to 0 and unchecks it; typing into
  // an empty subject while it is 0 sets it to 1 and checks it.
  if (empty && g_EMailUserOwnSubjectLineAllow.Get() == 1) {
    g_EMailUserOwnSubjectLineAllow = 0;
    // setChecked does not emit clicked, so OnCheckEmailUserOwnSubjectLine does not run again here.
    m_ownSubject->setChecked(false);
  } else if (!empty && g_EMailUserOwnSubjectLineAllow.Get() == 0) {
    g_EMailUserOwnSubjectLineAllow = 1;
    m_ownSubject->setChecked(true);
  }
}

void CDlgOptEMailSettings::OnCheckEmailUserOtherToAddress() {
  Trace("OnCheckEmailUserOtherToAddress");
  OnCheck(m_otherTo, g_EMailOtherTOAddressAllow);
}

void CDlgOptEMailSettings::OnChangeEditEmailUserOtherToAddress() {
  Trace("OnChangeEditEmailUserOtherToAddress");
  OnTextEdit(StoredText(m_to), g_EMailOtherTOAddressText);
}

void CDlgOptEMailSettings::OnButtonEmailOnlineHelp() {
  Trace("OnButtonEmailOnlineHelp");
  // The page link carries the language code read from the language file as its lang query value.
  Services().OpenUrl(ProductPageLink(u"applinks/QAVDlgOptEmailSettings_1_1/", {{u"lang", GetLangCodeFromFile()}}));
}

void CDlgOptEMailSettings::OnButtonEmailTestAccountSettings() {
  Trace("OnButtonEmailTestAccountSettings");
  // A true result from CheckRequiredSettings means the account is not complete; the test stops
  // with the not-valid notice and nothing is sent.
  if (CheckRequiredSettings()) {
    qav::ShowMessageBox(GetLangString(IDS_OPT_EMAIL_SETTINGS_NOT_VALID), u"QAV", qav::MB_ICONINFORMATION);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Example: with the other-recipient switch on, the mail goes to that address; with it off, it
  // goes to the user's own address.
  const std::u16string to = g_EMailOtherTOAddressAllow.Get() ? g_EMailOtherTOAddressText.Get() : g_YourEMailAddress.Get();
  const std::u16string subject = g_EMailUserOwnSubjectLineAllow.Get() ? g_EMailUserOwnSubjectLineText.Get()
                                                                      : GetLangString(IDS_EMAIL_TEST_SUBJECT);
  // The body always opens with the test subject text, whatever subject line is used, followed by
  // the no-attachment text and a signature, all with CRLF line ends.
  const std::u16string body = GetLangString(IDS_EMAIL_TEST_SUBJECT) + u".\r\n" +
                              GetLangString(IDS_EMAIL_TEST_BODY_NO_ATTACHMENT) + u"\r\n" +
                              u"\r\n______________________________________________" + u"\r\n- " + kProductTitle +
                              u"\r\n- " + MakerWebSiteAddress();
  std::unique_ptr<CSendSMTP> mail = m_senderFactory();
  // Setting up the mail contacts nobody; only the exchange itself waits on the server.
  const bool ready =
      mail->SetServer(g_SMTPServerAddress.Get(), g_SMTPServerPort, g_SMTPSSLEnabled != 0, kTestMailTimeoutSec) > 0 &&
      mail->SetSender(g_YourEMailAddress.Get(), g_EMailLoginName.Get(), g_EMailLoginPass.Get(), g_SMTPSPAEnabled != 0) >
          0 &&
      mail->SetTo(to) > 0 && mail->SetSubject(subject) > 0 && mail->SetBody(body) > 0;
  QApplication::restoreOverrideCursor();
  // Starting as failed means a setup failure gets the same failed notice as a failed send.
  int result = qav::kProgressJobFailed;
  if (ready) {
    // The exchange runs on a worker behind the progress dialog, so the GUI thread goes on running
    // the call link and the answer timers meanwhile. The job owns the sender: after a cancel it
    // may still be ending (within a second) while the dialog has gone.
    if (!m_testMailRunner) m_testMailRunner = std::make_unique<CUPDialog>(this);
    // Shared ownership lets the job's copy keep the sender alive after RunModal returns from a
    // cancel.
    std::shared_ptr<CSendSMTP> sender(std::move(mail));
    const std::u16string status = GetLangString(IDS_EMAIL_TEST_SUBJECT) + u"...";
    result = m_testMailRunner->RunModal(
        GetLangString(IDS_OPT_EMAIL_TEST_ACCOUNT_SETTINGS), [sender, status](qav::ProgressJobContext& context) {
          context.PostText(status);
          // The check lets a running Send see a cancel from the progress dialog; it refers to the
          // context that the job was given.
          sender->SetStopCheck([&context] { return context.IsTerminated(); });
          // Only a Send result above 0 counts as success.
          return sender->Send() > 0 ? qav::kProgressJobSucceeded : qav::kProgressJobFailed;
        });
  }
  if (result == qav::kProgressJobSucceeded) {
    qav::ShowMessageBox(GetLangString(IDS_EMAIL_TEST_SENT), u"QAV", qav::MB_ICONINFORMATION);
  } else if (result == qav::kProgressJobCancelled) {
    QAV_LOG(LOG_INFO, u"The test e-mail was cancelled");
  } else {
    QAV_LOG(LOG_WARNING, u"E-Mail Send Failed!!");
    // Reached both when the setup failed and when the send failed.
    qav::ShowMessageBox(GetLangString(IDS_EMAIL_TEST_FAILED), u"QAV", qav::MB_ICONINFORMATION);
  }
}
