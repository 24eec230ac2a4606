/*
 * Turns each message of the global message collection into a row of the voice-messages list and
 * answers the recordings list page's questions about those messages. The kColumns table gives
 * every column's text, picture, screen-reader words and sort key, and the page's overrides look
 * messages up by id on each call. A message that has gone since its row was shown is therefore
 * skipped, or the list is rebuilt. Playback hands the message to the runner set by
 * SetPlayerRunner, together with a notice that marks it heard only when the player calls it.
 * Delete drops messages still recording, asks for approval when the setting says so, then deletes
 * the files and rebuilds the list.
 */
#include "ui/recordings/dlg_messages.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include "calls/message_collection.h"
#include "foundation/language_tables.h"
#include "foundation/logger.h"
#include "foundation/settings.h"
#include "platform/text.h"
#include "skype/link/main_window_port.h"
#include "skype/link/user.h"
#include "ui/art/app_image_lists.h"
#include "ui/recordings/list_page_text.h"
#include "ui/recordings/player_walk.h"
#include "ui/recordings/recording_columns.h"
#include "ui/recordings/recording_table_model.h"
#include "ui/sheet/sheet_services.h"

namespace {

// Decimal text of a count for the tab title, e.g. 12 gives u"12".
std::u16string Number(int64_t value) { return qav::U16(std::to_string(value)); }

// Callers and durations repeat across thousands of messages: a rebuild makes each text once.
struct RowTexts {
  // Keyed by the caller's user object, so messages from one user share one text within a rebuild.
  CSharedRowTexts<const CUser*> callers;
  // Keyed by the stored duration, so messages of equal length share one duration text.
  CSharedRowTexts<int32_t> durations;
};

// Gives an empty icon when the image lists do not exist, so rows can be filled before they are
// made.
QIcon StatusPicture(int index) { return g_pImageLists ? g_pImageLists->m_statusList.GetIcon(index) : QIcon(); }

// What the caller's status picture shows, in words, by the call client's online status.
void SayStatus(QString& said, const CMessage& message) {
  static constexpr int kStatusTexts[] = {
      IDS_CALLER_STATUS_UNKNOWN,        IDS_CALLER_STATUS_OFFLINE,   IDS_CALLER_STATUS_ONLINE,
      IDS_CALLER_STATUS_SKYPEME,        IDS_CALLER_STATUS_AWAY,      IDS_CALLER_STATUS_NOT_AVAILABLE,
      IDS_CALLER_STATUS_DO_NOT_DISTURB, IDS_CALLER_STATUS_INVISIBLE, IDS_CALLER_STATUS_PHONE_NUMBER,
      IDS_CALLER_STATUS_LOGGED_OUT};
  const int32_t status = message.GetUserStatus();
  // The table has ten entries, so only statuses 0 to 9 index it; a status such as -1 or 10 reads
  // as unknown instead of reading past the table.
  const bool known = status >= 0 && status < static_cast<int32_t>(std::size(kStatusTexts));
  said = QString::fromStdU16String(GetLangString(known ? kStatusTexts[status] : IDS_CALLER_STATUS_UNKNOWN));
}

// The page's columns, in the order of CDlgMessages::Column.
constexpr RecordingColumns<CMessage, RowTexts, CDlgMessages::kColumnCount> kColumns = {{
    {{IDS_MESSAGES_TAB_COLUMN_CALLER, 210, false},
     [](QString& text, QIcon& picture, const CMessage& message, RowTexts& texts) {
       // The lambda runs only when this user has no text yet in this rebuild, so the display name
       // is built once per caller.
       text = texts.callers.Get(message.GetUser(), [&message] { return message.GetUserDisplayNameWithHandle(); });
       // The picture is chosen by the same status number that SayStatus puts into words.
       picture = StatusPicture(message.GetUserStatus());
     },
     [](const CMessage& message) { return RecordingTextKey(message.GetUserDisplayNameWithHandle()); }, &SayStatus},
    {{IDS_MESSAGES_TAB_COLUMN_TIME_OF_CALL, 134, true, false, true},
     [](QString& text, QIcon&, const CMessage& message, RowTexts&) {
       text = QString::fromStdU16String(message.GetTimeOfCallText());
     },
     [](const CMessage& message) { return RecordingNumberKey(message.GetTimeOfCall()); }},
    {{IDS_MESSAGES_TAB_COLUMN_DURATION, 70, true, false, true, IDS_PLAY_SAVED_MESSAGE_DIALOG_DURATION_RECORDING},
     [](QString& text, QIcon&, const CMessage& message, RowTexts& texts) {
       // The duration text is made only for a duration not yet seen in this rebuild.
       text = texts.durations.Get(message.GetDuration(), [&message] { return message.GetDurationText(); });
     },
     [](const CMessage& message) { return RecordingNumberKey(message.GetDuration()); }},
    // The new mark: a picture only; new before heard when ascending.
    {{0, 16, true, true},
     [](QString&, QIcon& picture, const CMessage& message, RowTexts&) {
       // The image lists are needed both for the mark's base index and for the icon, so without
       // them the cell stays blank.
       if (g_pImageLists) picture = StatusPicture(message.GetIconIndex(g_pImageLists->MarkBase()));
     },
     [](const CMessage& message) { return RecordingNumberKey(message.IsSeen() ? 1 : 0); },
     [](QString& said, const CMessage& message) {
       said = QString::fromStdU16String(
           GetLangString(message.IsSeen() ? IDS_MESSAGES_TAB_MARK_HEARD : IDS_MESSAGES_TAB_MARK_NEW));
     }},
}};
// Fails the build when a row lacks its fill or key function, e.g. when a fifth Column value is
// added but kColumns keeps only four rows.
static_assert(EveryColumnDefined(kColumns), "each of CDlgMessages::Column has its row in kColumns");

// Writes every column of the message's row, sharing `texts` with the other rows of the same
// rebuild.
void FillCells(CRecordingCells& cells, const CMessage& message, RowTexts& texts) { FillRow(kColumns, cells, message, texts); }

RecordingSortKey SortKeyOf(const CMessage* message, int column) {
  // A null message or an unknown column yields a key with only its gone flag decided.
  RecordingSortKey key = SortKeyIn(kColumns, message, column);
  // Messages equal in the column go by their time of call.
  if (message) key.then = message->GetTimeOfCall();
  return key;
}

// Builds the description the base page is constructed from: title, the column looks from kColumns,
// tooltips, the walk's pass-over rule and the shared sort state.
RecordingPageDescription MessagesPage() {
  RecordingPageDescription page;
  page.titleId = IDS_SHEET_TAB_MESSAGES;
  page.name = u"CDlgMessages";
  page.columns = LooksOf(kColumns);
  page.folderTipId = IDS_MESSAGES_TAB_TOOLTIP_OPEN_MESSAGES_FOLDER;
  page.callTipId = IDS_MESSAGES_TAB_TOOLTIP_CALL_CONTACT;
  page.conferenceTipId = IDS_MESSAGES_TAB_TOOLTIP_INVITE_TO_CONFERENCE;
  // A gone message is passed over in the walk's direction.
  page.passOverDownwards = false;
  // Points at the function-local static, so every instance of the page and SortsBefore read and
  // change the same state.
  page.sort = &CDlgMessages::Sort();
  return page;
}

}  // namespace

CDlgMessages::SortState& CDlgMessages::Sort() {
  // Created on the first call and kept for the rest of the run.
  static SortState state;
  return state;
}

// MessagesPage is built before the base class exists; Localize runs once the base page is
// complete.
CDlgMessages::CDlgMessages(CSheetServices& services, QWidget* parent) : CRecordingListPage(services, MessagesPage(), parent) {
  Localize();
}

std::u16string CDlgMessages::GetTabTitle() const {
  // The page's own title (the one a screen reader reads), then the counts.
  std::u16string title = GetAccessibleTitle();
  // Counts are read from the collection on each call, so the title matches it at the moment it is
  // asked for.
  const int total = static_cast<int>(g_MessageCollection.GetCount());
  // Counts are added only while the setting is on and at least one message exists.
  if (g_ShowNumRecordingsInTab.Get() != 0 && total > 0) {
    const int fresh = g_MessageCollection.GetNumNewSavedVoiceMessages();
    // With 3 new messages out of 12 the title ends in " (3/12)"; with no new ones it ends in "
    // (12)".
    title += fresh > 0 ? u" (" + Number(fresh) + u"/" + Number(total) + u")" : u" (" + Number(total) + u")";
  }
  return title;
}

VoiceMessageId CDlgMessages::RowId(const QModelIndex& row) { return VoiceMessageId{RecordingIdOf(row)}; }

void CDlgMessages::FillModel(CRecordingTableModel& model) {
  // The snapshot must outlive Sync, whose fill lambda indexes it by the same position as the id
  // list built from it.
  const std::vector<CMessage*> messages = g_MessageCollection.GetMessages();
  // A new set of shared texts for each rebuild, so a changed name or duration is picked up on the
  // next rebuild.
  RowTexts texts;
  model.Sync(RecordingIdsOf(messages),
             [&messages, &texts](CRecordingCells& cells, size_t index) { FillCells(cells, *messages[index], texts); });
}

std::vector<RecordingSortKey> CDlgMessages::SortKeys(const std::vector<uint64_t>& ids, int column) const {
  // Keys come through SortKeyOf, so the model's sort agrees with SortsBefore, tie-break included.
  return RecordingSortKeysOf(g_MessageCollection.GetMessages(), ids,
                             [column](const CMessage* message) { return SortKeyOf(message, column); });
}

bool CDlgMessages::SortsBefore(const CMessage* first, const CMessage* second, const SortState& sort) {
  // Both keys are built anew on every comparison; for the caller column that means two display
  // names per call.
  return SortKeyBefore(SortKeyOf(first, sort.column), SortKeyOf(second, sort.column), sort.ascending);
}

std::vector<CMessage*> CDlgMessages::Messages(const std::vector<uint64_t>& ids, bool knownDurationOnly) const {
  return FindRecordings<VoiceMessageId>(g_MessageCollection, ids, [knownDurationOnly](const CMessage& message) {
    // With knownDurationOnly set, a message of negative duration (still being recorded) is left
    // out; otherwise the filter keeps every message it is given.
    return !knownDurationOnly || message.GetDuration() >= 0;
  });
}

RecordingButtonStates CDlgMessages::ButtonStates(const std::vector<uint64_t>& selected) const {
  RecordingButtonStates states;
  // Invite to conference needs two or more rows: one selected row gives false, two give true.
  states.conferenceImage = states.conferenceText = selected.size() > 1;
  const bool any = !selected.empty();
  states.play = states.call = states.analysis = any;
  // Delete is enabled only when at least one selected message has a known duration.
  states.remove = !Deletable(selected).empty();
  // Chat is enabled when any selected message has a caller who is a user rather than a telephone
  // number.
  for (const CMessage* message : Messages(selected, false)) {
    const CUser* caller = message->GetUser();
    if (caller && !caller->IsPstnNumber()) states.chat = any;
  }
  return states;
}

// Tells the main window that the voice-messages page changed after a message is marked heard,
// toggled or deleted.
void CDlgMessages::NotifyMainWindow() { Services().PagesChanged(CSheetPages{kPageVoiceMessages}); }

// Clears the tray's new-message flag each time a walk begins.
void CDlgMessages::OnWalkStarts() { g_bTrayNewMessageFlag = false; }

std::optional<int> CDlgMessages::Play(uint64_t id, bool analysis) {
  CMessage* message = g_MessageCollection.Find(VoiceMessageId{id});
  // A gone message gives no value, and the walk passes over it.
  if (!message) return std::nullopt;
  // A message still being recorded has nothing to play yet and stays new: marking it heard now
  // would store the whole message as heard when its call ends.
  if (message->HasNothingToPlayYet()) return kListStillRecording;
  // It is marked heard only once the user has had it: a player that cannot play it (a call holds
  // the sound) leaves it new, in its name, its row and the counts.
  const HeardNotice heard = [this, id] { return MarkHeard(VoiceMessageId{id}); };
  // Without a player runner the walk is told the player was closed, which ends it.
  return m_player ? m_player(*message, analysis, heard) : kListPlayerClosed;
}

std::u16string CDlgMessages::MarkHeard(VoiceMessageId id) {
  // The message is looked up again by id, since it may have gone while the player ran; the path is
  // then empty.
  CMessage* message = g_MessageCollection.Find(id);
  if (!message) return {};
  message->SetSeen(true);
  // Its row shows it heard while it plays.
  RowTexts texts;
  // Only this message's row is refilled; its other rows and the sort are left untouched.
  Model().Update(static_cast<uint64_t>(id), [&](CRecordingCells& cells) { FillCells(cells, *message, texts); });
  NotifyMainWindow();
  return message->GetFilePath();
}

// Routes the player's delete through Delete, so it also asks for approval and keeps messages still
// recording.
void CDlgMessages::DeleteRecordings(const std::vector<uint64_t>& ids) { Delete(RecordingIdsAs<VoiceMessageId>(ids)); }

std::vector<uint64_t> CDlgMessages::Deletable(const std::vector<uint64_t>& selected) const {
  // A message still being recorded (its length not known yet) is not offered: its call is routed
  // to the recording, which must end with the call.
  return RecordingIdsOf(Messages(selected, true));
}

void CDlgMessages::Delete(const std::vector<VoiceMessageId>& selected) {
  QAV_LOG(LOG_FINE, u"CDlgMessages::Delete( Count=%d )", static_cast<int>(selected.size()));
  // A message being recorded stays (see Deletable), also when the player asks.
  std::vector<VoiceMessageId> ids = selected;
  // Only messages still recording are dropped here; ids whose message is gone stay and are skipped
  // further down.
  std::erase_if(ids, [](VoiceMessageId id) {
    const CMessage* message = g_MessageCollection.Find(id);
    return message != nullptr && message->IsRecording();
  });
  // Nothing happens when signed out, or when every selected message was still recording.
  if (!Services().SignedIn() || ids.empty()) return;
  g_bTrayNewMessageFlag = false;
  const std::u16string folder = g_MessageCollection.GetMessagesFolder();
  // A setting of 0 deletes without asking.
  if (g_VoiceMsgDeleteConfirmation.Get() == 0) {
    QAV_LOG(LOG_FINE, u"Delete without asking for approvale.");
  } else {
    std::u16string question;
    if (ids.size() == 1) {
      const CMessage* message = g_MessageCollection.Find(ids.front());
      // A single message that vanished before the question rebuilds the list and deletes nothing.
      if (!message) return RebuildList();
      const CUser* caller = message->GetUser();
      // The question gets the caller's display name, or an empty name when there is no user, and
      // the time of call.
      question = FillInLangFormat(GetLangString(IDS_MESSAGES_TAB_DELETE_MESSAGE_QUESTION),
                                  {caller ? caller->GetDisplayName() : u"", message->GetTimeOfCallText()});
    } else {
      question = GetLangString(IDS_MESSAGES_TAB_DELETE_MESSAGES_QUESTION);
      // Each message still found adds one line after the heading text; gone ones add none.
      for (VoiceMessageId id : ids) {
        const CMessage* message = g_MessageCollection.Find(id);
        if (!message) continue;
        const CUser* caller = message->GetUser();
        question += FillInLangFormat(GetLangString(IDS_MESSAGES_TAB_DELETE_MESSAGES_LINE),
                                     {caller ? caller->GetDisplayName() : u"", message->GetTimeOfCallText()});
      }
    }
    // A refusal returns without rebuilding, so the list and the selection stay as they were.
    if (!AskToDelete(question)) return;
  }
  QAV_LOG(LOG_FINE, u"Delete approved!");
  for (VoiceMessageId id : ids) {
    CMessage* message = g_MessageCollection.Find(id);
    if (!message) continue;
    // A result of 0 from DeleteFile is reported with the folder and file name.
    if (message->DeleteFile() == 0) ReportUndeleted(folder, message->GetFileName());
    // The message leaves the list even when its file could not be deleted.
    g_MessageCollection.del(message);
  }
  // The main window is told first, then the page rebuilds its own list.
  NotifyMainWindow();
  RebuildList();
}

bool CDlgMessages::CallOf(uint64_t id) {
  const CMessage* message = g_MessageCollection.Find(VoiceMessageId{id});
  if (!message) return false;
  // Returns true for any found message, even one with no user to call.
  if (CUser* caller = message->GetUser()) {
    QAV_LOG(LOG_FINE, u"Going to call '%s'", caller->GetDisplayNameWithHandle());
    caller->StartCall();
  }
  return true;
}

bool CDlgMessages::ChatWith(uint64_t id) {
  const CMessage* message = g_MessageCollection.Find(VoiceMessageId{id});
  if (!message) return false;
  if (CUser* caller = message->GetUser()) {
    QAV_LOG(LOG_FINE, u"Message: Open IM Dialog to %s", caller->GetDisplayNameWithHandle());
    // As with CallOf, a found message without a user returns true and opens nothing.
    caller->OpenIMDialog(GetLangString(IDS_MESSAGES_TAB_CHAT_REPLY_TEXT));
  }
  return true;
}

bool CDlgMessages::OnlyTelephoneNumbers(uint64_t id) const {
  const CMessage* message = g_MessageCollection.Find(VoiceMessageId{id});
  const CUser* caller = message ? message->GetUser() : nullptr;
  // False when either the message or its user is gone.
  return caller && caller->IsPstnNumber();
}

std::u16string CDlgMessages::Folder() const { return g_MessageCollection.GetMessagesFolder(); }

void CDlgMessages::PlayNewMessages() {
  QTreeView* list = List();
  QAbstractItemModel* rows = list->model();
  QItemSelection chosen;
  // Rows are read in the view model's order, so the walk starts from the topmost new message as
  // shown.
  for (int row = 0; row < rows->rowCount(); ++row) {
    const CMessage* message = g_MessageCollection.Find(RowId(rows->index(row, 0)));
    // New means not heard and of known duration, so messages still recording are not selected.
    if (message && !message->IsSeen() && message->GetDuration() >= 0) chosen.select(rows->index(row, 0), rows->index(row, 0));
  }
  // ClearAndSelect replaces any earlier selection; when nothing is new, it leaves no row selected.
  list->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  UpdateButtons();
  if (!chosen.isEmpty()) {
    // With several rows selected, the walk plays only those rows.
    PlaybackSelected(false);
  } else {
    QAV_LOG(LOG_FINE, u"No New Messages to Play");
  }
}

std::vector<RecordingMenuEntry> CDlgMessages::MenuFor(uint64_t id) const {
  const CMessage* message = g_MessageCollection.Find(VoiceMessageId{id});
  if (!message) return {};
  // Two or more selected rows turn Call into Invite to conference.
  const bool several = SelectedIds().size() >= 2;
  const CUser* caller = message->GetUser();
  // The last field is true only for the chat entry of a caller who is a telephone number.
  std::vector<MenuEntry> entries = {
      {kCmdPlay, GetLangString(IDS_MESSAGES_TAB_MENU_PLAY), 0, false},
      {kCmdCall,
       GetLangString(several ? IDS_MESSAGES_TAB_MENU_INVITE_TO_CONFERENCE : IDS_MESSAGES_TAB_MENU_CALL_CONTACT),
       several ? 5 : 4, false},
      {kCmdChat, GetLangString(IDS_MESSAGES_TAB_MENU_START_CHAT), 6, caller && caller->IsPstnNumber()},
      {kCmdProfile, GetLangString(IDS_MESSAGES_TAB_MENU_VIEW_PROFILE), 8, false},
      {kCmdToggleHeard, GetLangString(message->IsSeen() ? 125 : 124), 9, false},
      {kCmdCopy, GetLangString(IDS_MESSAGES_TAB_MENU_COPY_TO_CLIPBOARD), 13, false},
  };
  // Send to sibling is offered only while Services reports the sibling program running.
  if (Services().SiblingRunning())
    entries.push_back({kCmdSendToSibling, GetLangString(IDS_MESSAGES_TAB_MENU_SEND_TO_VOXPOSTDESK), -1, false});
  entries.push_back({kCmdDelete, GetLangString(IDS_MESSAGES_TAB_MENU_DELETE), 11, false});
  return entries;
}

void CDlgMessages::RunOwnCommand(uint32_t command, uint64_t clicked) {
  // Toggling is handled before the lookup here, because ToggleHeard looks the message up itself.
  if (command == kCmdToggleHeard) return ToggleHeard(VoiceMessageId{clicked});
  const CMessage* message = g_MessageCollection.Find(VoiceMessageId{clicked});
  // A clicked message that has gone rebuilds the list instead of running the command.
  if (!message) return RebuildList();
  if (command == kCmdChat) ChatWith(clicked);
  if (command == kCmdCall) CallOf(clicked);
  if (command == kCmdProfile) {
    if (CUser* caller = message->GetUser()) {
      QAV_LOG(LOG_FINE, u"Message: Open User Info Dialog to %s", caller->GetDisplayNameWithHandle());
      caller->OpenUserInfoDialog();
    }
  }
}

void CDlgMessages::ToggleHeard(VoiceMessageId clicked) {
  const CMessage* message = g_MessageCollection.Find(clicked);
  if (!message) return RebuildList();
  // Every selected message gets the opposite of the clicked one's state: clicking a new one marks
  // all selected messages heard, even those already heard.
  const bool seen = !message->IsSeen();
  for (CMessage* selected : Messages(SelectedIds(), false)) selected->SetSeen(seen);
  NotifyMainWindow();
  RebuildList();
}

std::vector<std::u16string> CDlgMessages::CopiedFiles(const std::vector<uint64_t>& selected) const {
  const std::u16string folder = g_MessageCollection.GetMessagesFolder();
  std::vector<std::u16string> paths;
  // Messages still recording are left out; each path is the folder text followed directly by the
  // file name.
  for (const CMessage* message : Messages(selected, true)) paths.push_back(folder + message->GetFileName());
  return paths;
}

std::u16string CDlgMessages::CopiedText(uint64_t id) const {
  const CMessage* message = g_MessageCollection.Find(VoiceMessageId{id});
  if (!message) return {};
  // Built from display name, time of call and duration, matching the columns the list shows.
  return RecordingDescription(message->GetUserDisplayNameWithHandle(), message->GetTimeOfCall(), message->GetDuration());
}

void CDlgMessages::SendToSibling(const std::vector<uint64_t>& selected) {
  const std::vector<CMessage*> messages = Messages(selected, true);
  // Only messages of known duration are sent, and nothing is sent when none remain.
  if (!messages.empty()) Services().SendToSibling({messages.begin(), messages.end()}, {});
}
