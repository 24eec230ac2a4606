/*
 * Ties the e-mail thread, the voice-notice bookkeeping and the sibling-application notify thread
 * together behind the workers interface. The members are built in declaration order, so m_mail
 * exists before m_notices takes a reference to it. StartMailThread starts the notices before the
 * mail thread, then hooks the message collection so that cut recordings and loaded users reach
 * CVoiceNotices. The notice methods fill a CExtrAppNotify from the collections on this thread and
 * hand it to the notify thread. Stop shares one deadline between the mail and notify threads.
 */
#include "app/worker_threads.h"

#include <chrono>

#include "app/extr_app_notify.h"
#include "calls/conversation.h"
#include "calls/conversation_collection.h"
#include "calls/message.h"
#include "calls/message_collection.h"
#include "foundation/logger.h"

namespace {

// The state of a conversation that has ended and whose files are complete.
constexpr int32_t kConversationEnded = 3;

}  // namespace

CWorkerThreads::CWorkerThreads(qav::MessageLoop& guiLoop, std::function<qav::Hwnd()> mainWindow,
                               std::function<void(std::u16string)> reportError)
    : m_mail(guiLoop, std::move(reportError)), m_notices(guiLoop, m_mail), m_notify(std::move(mainWindow)) {}

// Both hooks capture this, so they are cleared before the object goes.
CWorkerThreads::~CWorkerThreads() { g_MessageCollection.SetNoticeHooks({}, {}); }

bool CWorkerThreads::StartMailThread() {
  // The notices start first because their Start installs the result handler the mail thread
  // reports to; when they fail, the mail thread is not started.
  if (!m_notices.Start() || !m_mail.Start()) return false;
  // A recording the user's change or the program's end cuts short is kept: its notice is due as
  // any other. A user's notices an earlier run left go once the user is known, and so do those of
  // recordings a killed process left unfinished.
  g_MessageCollection.SetNoticeHooks(
      [this](const CMessage& message) { m_notices.Queue(message, CVoiceNotices::Due::kRecordingCut); },
      [this](const std::u16string& handle, const std::vector<UnfinishedVoiceMessage>& unfinished) {
        m_notices.OnUserLoaded(handle, unfinished);
      });
  return true;
}

bool CWorkerThreads::StartNotifyThread() { return m_notify.Start(); }

bool CWorkerThreads::MailVoiceMessage(VoiceMessageId id) {
  // Looked up by identity, so a message deleted since its call ended is logged and not mailed.
  const CMessage* message = g_MessageCollection.Find(id);
  if (message == nullptr) {
    QAV_LOG(LOG_INFO, u"CSendSMTPThread: the voice message is gone, nothing to mail");
    return false;
  }
  return m_notices.Queue(*message, CVoiceNotices::Due::kMessageEnded);
}

bool CWorkerThreads::OnCopyData(uint64_t dataKind, std::string_view bytes) {
  // Only kSiblingNoticeData with a non-empty body is answered; what the body holds is not read.
  if (dataKind != kSiblingNoticeData || bytes.empty()) return false;
  CExtrAppNotify notice;
  if (!notice.Begin()) return false;
  for (const CMessage* message : g_MessageCollection.GetMessages()) {
    // A negative duration is skipped, which is how "duration known" is told here.
    if (message->GetDuration() >= 0) notice.AddVoiceMessage(*message);
  }
  for (const CConversation* conversation : g_ConversationCollection.GetConversations()) {
    if (conversation->GetState() == kConversationEnded) notice.AddConversation(*conversation);
  }
  notice.Send(m_notify);
  // Release follows every Begin that succeeded; a failed Begin returns before anything is added.
  notice.Release();
  return true;
}

// Null arguments are dropped, so a call with neither makes SendRecordingsNotice return without
// beginning a notice.
void CWorkerThreads::SendCallDoneNotice(const CMessage* message, const CConversation* conversation) {
  std::vector<const CMessage*> messages;
  std::vector<const CConversation*> conversations;
  if (message != nullptr) messages.push_back(message);
  if (conversation != nullptr) conversations.push_back(conversation);
  SendRecordingsNotice(messages, conversations);
}

void CWorkerThreads::SendRecordingsNotice(const std::vector<const CMessage*>& messages,
                                          const std::vector<const CConversation*>& conversations) {
  if (messages.empty() && conversations.empty()) return;
  CExtrAppNotify notice;
  if (!notice.Begin()) return;
  for (const CMessage* message : messages) {
    if (message != nullptr) notice.AddVoiceMessage(*message);
  }
  for (const CConversation* conversation : conversations) {
    if (conversation != nullptr) notice.AddConversation(*conversation);
  }
  notice.Send(m_notify);
  notice.Release();
}

bool CWorkerThreads::Stop(int timeoutMs) {
  // One deadline for both threads: with 5000 ms, a mail thread that takes 3200 leaves the notify
  // thread 1800, and one that takes longer leaves it 0.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The notices stop first, so no retry is posted to a mail thread that is stopping.
  m_notices.Stop();
  const bool mailEnded = m_mail.Stop(timeoutMs);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  const bool notifyEnded = m_notify.Stop(static_cast<int>(std::max<int64_t>(0, left.count())));
  return mailEnded && notifyEnded;
}
