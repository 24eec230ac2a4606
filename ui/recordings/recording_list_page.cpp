/*
 * Implements the shared recordings page. The constructor builds the controls over a sort proxy
 * whose keys come from the derived page's SortKeys, then wires the toolbar, header clicks,
 * selection changes, double-click and context menu to page methods. The refresh throttle calls
 * RebuildList: while signed in it fills the model, widens columns, sorts, selects the first row
 * once and updates the buttons; while signed out it shows the no-user label instead. Play, delete,
 * call, chat, menu and copy all work from the selected rows' ids, which the derived page resolves
 * against its collection. Call and Chat keep a wait cursor through a pause timer guarded by a
 * counter.
 */
#include "ui/recordings/recording_list_page.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "app/app_names.h"
#include "foundation/language_tables.h"
#include "foundation/logger.h"
#include "foundation/settings.h"
#include "platform/message_box.h"
#include "ui/art/app_image_lists.h"
#include "ui/controls/button_ssl.h"
#include "ui/controls/title_menu.h"
#include "ui/controls/wait_cursor.h"
#include "ui/recordings/list_page_text.h"
#include "ui/recordings/player_walk.h"
#include "ui/recordings/recording_cell_delegate.h"
#include "ui/recordings/recording_list_layout.h"
#include "ui/recordings/recording_table_model.h"
#include "ui/sheet/sheet_services.h"

namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// The toolbar list's pictures the call button switches between.
constexpr int kImageCall = 9, kImageConference = 10;

// A toolbar button's tip, which is its name for a screen reader too; in screen-reader mode its
// caption as well, on a plain framed button.
void ShowTip(CButtonSSL* button, const QString& tip, bool screenReader) {
  // The tooltip is always set. The caption and plain style apply only in screen-reader mode, and
  // otherwise the button is flat with no text.
  button->SetTooltipText(tip);
  button->setText(screenReader ? tip : QString());
  button->SetButtonStyle(screenReader ? 0 : CButtonSSL::kStyleFlat);
}

// The indices of the columns marked centred, in order: flags {false, true, true} give {1, 2}.
std::vector<int> CentredColumns(const RecordingPageDescription& description) {
  std::vector<int> centred;
  for (size_t column = 0; column < description.columns.size(); ++column) {
    if (description.columns[column].centred) centred.push_back(static_cast<int>(column));
  }
  return centred;
}

// Copies only each column's width and image-only flag, which is all the layout builder needs.
std::vector<RecordingColumnLayout> ColumnLayouts(const RecordingPageDescription& description) {
  std::vector<RecordingColumnLayout> layouts;
  for (const RecordingColumnLook& column : description.columns) layouts.push_back({column.width, column.imageOnly});
  return layouts;
}

}  // namespace

// m_description is declared before m_model, so the model's column count reads the moved-in
// description. The proxy calls SortKeys only inside Apply, never while being constructed.
CRecordingListPage::CRecordingListPage(CSheetServices& services, RecordingPageDescription description, QWidget* parent)
    : CPropPage(parent),
      m_services(services),
      m_description(std::move(description)),
      m_refresh([this] { RebuildList(); }),
      m_pauseTimer([this](int ms, std::function<void()> then) { QTimer::singleShot(ms, this, std::move(then)); }),
      m_model(new CRecordingTableModel(static_cast<int>(m_description.columns.size()), CentredColumns(m_description), this)),
      m_proxy(new CRecordingSortProxy(
          *m_model, [this](const std::vector<uint64_t>& ids, int column) { return SortKeys(ids, column); }, this)) {
  const RecordingListControls controls = BuildRecordingListControls(*this, *m_proxy, ColumnLayouts(m_description));
  m_play = controls.play;
  m_call = controls.call;
  m_chat = controls.chat;
  m_delete = controls.remove;
  m_folder = controls.folder;
  m_analysis = controls.analysis;
  m_list = controls.list;
  m_noUser = controls.noUser;
  connect(m_play, &CButtonSSL::clicked, this, [this] { PlaybackSelected(false); });
  connect(m_analysis, &CButtonSSL::clicked, this, [this] { PlaybackSelected(true); });
  connect(m_call, &CButtonSSL::clicked, this, [this] { CallSelected(); });
  connect(m_chat, &CButtonSSL::clicked, this, [this] { ChatSelected(); });
  connect(m_delete, &CButtonSSL::clicked, this, [this] { DeleteSelected(); });
  connect(m_folder, &CButtonSSL::clicked, this, [this] { OpenFolder(); });
  // The filter refits columns on a font change and turns the Delete key into DeleteSelected.
  m_list->installEventFilter(this);
  // Where a header click sorts.
  connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClick(column); });
  // The header shows the saved sort state before the first rebuild has sorted anything.
  ShowSortIndicator();
  // Any selection change recomputes the toolbar from the derived page's ButtonStates.
  connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
  connect(m_list, &QTreeView::doubleClicked, this, [this] { PlaybackSelected(false); });
  connect(m_list, &QTreeView::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowContextMenu(m_list->viewport()->mapToGlobal(at)); });
  setMinimumSize(460, 320);
}

CRecordingListPage::~CRecordingListPage() {
  // The page's own part has gone already: nothing the view announces while it goes may reach the
  // page any more, and the view goes before the rows it shows.
  m_list->selectionModel()->disconnect(this);
  delete m_list;
  // The proxy goes before the model it uses as its source.
  delete m_proxy;
  delete m_model;
}

std::u16string CRecordingListPage::GetAccessibleTitle() const { return GetLangString(m_description.titleId); }

void CRecordingListPage::Localize() {
  const bool screenReader = g_ScreenReaderFriendlyMode.Get() != 0;
  m_list->setAccessibleName(Q(GetAccessibleTitle()));
  // The call button is missing here because UpdateButtons sets its tip, which depends on the
  // selection.
  const std::pair<CButtonSSL*, int> tips[] = {{m_play, IDS_MESSAGES_TAB_TOOLTIP_PLAY},
                                              {m_chat, IDS_MESSAGES_TAB_TOOLTIP_START_CHAT},
                                              {m_delete, IDS_MESSAGES_TAB_TOOLTIP_DELETE},
                                              {m_folder, m_description.folderTipId},
                                              {m_analysis, IDS_MESSAGES_TAB_TOOLTIP_PLAY_VSA}};
  for (const auto& [button, id] : tips) ShowTip(button, Q(GetLangString(id)), screenReader);
  QStringList titles;
  for (const RecordingColumnLook& column : m_description.columns) {
    // A column with titleId 0 gets an empty header.
    titles.append(column.titleId != 0 ? Q(GetLangString(column.titleId)) : QString());
  }
  m_model->SetHeaders(titles);
  m_noUser->setText(Q(GetLangString(IDS_MISC_NO_USER_LOGGED_IN)));
  // Exact fitting lets columns narrow as well as grow after a language change.
  FitColumnsToTexts(true);
  // This also sets the call button's tip in the new language.
  UpdateButtons();
}

void CRecordingListPage::FitColumnsToTexts(bool exact) {
  const QFontMetrics metrics = m_list->fontMetrics();
  for (int column = 0; column < static_cast<int>(m_description.columns.size()); ++column) {
    const RecordingColumnLook& look = m_description.columns[static_cast<size_t>(column)];
    // Columns without fitsTexts keep the width they were given.
    if (!look.fitsTexts) continue;
    // The widest text by its advance (each text measured once: a column of times has a text a
    // row), then the cell it needs by the style's own measure.
    QStringList texts = m_model->DistinctTexts(column);
    // The extra text counts even when no row holds it yet, so the column is already wide enough
    // for it.
    if (look.alwaysFitsTextId != 0) texts.append(Q(GetLangString(look.alwaysFitsTextId)));
    // Points into texts, which is not changed again before it is used.
    const QString* widest = nullptr;
    int widestAdvance = -1;
    for (const QString& text : texts) {
      const int advance = metrics.horizontalAdvance(text);
      // The strict comparison keeps the first of several texts with the same advance.
      if (advance > widestAdvance) {
        widest = &text;
        widestAdvance = advance;
      }
    }
    // The floor is the column's set width and the header's hint for its title.
    int width = std::max(look.width, m_list->header()->sectionSizeHint(column));
    if (widest) width = std::max(width, CRecordingCellDelegate::WidthFor(*widest, *m_list));
    // For example, with the column at 120 and 100 needed, exact fitting narrows it to 100, while a
    // rebuild leaves it at 120. A rebuild only widens a column.
    if (exact ? m_list->columnWidth(column) != width : m_list->columnWidth(column) < width) m_list->setColumnWidth(column, width);
  }
}

void CRecordingListPage::OnSetActive() { m_refresh.Activate(); }

void CRecordingListPage::OnKillActive() { m_refresh.Deactivate(); }

void CRecordingListPage::OnUpdateDlg() { m_refresh.Request(); }

void CRecordingListPage::OnRefreshTimer() { m_refresh.OnTimer(); }

void CRecordingListPage::RebuildList() {
  // Requests that reach an inactive page do nothing.
  if (!m_refresh.IsActive()) return;
  // The count of rebuilds actually done, read through RebuildCount.
  ++m_rebuilds;
  if (m_services.SignedIn()) {
    m_noUser->hide();
    // Painting is off while the model is filled and sorted, so the view is redrawn once at the end
    // rather than after each change.
    m_list->setUpdatesEnabled(false);
    FillModel(*m_model);
    FitColumnsToTexts(false);
    SortList();
    // This runs after the sort, so row 0 is the top row in the order shown.
    SelectFirstRowOnce();
    m_list->setUpdatesEnabled(true);
    m_list->show();
    m_list->setEnabled(true);
  } else {
    m_list->hide();
    m_list->setEnabled(false);
    m_noUser->show();
  }
  // This runs in both branches; when signed out, UpdateButtons disables every button.
  UpdateButtons();
}

void CRecordingListPage::SortList() {
  // m_description.sort is dereferenced without a check, so every page must supply one.
  m_proxy->Apply(*m_description.sort);
  ShowSortIndicator();
}

void CRecordingListPage::ShowSortIndicator() {
  // The header shows the column the rows are sorted by, and which way.
  const RecordingSortState& sort = *m_description.sort;
  m_list->header()->setSortIndicator(sort.column, sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CRecordingListPage::SelectFirstRowOnce() {
  // The flag is set only once a row exists, so an empty first rebuild leaves a later one to
  // select.
  if (m_firstRowSelected || m_proxy->rowCount() == 0) return;
  m_firstRowSelected = true;
  // This makes the row current and selects it whole. The resulting selectionChanged updates the
  // buttons.
  m_list->selectionModel()->setCurrentIndex(m_proxy->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CRecordingListPage::OnColumnClick(int column) {
  RecordingSortState& sort = *m_description.sort;
  // The flip happens on any column. Sorted ascending by column 2, a click on column 0 sorts
  // descending by column 0.
  sort.ascending = !sort.ascending;
  sort.column = column;
  QAV_LOG(LOG_FINE, u"%s::OnColumnclickTablelist( %d )", m_description.name, column);
  SortList();
}

std::vector<uint64_t> CRecordingListPage::SelectedIds() const {
  // selectedRows returns proxy indexes in the order they were selected; sorting by row gives the
  // ids top to bottom as shown.
  QModelIndexList rows = m_list->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<uint64_t> ids;
  ids.reserve(static_cast<size_t>(rows.size()));
  for (const QModelIndex& row : rows) ids.push_back(RecordingIdOf(row));
  return ids;
}

void CRecordingListPage::UpdateButtons() {
  const RecordingButtonStates states = ButtonStates(SelectedIds());
  // The call picture and tip follow the selection even when signed out.
  if (g_pImageLists) m_call->SetImageList(g_pImageLists->m_toolbarList, states.conferenceImage ? kImageConference : kImageCall);
  const std::u16string callText = GetLangString(states.conferenceText ? m_description.conferenceTipId : m_description.callTipId);
  ShowTip(m_call, Q(callText), g_ScreenReaderFriendlyMode.Get() != 0);
  if (!m_services.SignedIn()) {
    // Signed out, every button is disabled, the folder button included.
    for (CButtonSSL* button : {m_play, m_call, m_chat, m_delete, m_folder, m_analysis}) button->setEnabled(false);
    return;
  }
  // Signed in, the folder button is enabled whatever the selection.
  m_folder->setEnabled(true);
  m_play->setEnabled(states.play);
  m_call->setEnabled(states.call);
  m_chat->setEnabled(states.chat);
  m_delete->setEnabled(states.remove);
  m_analysis->setEnabled(states.analysis);
  m_call->update();
}

void CRecordingListPage::PlaybackSelected(bool analysis) {
  OnWalkStarts();
  PlayerWalk walk;
  // Each row the walk reaches is played through the derived page, and a row it removes is deleted
  // by its id alone.
  walk.play = [this, analysis](uint64_t id) { return Play(id, analysis); };
  walk.remove = [this](uint64_t id) { DeleteRecordings({id}); };
  walk.passOverDownwards = m_description.passOverDownwards;
  WalkSelectedRows(*m_list->selectionModel(), walk);
}

void CRecordingListPage::DeleteSelected() {
  // Only the ids Deletable keeps are passed on, and an empty result deletes nothing.
  const std::vector<uint64_t> ids = Deletable(SelectedIds());
  if (!ids.empty()) DeleteRecordings(ids);
}

bool CRecordingListPage::AskToDelete(const std::u16string& question) {
  // Only OK counts as agreement; Cancel or closing the box is logged and refused.
  if (qav::ShowMessageBox(question, kAppName, qav::MB_OKCANCEL | qav::MB_ICONEXCLAMATION) == qav::IDOK) return true;
  QAV_LOG(LOG_FINE, u"Delete denied!");
  return false;
}

void CRecordingListPage::ReportUndeleted(const std::u16string& folder, const std::u16string& file) {
  QAV_LOG(LOG_WARNING, u"Error deleting file: %s%s", folder, file);
  // The message is the localized text followed directly by folder and file.
  qav::ShowMessageBox(GetLangString(IDS_ERROR_MESSAGE_FAILED_TO_DELETE_AUDIO_FILE) + folder + file, kAppName,
                      qav::MB_OK);
}

void CRecordingListPage::CallSelected() {
  ActOnFirstSelected([this](uint64_t id) { return CallOf(id); });
}

void CRecordingListPage::ChatSelected() {
  // Rows whose callers are all telephone numbers are passed over, so the chat goes to the first
  // selected row that can take one.
  ActOnFirstSelected([this](uint64_t id) { return ChatWith(id); },
                     [this](uint64_t id) { return OnlyTelephoneNumbers(id); });
}

void CRecordingListPage::ActOnFirstSelected(const std::function<bool(uint64_t id)>& action,
                                            const std::function<bool(uint64_t id)>& skip) {
  const std::vector<uint64_t> selected = SelectedIds();
  // With selection {A, B, C} and A skipped, B is acted on. With no skip, the first selected row is
  // used.
  const auto first = std::find_if(selected.begin(), selected.end(), [&skip](uint64_t id) { return !skip || !skip(id); });
  // When every row is skipped or nothing is selected, no cursor is shown and nothing runs.
  if (first == selected.end()) return;
  // A cursor left by an earlier pause is reused rather than stacked.
  if (!m_pauseCursor) m_pauseCursor.emplace();
  // A false result means the recording has gone, so the list is rebuilt.
  if (!action(*first)) RebuildList();
  // A second click within the pause keeps the cursor until its own pause has passed.
  const uint64_t pause = ++m_lastPause;
  m_pauseTimer(kCallClientPauseMs, [this, pause] {
    if (pause == m_lastPause) m_pauseCursor.reset();
  });
}

void CRecordingListPage::OpenFolder() {
  // Signed out, the button does nothing.
  if (!m_services.SignedIn()) return;
  m_services.OpenLocalFile(Folder());
}

void CRecordingListPage::ShowContextMenu(const QPoint& at) {
  // The position arrives in global coordinates and is mapped back to the viewport; a click beside
  // every row opens no menu.
  const QModelIndex row = m_list->indexAt(m_list->viewport()->mapFromGlobal(at));
  if (!row.isValid()) return;
  const uint64_t clicked = RecordingIdOf(row);
  const std::vector<RecordingMenuEntry> entries = MenuFor(clicked);
  // An empty entry list rebuilds the list instead of showing a menu.
  if (entries.empty()) return RebuildList();
  CTitleMenu menu(this);
  if (g_pImageLists) menu.SetImageList(g_pImageLists->m_menuList);
  for (const RecordingMenuEntry& entry : entries) {
    menu.AppendMenu(entry.grayed ? (MF_STRING | MF_GRAYED) : MF_STRING, entry.id, Q(entry.text), entry.image);
  }
  // The first entry becomes the default item.
  menu.SetDefaultItem(entries.front().id);
  const uint32_t command = menu.TrackPopupMenu(at);
  // A command of 0 means the menu was dismissed.
  if (command != 0) RunMenuCommand(command, clicked);
}

void CRecordingListPage::RunMenuCommand(uint32_t command, uint64_t clicked) {
  switch (command) {
    case kRecordingCmdPlay:
      // Play, Delete and Copy act on the whole selection; only the page's own commands receive the
      // clicked recording.
      return PlaybackSelected(false);
    case kRecordingCmdDelete:
      return DeleteSelected();
    case kRecordingCmdCopy:
      return CopySelection();
    case kRecordingCmdSendToSibling:
      // One notice for the whole selection, through the workers' sibling thread; a sibling gone
      // meanwhile drops it.
      return SendToSibling(SelectedIds());
    default:
      return RunOwnCommand(command, clicked);
  }
}

QMimeData* CRecordingListPage::SelectionMimeData() const {
  const std::vector<uint64_t> selected = SelectedIds();
  // Text is added only when exactly one row is selected.
  if (selected.empty()) return nullptr;
  return CopiedFilesMimeData(CopiedFiles(selected), selected.size() == 1 ? CopiedText(selected.front()) : std::u16string());
}

void CRecordingListPage::CopySelection() {
  // The wait cursor lasts while the files are gathered.
  const WaitCursor wait;
  // The clipboard takes ownership of the returned data.
  if (QMimeData* data = SelectionMimeData()) QApplication::clipboard()->setMimeData(data);
}

bool CRecordingListPage::eventFilter(QObject* watched, QEvent* event) {
  // A font change refits the columns exactly and still passes the event on.
  if (watched == m_list && event->type() == QEvent::FontChange) FitColumnsToTexts(true);
  // The Delete key is consumed here, so the view never handles it.
  if (watched == m_list && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    DeleteSelected();
    return true;
  }
  return CPropPage::eventFilter(watched, event);
}
