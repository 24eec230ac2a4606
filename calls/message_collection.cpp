/*
 * Keeps the signed-in user's voice messages as an owned list, newest first, with a running byte
 * total that each message moves itself through the pointer Attach hands it. init empties any
 * previous user's list, then LoadSavedMessages recovers leftover recordings and lists the folder's
 * parsed files and the kept messages, rebuilding a call for each. Removal runs Detach, then
 * DetachCall: the size leaves the total first, a message still recording is stopped while its call
 * is attached, and the call's link back is cleared. Page refreshes are posted to the main window.
 */
#include "calls/message_collection.h"

#include <algorithm>

#include "calls/call.h"
#include "calls/leftover_voice_message.h"
#include "calls/rebuilt_calls.h"
#include "calls/recording_file_names.h"
#include "calls/recording_files.h"
#include "calls/voice_messages_folder.h"
#include "foundation/logger.h"
#include "foundation/settings.h"
#include "foundation/settings_folders.h"
#include "platform/folders.h"
#include "skype/link/main_window_port.h"
#include "skype/link/user_collection.h"

CMessageCollection g_MessageCollection;
std::atomic<bool> g_bTrayNewMessageFlag{false};

CMessageCollection::~CMessageCollection() {
  // Nothing is stopped, renamed or posted this late; the process is ending.
  m_messages.Clear([](CMessage& message) {
    // The total lives in this same object, so a message must not keep pointing at it.
    message.SetSizeTotal(nullptr);
    message.DetachCall();
  });
}

int CMessageCollection::init(std::u16string_view userHandle) {
  QAV_LOG(LOG_INFO, u"CMessageCollection::init username: %s", userHandle);
  // RemoveAll also clears the user; the new handle is stored after it.
  if (!m_messages.empty()) RemoveAll();
  m_strUser = std::u16string(userHandle);
  if (m_strUser.empty()) {
    QAV_LOG(LOG_INFO, u"CMessageCollection::init username.IsEmpty");
    return 0;
  }
  const std::vector<UnfinishedVoiceMessage> unfinished = LoadSavedMessages();
  // The hook runs only after every message is attached, so the unfinished recordings it names can
  // already be found in the list.
  if (m_onUserLoaded) m_onUserLoaded(m_strUser, unfinished);
  return 1;
}

std::u16string CMessageCollection::GetMessagesFolder() const {
  return qav::RecordingUserFolder(GetMessagesRootFolder(), kVoiceMessagesFolderName, m_strUser);
}

std::u16string CMessageCollection::WhyNoMessageCanBeRecorded() const {
  if (m_strUser.empty()) return u"no user is signed in";
  const std::u16string folder = GetMessagesFolder();
  if (folder.empty()) return qav::Format(u"the voice messages folder of [%s] cannot be made", m_strUser);
  return qav::WhyFolderCannotRecord(folder);
}

std::u16string CMessageCollection::GetCallerNotePath() const {
  const std::u16string data = GetAppDataFolder();
  // No user or no data folder gives "", and callers treat an empty note path as having no note.
  const std::u16string folder = data.empty() || m_strUser.empty() ? u"" : GetHandleSubfolder(data, m_strUser);
  return folder.empty() ? u"" : folder + std::u16string(kVoiceMessageTemporaryBase) + u".caller";
}

CMessage* CMessageCollection::Add(std::unique_ptr<CMessage> message) {
  // Returning here destroys the message, since the unique_ptr is not passed on.
  if (!message || m_strUser.empty()) return nullptr;
  CMessage* added = Attach(std::move(message));
  PostToMainWindow(UM_UPDATEDLG, kPageVoiceMessages);
  return added;
}

CMessage* CMessageCollection::Attach(std::unique_ptr<CMessage> message) {
  // The size is added before the pointer is set, so later SetSize calls move only the difference:
  // total 1000 and a 200-byte message give 1200; SetSize(500) then adds 300, giving 1500.
  m_sizeTotal += message->GetSize();
  message->SetSizeTotal(&m_sizeTotal);
  return m_messages.AddAtHead(std::move(message));
}

std::unique_ptr<CMessage> CMessageCollection::Detach(std::unique_ptr<CMessage> message) {
  if (message) {
    // The pointer is cleared first, so the subtraction below uses the size at this moment and
    // nothing moves the total afterwards.
    message->SetSizeTotal(nullptr);
    m_sizeTotal -= message->GetSize();
  }
  return message;
}

void CMessageCollection::SetNoticeHooks(std::function<void(const CMessage&)> recordingCut, UserLoadedHook userLoaded) {
  m_onRecordingCut = std::move(recordingCut);
  m_onUserLoaded = std::move(userLoaded);
}

void CMessageCollection::DetachCall(CMessage& message) {
  // A message still being recorded gets its final name first, which needs its call; the call
  // machine will not see its end, so its notice is queued here.
  if (message.IsRecording()) {
    message.AudioCtrlBreak();
    if (m_onRecordingCut) m_onRecordingCut(message);
  }
  CCall* call = message.GetCall();
  message.DetachCall();
  // Only a call that still points at this message loses its link.
  if (call != nullptr && call->GetMessage() == &message) {
    call->SetMessage(nullptr);
    DeleteRebuiltCallIfUnused(call);
  }
}

void CMessageCollection::del(CMessage* message) {
  // Remove gives null for a message the list does not hold, and Detach passes null through, so an
  // unknown pointer changes nothing.
  std::unique_ptr<CMessage> removed = Detach(m_messages.Remove(message));
  if (!removed) return;
  DetachCall(*removed);
  PostToMainWindow(UM_UPDATEDLG, kPageVoiceMessages);
}

bool CMessageCollection::Contains(const CMessage* message) const { return m_messages.Contains(message); }

CMessage* CMessageCollection::Find(VoiceMessageId id) const {
  // kNone is never handed out, because identities start at 1.
  if (id == VoiceMessageId::kNone) return nullptr;
  for (CMessage* message : m_messages.Items()) {
    if (message->GetId() == id) return message;
  }
  return nullptr;
}

void CMessageCollection::RemoveAll() {
  // Taken before the loop and the clear, so the page is told only when a list or a user was
  // actually dropped.
  const bool changed = !m_messages.empty() || !m_strUser.empty();
  while (std::unique_ptr<CMessage> message = Detach(m_messages.RemoveFirst())) DetachCall(*message);
  m_strUser.clear();
  if (changed) PostToMainWindow(UM_UPDATEDLG, kPageVoiceMessages);
}

int64_t CMessageCollection::GetMessagesFolderSizeBytes() const {
  QAV_LOG(LOG_INFO, u"GetMessagesFolderSizeBytes: Total of %lld bytes in %d files", m_sizeTotal, m_messages.size());
  return m_sizeTotal;
}

int CMessageCollection::GetNumNewSavedVoiceMessages() const {
  const std::vector<CMessage*> messages = m_messages.Items();
  const int count = static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const CMessage* m) { return !m->IsSeen(); }));
  QAV_LOG(LOG_INFO, u"GetNumNewSavedVoiceMessages: Total %d new Messages out of %d", count, m_messages.size());
  return count;
}

std::vector<UnfinishedVoiceMessage> CMessageCollection::LoadSavedMessages() {
  QAV_LOG(LOG_INFO, u"CMessageCollection: Reading saved messages from username: %s", m_strUser);
  const std::u16string folder = GetMessagesFolder();
  if (folder.empty()) return {};
  // Before anything lists the folder or a call records into it.
  const RecoveredVoiceMessages recovered = RecoverLeftoverVoiceMessages(folder, GetCallerNotePath());
  // One counter, passed by pointer, serves every call rebuilt during this load.
  int32_t nextCallId = kRebuiltMessageCallIdBase;
  size_t loaded = 0;
  const auto list = [&](const std::u16string& name, const std::u16string& handle, int64_t startTime, int32_t duration,
                        bool seen, const std::u16string& extension, int64_t size) {
    // Hundreds of callers may be new here at once: their questions give way to the calls' commands.
    CUser* caller = g_UserCollection.FindOrCreate(handle, CUser::Asking::kWhenIdle);
    CCall* call = AddRebuiltMessageCall(&nextCallId, caller, startTime);
    auto message = std::make_unique<CMessage>();
    message->Init(call, seen ? 1 : 0, extension);
    message->SetDuration(duration);
    message->SetSize(size);
    // Set after Init, since the name on disk may differ from the built name; a temporary name is
    // also reserved so no later recording reuses it.
    message->SetStoredFileName(name);
    // The call points back at its message, as DetachCall expects when it later removes it.
    call->SetMessage(message.get());
    Attach(std::move(message));
    ++loaded;
    QAV_LOG(LOG_FINE, u"CMessageCollection: loaded saved message %s", name);
  };
  // The listing's own look at each file gives its size: a second look at every file cost as much
  // again (some 0.35 s for 100,000 messages).
  for (qav::RecordingFileEntry& entry : qav::ListRecordingFilesWithSizes(folder)) {
    const std::optional<VoiceMessageFileName> parsed = ParseVoiceMessageFileName(entry.name);
    // A file whose name does not parse is not listed as a message.
    if (parsed) {
      list(entry.name, parsed->caller, parsed->startTime, parsed->duration, parsed->seen, parsed->extension, entry.size);
    }
  }
  for (const KeptVoiceMessage& kept : recovered.kept) {
    list(kept.fileName, kept.caller, kept.startTime, kept.duration, kept.seen, kept.extension,
         std::max<int64_t>(qav::RecordingFileSize(folder + kept.fileName), 0));
  }
  // A recovered message's caller whom the client has not named yet shows the name the note kept.
  for (const RecoveredVoiceMessageCaller& caller : recovered.callers) {
    CUser* user = g_UserCollection.Lookup(caller.handle);
    if (user != nullptr && !user->HasNames() && !caller.name.empty()) user->SetDisplayName(caller.name);
  }
  // One refresh for the whole folder: the page rebuilds once instead of once a file.
  if (loaded > 0) PostToMainWindow(UM_UPDATEDLG, kPageVoiceMessages);
  // Only the unfinished recordings go back; the kept and listed messages are already in the list.
  return recovered.unfinished;
}
