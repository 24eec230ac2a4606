/*
 * Extends the shared greeting page, configured by kContacts, with a video greeting row: a switch,
 * a read-only path, and buttons to browse and play the file. The base builds the voice, text,
 * length and e-mail controls from kContacts's handler names, settings and control ids, and
 * kContacts asks for one extra grid row, which this page fills. The video row shows only when the
 * sheet services have a video driver. Without one, the page offers a link, or a button in
 * screen-reader mode, that first retries creating the driver and opens the support web page only
 * if that still fails. Localize and UpdateDlg run the base's version first and then handle the
 * video parts.
 */
#include "ui/options/dlg_opt_default_caller.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <unistd.h>

#include "app/web_links.h"
#include "foundation/language_tables.h"
#include "foundation/logger.h"
#include "foundation/settings.h"
#include "platform/text.h"
#include "ui/controls/button_ssl.h"
#include "ui/controls/hyper_link.h"
#include "ui/options/icon_button_bar.h"
#include "ui/options/options_page_site.h"
#include "ui/controls/wait_cursor.h"
#include "ui/sheet/sheet_services.h"

namespace {
// The controls' ids, which key their language texts.
enum ControlId : int {
  kVoicePath = 1013,
  kVideoPath = 1014,
  kTextAllowed = 1020,
  kVideoAllowed = 1021,
  kText = 1037,
  kMaxDuration = 1077,
  kLengthLabel = 1079,
  kVoiceLabel = 1147,
  kTextLabel = 1148,
  kMailGroup = 1149,
  kVideoLabel = 1150,
  kVideoSupport = 1151,
  kMailNotice = 1172,
  kAttachAudio = 1173,
  kSettingsFrame = 1185,
  kGreetingGroup = 1186,
  kLengthGroup = 1187,
  kBrowseVoice = 1198,
  kPlayVoice = 1199,
  kBrowseVideo = 1200,
  kPlayVideo = 1201,
  kDeleteAfterMail = 1233,
  kRecordVoice = 1250,
  kResetText = 1284,
};
const CDlgOptGreeting::Settings kContacts = {
    .forContacts = true,
    .headerText = IDS_OPT_DEFAULT_CALLER_SETTINGS,
    .extraGreetingRows = 1,
    .playHandler = "OnButtonGreetingAudioPlay",
    .recordHandler = "OnButtonGreetingAudioRecord",
    .handlers = {.browse = "OnButtonGreetingAudioBrowse",
                 .play = "OnButtonGreetingAudioPlay",
                 .record = "OnButtonGreetingAudioRecord",
                 .textSwitch = "OnCheckGreetingTextMsgEnabled",
                 .text = "OnChangeEditGreetingTextMsg",
                 .reset = "OnButtonResetTextGreeting",
                 .length = "OnChangeEditMaxRecordingDuration",
                 .mail = "OnCheckEMailNotificationAllowed",
                 .attach = "OnCheckEMailAttachemtnAllowed",
                 .deleteAfterMail = "OnCheckAutoDeleteAfterEmailAllow"},
    .voiceFilter = u"Sound files (*.wav *.mp3);;All Files (*)",
    .voicePath = &g_GreetingSoundMsgPath,
    .textAllowed = &g_GreetingTextMsgAllowed,
    .text = &g_GreetingTextMsg,
    .maxDuration = &g_MaxRecordingDurationSec,
    .mailAllowed = &g_EMailNotificationAllowed,
    .attachAllowed = &g_EMailAttachmentAllowed,
    .deleteAfterMail = &g_AutoDelMsgAfterEMailAllowed,
    .ids = {.header = kSettingsFrame, .group = kGreetingGroup, .voiceLabel = kVoiceLabel, .voicePath = kVoicePath,
            .browse = kBrowseVoice, .play = kPlayVoice, .record = kRecordVoice, .textLabel = kTextLabel,
            .textSwitch = kTextAllowed, .text = kText, .reset = kResetText, .lengthGroup = kLengthGroup,
            .lengthEdit = kMaxDuration, .lengthLabel = kLengthLabel, .mailGroup = kMailGroup, .mail = kMailNotice,
            .attach = kAttachAudio, .deleteAfterMail = kDeleteAfterMail}};
constexpr int kPlayImage = 0;
constexpr int kFileNotFoundError = 2;
constexpr int kNoHandlerError = 31;
constexpr int kBrowseImage = 5;
}  // namespace

CDlgOptDefaultCaller::CDlgOptDefaultCaller(COptionsPageSite& site, QWidget* parent)
    : CDlgOptGreeting(site, kDialogId, "CDlgOptDefaultCaller", kContacts, parent) {
  Trace("OnInitDialog");
  m_videoLabel = Add<QLabel>(kVideoLabel, "videoLabel");
  m_videoAllowed = Add<QCheckBox>(kVideoAllowed, "videoAllowed");
  m_videoPath = Add<QLineEdit>(kVideoPath, "videoPath");
  m_videoBrowse = Add<CButtonSSL>(kBrowseVideo, "browseVideo");
  m_videoPlay = Add<CButtonSSL>(kPlayVideo, "playVideo");
  NameAfter(m_videoAllowed, {m_videoLabel});
  NameAfter(m_videoPath, {m_videoLabel});
  m_supportLink = new CHyperLink(QString(), this);
  m_supportLink->setObjectName(QStringLiteral("videoSupportLink"));
  m_supportLink->setProperty(kControlIdProperty, kVideoSupport);
  m_supportButton = Add<QPushButton>(kVideoSupport, "videoSupportButton");
  // The video row lines up with the voice row above it: its buttons under the voice's browse and
  // play. Without the video driver the support link (or button) stands where the switch starts.
  QGridLayout* grid = GreetingGrid();
  // ExtraGreetingRow(0) is the first and only extra row that kContacts asks for.
  const int row = ExtraGreetingRow(0);
  grid->addWidget(m_videoLabel, row, kLabelColumn);
  grid->addWidget(m_videoAllowed, row, kSwitchColumn);
  grid->addWidget(m_videoPath, row, kFieldColumn);
  m_videoBar = AddIconBar({m_videoBrowse, m_videoPlay});
  m_videoBar->PlaceIn(grid, row, kButtonColumn, kSwitchColumn, Qt::AlignLeft | Qt::AlignVCenter);
  // Link and button share the cell from the switch column to the grid's end. UpdateDlg shows at
  // most one of them, and only when there is no driver, which is when the switch, path and buttons
  // are hidden.
  grid->addWidget(m_supportLink, row, kSwitchColumn, 1, -1, Qt::AlignLeft | Qt::AlignVCenter);
  grid->addWidget(m_supportButton, row, kSwitchColumn, 1, -1, Qt::AlignLeft | Qt::AlignVCenter);
  // The path is only shown; it changes through the browse handler, which checks the chosen file
  // first.
  m_videoPath->setReadOnly(true);
  ColourIconButton(m_videoBrowse, kBrowseImage);
  ColourIconButton(m_videoPlay, kPlayImage);
  m_supportLink->SetUnderline(CHyperLink::kUnderlineAlways);
  m_supportLink->SetColours(0xEE0000, 0xEE0000, 0xEE0000);
  // Clicks go to OnVideoDriverSupport instead of opening the URL, so the driver can be retried
  // first.
  m_supportLink->SetAutoOpen(false);
  // Sized to its text by the layout.
  m_supportLink->SetAutoSize(false);
  connect(m_videoAllowed, &QCheckBox::clicked, this, &CDlgOptDefaultCaller::OnCheckGreetingVideoEnabled);
  connect(m_videoBrowse, &CButtonSSL::clicked, this, &CDlgOptDefaultCaller::OnButtonGreetingVideoBrowse);
  connect(m_videoPlay, &CButtonSSL::clicked, this, &CDlgOptDefaultCaller::OnButtonGreetingVideoPlay);
  connect(m_supportLink, &CHyperLink::clicked, this, &CDlgOptDefaultCaller::OnVideoDriverSupport);
  connect(m_supportButton, &QPushButton::clicked, this, &CDlgOptDefaultCaller::OnVideoDriverSupport);
  // The driver is tried before Localize and UpdateDlg, so the first refresh already sees a driver
  // created here.
  if (!Services().HasVideoDriver()) TryCreateVideoDriver();
  Localize();
  UpdateDlg();
}

void CDlgOptDefaultCaller::Localize() {
  // The base sets the greeting, length and e-mail texts first; only the video texts are added
  // here.
  CDlgOptGreeting::Localize();
  SetText(kVideoLabel, IDS_OPT_DEFAULT_CALLER_VIDEO);
  m_supportLink->setText(Lang(IDS_OPT_DEFAULT_CALLER_DOWNLOAD_VIDEO_DRIVER));
  m_supportLink->SetURL(Lang(IDS_OPT_DEFAULT_CALLER_DOWNLOAD_VIDEO_DRIVER));
  m_supportButton->setText(Lang(IDS_OPT_DEFAULT_CALLER_DOWNLOAD_VIDEO_DRIVER));
  SetIconButtonTip(m_videoBrowse, IDS_OPT_DEFAULT_CALLER_BROWSE_VIDEO_GREETING);
  SetIconButtonTip(m_videoPlay, IDS_OPT_DEFAULT_CALLER_PLAY_VIDEO_GREETING);
}

void CDlgOptDefaultCaller::UpdateDlg() {
  CDlgOptGreeting::UpdateDlg();
  const bool driver = Services().HasVideoDriver();
  // Video counts as on only when both the driver and the setting are present; with no driver it is
  // false whatever is stored.
  const bool video = driver && g_GreetingVideoAllowed.Get() != 0;
  ShowAndEnable(m_videoLabel, driver);
  m_videoBar->setVisible(driver);
  ShowAndEnable(m_videoAllowed, driver);
  // The switch shows the stored value even without a driver, although it is hidden then.
  m_videoAllowed->setChecked(g_GreetingVideoAllowed.Get() != 0);
  m_videoPath->setText(QString::fromStdU16String(g_GreetingVideoMsgPath.Get()));
  for (QWidget* control : {static_cast<QWidget*>(m_videoPath), static_cast<QWidget*>(m_videoBrowse),
                           static_cast<QWidget*>(m_videoPlay)}) {
    control->setVisible(driver);
    // With a driver, path and buttons are shown, but they can be used only while the switch is
    // also on.
    control->setEnabled(video);
  }
  // A link is out of reach of the keyboard: screen-reader mode offers the same as a button.
  ShowAndEnable(m_supportLink, !driver && !ScreenReaderMode());
  ShowAndEnable(m_supportButton, !driver && ScreenReaderMode());
  SetIconButtonTip(m_videoBrowse, IDS_OPT_DEFAULT_CALLER_BROWSE_VIDEO_GREETING);
  SetIconButtonTip(m_videoPlay, IDS_OPT_DEFAULT_CALLER_PLAY_VIDEO_GREETING);
}

void CDlgOptDefaultCaller::TryCreateVideoDriver() {
  bool created = false;
  {
    // The block ends the wait cursor as soon as creation returns.
    const WaitCursor wait;
    created = Services().CreateVideoDriver();
  }
  // Only a failure is logged; callers refresh the page afterwards to show the result.
  if (!created) QAV_LOG(LOG_WARNING, u"Can't find Video Driver.");
}

void CDlgOptDefaultCaller::OnVideoDriverSupport() {
  Trace("OnVideoDriverSupport");
  if (!Services().HasVideoDriver()) TryCreateVideoDriver();
  // The refresh runs first, so a driver created just now swaps the link for the video row. Only
  // when there is still no driver does the web page open.
  UpdateDlg();
  if (Services().HasVideoDriver()) return;
  QAV_LOG(LOG_INFO, u"Open web site for more information.");
  // The page's lang parameter carries the language code returned by GetLangCodeFromFile.
  Services().OpenUrl(ProductPageLink(u"applinks/video/", {{u"lang", GetLangCodeFromFile()}}));
}

void CDlgOptDefaultCaller::OnCheckGreetingVideoEnabled() {
  Trace("OnCheckGreetingVideoEnabled");
  OnCheck(m_videoAllowed, g_GreetingVideoAllowed);
  UpdateDlg();
}

void CDlgOptDefaultCaller::OnButtonGreetingVideoBrowse() {
  Trace("OnButtonGreetingVideoBrowse");
  // Recording and playback are stopped before the file dialog opens, so neither runs while the
  // file may change.
  RecordingStopped();
  PlayingStopped();
  const std::optional<std::u16string> chosen =
      Site().ChooseOpenFile(this, GetLangString(IDS_OPT_DEFAULT_CALLER_SELECT_GREETING_FILE),
                            g_GreetingVideoMsgPath.Get(), u"Video files (*.avi *.mpg *.mpeg);;All Files (*)");
  // A cancelled dialog, the same path, or a file that OnProgramDrive rejects leaves both the
  // setting and the modified flag as they were.
  if (chosen && *chosen != g_GreetingVideoMsgPath.Get() && OnProgramDrive(*chosen)) {
    g_GreetingVideoMsgPath = *chosen;
    SetModified();
  }
  // The refresh runs in every case, so the path shown always matches the setting.
  UpdateDlg();
}

void CDlgOptDefaultCaller::OnButtonGreetingVideoPlay() {
  Trace("OnButtonGreetingVideoPlay");
  const std::u16string path = g_GreetingVideoMsgPath.Get();
  QAV_LOG(LOG_INFO, u"Video Greeting to play: %s", path);
  // The desktop's player for the file's kind shows it, as the user's own double-click would.
  if (Services().OpenLocalFile(path)) return;
  // The shell's codes: the file is missing, or nothing on the desktop opens its kind.
  const int error = access(qav::U8(path).c_str(), F_OK) == 0 ? kNoHandlerError : kFileNotFoundError;
  QAV_LOG(LOG_WARNING, u"Video Greeting play failed with ERROR: %d", error);
}
