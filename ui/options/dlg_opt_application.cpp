/*
 * Builds the application options page: advanced and screen-reader modes, the four advanced-only
 * start-up and notification switches, the interface language, update checks and a factory reset.
 * The constructor creates the controls, arranges them in three stacked groups, fills the language
 * list from the installed language files and then shows the settings; UpdateDlg re-reads them
 * after each change. Changes that affect the whole options window, namely advanced mode and the
 * factory reset, find the enclosing CDlgOptions by walking up the parents and rebuild its list or
 * children. Switching language also carries over message texts that still read as the old
 * language's defaults.
 */
#include "ui/options/dlg_opt_application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <iterator>

#include "foundation/language_list.h"
#include "foundation/language_tables.h"
#include "foundation/logger.h"
#include "foundation/settings.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui/controls/button_ssl.h"
#include "ui/controls/labelled_combo_box.h"
#include "ui/options/dlg_options.h"
#include "ui/options/icon_button_bar.h"
#include "ui/options/options_page_site.h"
#include "ui/controls/wait_cursor.h"
#include "ui/sheet/sheet_services.h"

namespace {
// The controls' ids, which key their language texts.
enum ControlId : int {
  kStartWithDesktopLogin = 1001,
  kStartCallClient = 1002,
  kRestoreOnNewMessage = 1003,
  kBalloonTips = 1004,
  kAdvancedMode = 1005,
  kFactoryDefaultsGroup = 1023,
  kLanguage = 1142,
  kApplicationGroup = 1151,
  kFactoryDefaultsText = 1152,
  kLanguageLabel = 1153,
  kResetToFactoryDefaults = 1184,
  kCheckForUpdatesNow = 1185,
  kUpdatesGroup = 1235,
  kScreenReaderMode = 1279,
  kMajorVersionsOnly = 1288,
  kEditLanguageFile = 1295,
};
// Image index passed to ColourIconButton for the edit-language button.
constexpr int kEditImage = 6;
// The check boxes that only advanced mode shows, with their settings.
struct AdvancedCheck {
  int id;
  const char* name;
  COptionInt* option;
  // Only a name for Trace; the click is handled by the generic lambda in the constructor.
  const char* handler;
};
const AdvancedCheck kAdvancedChecks[] = {
    {kStartWithDesktopLogin, "startWithDesktopLogin", &g_WinStartUp, "OnCheckStartQAVWithWindows"},
    {kStartCallClient, "startCallClient", &g_SkypeStartUp, "OnCheckStartSkypeWithQAV"},
    {kRestoreOnNewMessage, "restoreOnNewMessage", &g_RestoreWin, "OnCheckRestoreOnNewMsg"},
    {kBalloonTips, "balloonTips", &g_ShowBalloonTips, "OnCheckShowBalloonTips"}};
// Keeps this table and the m_advancedChecks array the same length, so index i pairs a box with its
// setting.
static_assert(std::size(kAdvancedChecks) == CDlgOptApplication::kAdvancedCheckCount);
// The language row stands a little apart from the switches above it.
constexpr int kGroupGap = 6;
// The list is wide enough for a language name of this many characters, wider for a longer one.
constexpr int kLanguageNameLength = 16;
}  // namespace

// Built once on first use. Each entry pairs a message setting with the text id of its default. The
// two greeting settings share one default text id.
const std::array<CLanguageDefaultText, 6>& LanguageDefaultTexts() {
  static const std::array<CLanguageDefaultText, 6> texts = {
      {{&g_GreetingTextMsg, IDS_DEFAULT_MESSAGE_ANSWERING_MACHINE_TEXT_GREETING},
       {&g_GreetingTextMsgForNonAuth, IDS_DEFAULT_MESSAGE_ANSWERING_MACHINE_TEXT_GREETING},
       {&g_RecConvTextNotificationTextMsgStart, IDS_DEFAULT_MESSAGE_CONVERSATION_REOCRDING_TEXT_GREETING_START},
       {&g_RecConvTextNotificationTextMsgStop, IDS_DEFAULT_MESSAGE_CONVERSATION_REOCRDING_TEXT_GREETING_STOP},
       {&g_RejectCallWaitingQAVTextMsg, IDS_DEFAULT_MESSAGE_REJECT_CALL_WHEN_QAV_IS_ACTIVE},
       {&g_RejectCallWaitingUserTextMsg, IDS_DEFAULT_MESSAGE_REJECT_CALL_WHEN_USER_IS_ACTIVE}}};
  return texts;
}

CDlgOptApplication::CDlgOptApplication(COptionsPageSite& site, QWidget* parent)
    : COptionChild(site, kDialogId, "CDlgOptApplication", parent) {
  Trace("OnInitDialog");
  m_applicationGroup = Add<QGroupBox>(kApplicationGroup, "applicationGroup");
  m_advanced = Add<QCheckBox>(kAdvancedMode, "advancedMode");
  for (size_t i = 0; i < std::size(kAdvancedChecks); ++i) {
    const AdvancedCheck& check = kAdvancedChecks[i];
    QCheckBox* box = m_advancedChecks[i] = Add<QCheckBox>(check.id, check.name);
    // check is copied into the lambda, so each box keeps its own setting pointer and trace name.
    connect(box, &QCheckBox::clicked, this, [this, box, check] {
      Trace(check.handler);
      OnCheck(box, *check.option);
    });
  }
  m_screenReader = Add<QCheckBox>(kScreenReaderMode, "screenReaderMode");
  m_languageLabel = Add<QLabel>(kLanguageLabel, "languageLabel");
  m_language = Add<CLabelledComboBox>(kLanguage, "language");
  NameAfter(m_language, {m_languageLabel});
  m_editLanguage = Add<CButtonSSL>(kEditLanguageFile, "editLanguageFile");
  m_updatesGroup = Add<QGroupBox>(kUpdatesGroup, "updatesGroup");
  m_checkNow = Add<QPushButton>(kCheckForUpdatesNow, "checkForUpdatesNow");
  m_majorOnly = Add<QCheckBox>(kMajorVersionsOnly, "majorVersionsOnly");
  m_defaultsGroup = Add<QGroupBox>(kFactoryDefaultsGroup, "factoryDefaultsGroup");
  m_defaultsText = Add<QLabel>(kFactoryDefaultsText, "factoryDefaultsText");
  m_reset = Add<QPushButton>(kResetToFactoryDefaults, "resetToFactoryDefaults");
  Arrange();
  // Runs after Arrange; the edit button is already placed in its icon bar by then.
  ColourIconButton(m_editLanguage, kEditImage);

  connect(m_advanced, &QCheckBox::clicked, this, &CDlgOptApplication::OnCheckAdvancedSettingMode);
  connect(m_screenReader, &QCheckBox::clicked, this, &CDlgOptApplication::OnCheckScreenReaderFriendly);
  connect(m_language, &QComboBox::activated, this, &CDlgOptApplication::OnSelchangeComboInterfaceLanguage);
  connect(m_editLanguage, &CButtonSSL::clicked, this, &CDlgOptApplication::OnButtonLanguageFileEdit);
  connect(m_checkNow, &QPushButton::clicked, this, &CDlgOptApplication::OnButtonCheckForUpdatesNow);
  connect(m_majorOnly, &QCheckBox::clicked, this, [this] {
    Trace("OnCheckNotifyOnlyMajorVersionUpdates");
    OnCheck(m_majorOnly, g_NotifyAboutMajorVersionsOnly);
  });
  connect(m_reset, &QPushButton::clicked, this, &CDlgOptApplication::OnButtonResetToFactoryDefaults);
  // The list must be filled before UpdateDlg, which selects the current language by matching item
  // data.
  FillLanguages();
  Localize();
  UpdateDlg();
}

void CDlgOptApplication::Arrange() {
  auto* application = new QGridLayout(m_applicationGroup);
  application->setColumnStretch(1, 1);
  int row = 0;
  // A column span of -1 stretches each switch across the whole grid width.
  application->addWidget(m_advanced, row++, 0, 1, -1);
  for (QCheckBox* box : m_advancedChecks) application->addWidget(box, row++, 0, 1, -1);
  application->addWidget(m_screenReader, row++, 0, 1, -1);
  // An empty row of minimum height gives the gap. With four advanced boxes, rows 0 to 5 hold the
  // switches, row 6 is the gap and row 7 holds the language row.
  application->setRowMinimumHeight(row++, kGroupGap);
  // The language row: its label, the list, the edit button at the end; the row below stays free
  // for the button's caption in screen-reader mode.
  application->addWidget(m_languageLabel, row, 0);
  m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Together with AdjustToContents, the list never gets narrower than 16 characters but grows for
  // a longer name.
  m_language->setMinimumContentsLength(kLanguageNameLength);
  application->addWidget(m_language, row, 1);
  AddIconBar({m_editLanguage})->PlaceIn(application, row, 2, 0);

  auto* updates = new QHBoxLayout(m_updatesGroup);
  updates->addWidget(m_checkNow);
  updates->addWidget(m_majorOnly);
  updates->addStretch(1);

  auto* defaults = new QHBoxLayout(m_defaultsGroup);
  m_defaultsText->setWordWrap(true);
  defaults->addWidget(m_defaultsText, 1);
  defaults->addWidget(m_reset, 0, Qt::AlignVCenter);

  auto* child = new QVBoxLayout(this);
  child->setContentsMargins(0, 0, 0, 0);
  child->addWidget(m_applicationGroup);
  child->addWidget(m_updatesGroup);
  child->addWidget(m_defaultsGroup);
  child->addStretch(1);
}

// Returns null when no ancestor is a CDlgOptions; every caller checks for that.
CDlgOptions* CDlgOptApplication::OptionsPage() const {
  // The page shows its children in a scrolling area of its own, a few widgets down.
  for (QWidget* above = parentWidget(); above != nullptr; above = above->parentWidget()) {
    if (auto* page = dynamic_cast<CDlgOptions*>(above)) return page;
  }
  return nullptr;
}

void CDlgOptApplication::FillLanguages() {
  m_language->clear();
  for (const CLanguage& language : GetLanguageList()) {
    // Item data is the full path, the language folder followed by the file name; UpdateDlg and the
    // selection handler both rely on that form.
    m_language->addItem(QString::fromStdU16String(language.GetLanguageName()),
                        QString::fromStdU16String(GetLanguageFolder() + language.GetFileName()));
  }
}

void CDlgOptApplication::Localize() {
  Trace("Localize");
  const std::pair<int, int> texts[] = {
      {kApplicationGroup, IDS_OPT_APPLICATION_SETTINGS},
      {kAdvancedMode, IDS_OPT_APPLICATION_ADVANCED_SETTING_MODE},
      {kStartWithDesktopLogin, IDS_OPT_APPLICATION_START_WITH_LOGIN},
      {kStartCallClient, IDS_OPT_APPLICATION_START_SKYPE},
      {kRestoreOnNewMessage, IDS_OPT_APPLICATION_RESTORE_ON_NEW_MESSAGE},
      {kBalloonTips, IDS_OPT_APPLICATION_SHOW_BALLOON_TIPS},
      {kScreenReaderMode, IDS_OPT_APPLICATION_SCREEN_READER_FRIENDLY_MODE},
      {kLanguageLabel, IDS_OPT_APPLICATION_INTERFACE_LANGUAGE},
      {kCheckForUpdatesNow, IDS_OPT_APPLICATION_CHECK_NOW},
      {kMajorVersionsOnly, IDS_OPT_APPLICATION_NOTIFY_MAJOR_VERSIONS_ONLY},
      {kFactoryDefaultsGroup, IDS_OPT_APPLICATION_FACTORY_DEFAULTS},
      {kFactoryDefaultsText, IDS_OPT_APPLICATION_FACTORY_DEFAULTS_HINT},
      {kResetToFactoryDefaults, IDS_OPT_APPLICATION_RESET},
  };
  for (const auto& [id, text] : texts) SetText(id, text);
  m_updatesGroup->setTitle(QStringLiteral("Check for Updates"));
  SetIconButtonTip(m_editLanguage, IDS_OPT_APPLICATION_EDIT_LANGUAGE_FILE);
}

void CDlgOptApplication::UpdateDlg() {
  Trace("UpdateDlg");
  const bool advanced = AdvancedMode();
  m_advanced->setChecked(advanced);
  for (size_t i = 0; i < std::size(kAdvancedChecks); ++i) {
    m_advancedChecks[i]->setChecked(kAdvancedChecks[i].option->Get() != 0);
    ShowAndEnable(m_advancedChecks[i], advanced);
  }
  m_screenReader->setChecked(ScreenReaderMode());
  ShowAndEnable(m_screenReader, advanced);
  m_majorOnly->setChecked(g_NotifyAboutMajorVersionsOnly.Get() != 0);
  const int line = m_language->findData(QString::fromStdU16String(Services().LanguageFilePath()));
  // When no item's path matches the service's current file, findData gives -1 and the list shows
  // no selection.
  m_language->setCurrentIndex(line);
  SetIconButtonTip(m_editLanguage, IDS_OPT_APPLICATION_EDIT_LANGUAGE_FILE);
}

void CDlgOptApplication::OnCheckAdvancedSettingMode() {
  Trace("OnCheckAdvancedSettingMode");
  // The mode is stored before the page rebuilds its list, because that list decides from the
  // setting which children to include.
  g_AdvancedSettingMode = m_advanced->isChecked() ? 1 : 0;
  // Three of the page's children are listed only in advanced mode: the list is built anew and
  // starts again at its first entry, whose child is shown.
  if (CDlgOptions* page = OptionsPage()) {
    page->RebuildSelectionList();
    {
      // The blocker lives only in this block, so moving to row 0 emits nothing; the single
      // OnListSelectChanged call below then shows the first child.
      const QSignalBlocker quiet(page->SelectionList());
      page->SelectionList()->setCurrentRow(0);
    }
    page->OnListSelectChanged();
    page->update();
  }
  SetModified();
  UpdateDlg();
}

void CDlgOptApplication::OnCheckScreenReaderFriendly() {
  Trace("OnCheckScreenReaderFriendly");
  g_ScreenReaderFriendlyMode = m_screenReader->isChecked() ? 1 : 0;
  // Relocalize runs after the setting is stored, so the new captions follow the new mode.
  Services().Relocalize();
  SetModified();
  UpdateDlg();
}

void CDlgOptApplication::OnSelchangeComboInterfaceLanguage() {
  Trace("OnSelchangeComboInterfaceLanguage");
  const std::u16string path = m_language->currentData().toString().toStdU16String();
  // An item without a path changes nothing.
  if (path.empty()) return;
  std::array<std::u16string, 6> oldDefaults;
  // The old defaults must be read before ApplyLanguage, because afterwards GetLangString returns
  // the new language's texts.
  for (size_t i = 0; i < oldDefaults.size(); ++i) oldDefaults[i] = GetLangString(LanguageDefaultTexts()[i].textId);
  Services().ApplyLanguage(path);
  // Only texts still reading exactly as the old language's default follow the language.
  for (size_t i = 0; i < oldDefaults.size(); ++i) {
    const CLanguageDefaultText& text = LanguageDefaultTexts()[i];
    // Example: a greeting still equal to the old language's default greeting is replaced by the
    // new default, while one the user edited keeps its text.
    if (text.option->Get() == oldDefaults[i]) *text.option = GetLangString(text.textId);
  }
  SetModified();
}

void CDlgOptApplication::OnButtonLanguageFileEdit() {
  Trace("OnButtonLanguageFileEdit");
  // The desktop's handler for text files is the user's editor.
  Services().OpenLocalFile(Services().LanguageFilePath());
}

void CDlgOptApplication::OnButtonCheckForUpdatesNow() {
  Trace("OnButtonCheckForUpdatesNow");
  // The wait cursor lasts until this method returns, covering the whole update check.
  const WaitCursor wait;
  Services().CheckForUpdatesNow();
}

// Silent when the reload succeeds. On failure it logs a warning and shows a stop message, buddy
// choosing between the default-caller and unknown-caller texts.
void CDlgOptApplication::ReportGreetingLoad(bool buddy) {
  if (Services().ReloadGreeting(buddy)) return;
  QAV_LOG(LOG_WARNING, buddy ? u"Fail to load Greeting Message Audio Files into memory for default caller."
                             : u"Fail to load Greeting Message Audio Files into memory for unknwon callers");
  qav::ShowMessageBox(GetLangString(buddy ? IDS_ERROR_MESSAGE_LOAD_DEFAULT_CALLER_GREETING_MESSAGE
                                         : IDS_ERROR_MESSAGE_LOAD_UNKNOWN_CALLER_GREETING_MESSAGE),
                      u"QAV", qav::MB_ICONSTOP);
}

void CDlgOptApplication::OnButtonResetToFactoryDefaults() {
  Trace("OnButtonResetToFactoryDefaults");
  // Any answer other than Yes, including closing the box, leaves the settings untouched.
  if (qav::ShowMessageBox(GetLangString(IDS_OPT_APPLICATION_FACTORY_DEFAULTS_QUESTION), u"QAV",
                          qav::MB_YESNO | qav::MB_ICONEXCLAMATION) != qav::IDYES)
    return;
  const WaitCursor wait;
  ResetSettingsToFactoryDefaults();
  // Both greetings are reloaded after the reset, and each failure is reported on its own, so up to
  // two messages may appear.
  ReportGreetingLoad(true);
  ReportGreetingLoad(false);
  // The modified flag is cleared once the settings have been reset.
  Site().SetModified(false);
  // Every child shows the defaults now, not the values it showed before; the list loses the
  // advanced entries, and this child stays shown in it.
  if (CDlgOptions* page = OptionsPage()) {
    page->ShowApplicationChild();
    page->RefreshChildren();
  } else {
    // Without an enclosing options window, only this page is refreshed.
    UpdateDlg();
  }
  // The other pages, the tab titles and the screen-reader captions follow the defaults too.
  Services().Relocalize();
}
