#include "app/voice_notices.h"

#include <algorithm>

#include "app/pending_notices.h"
#include "app/voice_mail_notice.h"
#include "calls/message.h"
#include "calls/message_collection.h"
#include "foundation/logger.h"

namespace {

constexpr char kTimerWindowClass[] = "QAVNoticeRetries";
constexpr uint64_t kRetryTimer = 1;
constexpr int kMinutesMs = 60'000;

// A notice's own key: its record, or for one without a record, its user and message.
std::u16string KeyOf(const CVoiceMailJob& job) {
  return !job.noticeRecord.empty() ? job.noticeRecord : job.user + u"\n" + job.FilePath();
}

// The user deleted the message meanwhile: it is the current user's, and no longer listed. (A former
// user's message cannot be looked at; its notice waits for that user.)
bool MessageDeleted(const CVoiceMailJob& job) {
  return job.user == g_MessageCollection.GetUserHandle() && FindVoiceMailJobMessage(job) == nullptr;
}

// The pause after the notice's `failures`-th failure in this run.
int64_t PauseAfter(int failures) {
  int64_t pause = CVoiceNotices::kFirstPauseMs;
  for (int i = 1; i < failures && pause < CVoiceNotices::kLongestPauseMs; ++i) pause *= 2;
  return std::min(pause, CVoiceNotices::kLongestPauseMs);
}

}  // namespace

CVoiceNotices::CVoiceNotices(qav::MessageLoop& guiLoop, CSendSMTPThread& mail) : m_guiLoop(guiLoop), m_mail(mail) {}

CVoiceNotices::~CVoiceNotices() { Stop(); }

bool CVoiceNotices::Start() {
  m_stopped = false;
  m_mail.SetResultHandler([this](const CVoiceMailJob& job, VoiceMailOutcome outcome) { OnResult(job, outcome); });
  return m_timerWindow.Create(m_guiLoop, kTimerWindowClass, u"", qav::WindowKind::kLocal, [this](qav::Msg& message) {
    if (message.message != qav::WM_TIMER || message.wParam != kRetryTimer) return qav::DefWindowProc(message);
    TryWaiting(false);
    return qav::LResult{0};
  });
}

void CVoiceNotices::Stop() {
  m_stopped = true;
  m_timerWindow.Destroy();
}

bool CVoiceNotices::Queue(const CMessage& message, Due due) {
  std::optional<CVoiceMailJob> job = MakeVoiceMailJob(message);
  if (!job) {
    QAV_LOG(LOG_INFO, u"CSendSMTPThread: the voice message has no call or caller, nothing to mail");
    return false;
  }
  if (!ComposeVoiceMailNotice(*job).send) return due == Due::kMessageEnded && m_mail.PostSendRequest(*job);
  if (due == Due::kRecordingCut) {
    QAV_LOG(LOG_INFO, u"CSendSMTPThread: the recording of [%s] was cut short; its notice is due", job->fileName);
  } else if (due == Due::kLeftUnfinished) {
    QAV_LOG(LOG_INFO, u"CSendSMTPThread: the recording of [%s] was left unfinished when the program ended; its notice is due",
            job->fileName);
  }
  job->dueSince = m_guiLoop.clock().Now().seconds;
  // Kept on disk before the thread gets it: the program may end before the mail goes.
  SavePendingNotice(*job, job->user);
  return Post(*job);
}

void CVoiceNotices::OnUserLoaded(const std::u16string& handle, const std::vector<UnfinishedVoiceMessage>& unfinished) {
  std::vector<CVoiceMailJob> records = LoadPendingNotices(handle);
  for (const UnfinishedVoiceMessage& left : unfinished) {
    if (UseRecordOf(records, left)) continue;
    for (const CMessage* message : g_MessageCollection.GetMessages()) {
      if (message->GetFileName() == left.fileName) Queue(*message, Due::kLeftUnfinished);
    }
  }
  for (CVoiceMailJob& job : records) {
    const std::u16string key = KeyOf(job);
    // Posted in this run already: its mail is still queued or on its way, or waits below.
    if (m_waiting.contains(key) || m_postedRecords.contains(key)) continue;
    if (job.mailed) {
      QAV_LOG(LOG_INFO, u"CSendSMTPThread: the message [%s] was mailed before the program ended; it is deleted now",
              job.fileName);
      m_postedRecords.insert(key);
      m_mail.FinishMailedNotice(job);
      continue;
    }
    QAV_LOG(LOG_INFO, u"CSendSMTPThread: the notice of [%s], left by an earlier run, goes now", job.fileName);
    Post(job);
  }
  // The user is back: what waited for the user's settings goes now.
  TryWaiting(true);
}

bool CVoiceNotices::UseRecordOf(std::vector<CVoiceMailJob>& records, const UnfinishedVoiceMessage& left) {
  for (CVoiceMailJob& job : records) {
    const std::vector<std::u16string> names = job.PossibleFileNames();
    if (std::find(names.begin(), names.end(), left.fileName) != names.end()) return true;
    if (job.fileName != left.temporaryName) continue;
    // The notice became due while the recording still had its temporary name, and the program
    // ended before the recording took its own: it goes under the name the recovery gave it.
    QAV_LOG(LOG_INFO, u"CSendSMTPThread: the notice of [%s] is for the recovered message [%s]", left.temporaryName,
            left.fileName);
    MovePendingNotice(job, left.fileName);
    return true;
  }
  return false;
}

void CVoiceNotices::RetryNow() {
  if (m_waiting.empty()) return;
  QAV_LOG(LOG_INFO, u"CSendSMTPThread: the settings have changed; the notices that failed are tried again now");
  TryWaiting(true);
}

bool CVoiceNotices::Post(const CVoiceMailJob& job) {
  const std::u16string key = KeyOf(job);
  if (!job.noticeRecord.empty()) m_postedRecords.insert(key);
  return m_mail.PostSendRequest(job);
}

void CVoiceNotices::OnResult(const CVoiceMailJob& job, VoiceMailOutcome outcome) {
  if (m_stopped) return;
  switch (outcome) {
    case VoiceMailOutcome::kFailedForNow:
      OnFailedForNow(job);
      return;
    case VoiceMailOutcome::kSent:
      m_failures.erase(KeyOf(job));
      // The server takes mail again: the notices that wait for it need not.
      TryWaiting(true);
      return;
    case VoiceMailOutcome::kNotSent:
    case VoiceMailOutcome::kRefused:
      m_failures.erase(KeyOf(job));
      return;
    case VoiceMailOutcome::kNotItsUser:
      // Not a failure: it goes when its user signs in again.
      m_waiting[KeyOf(job)] = Waiting{job, m_guiLoop.clock().MonotonicMs()};
      ArmTimer();  // its user may be back already
      return;
    case VoiceMailOutcome::kCutByExit:
      return;
  }
}

void CVoiceNotices::OnFailedForNow(const CVoiceMailJob& job) {
  const std::u16string key = KeyOf(job);
  const int64_t now = m_guiLoop.clock().Now().seconds;
  if (MessageDeleted(job)) {
    QAV_LOG(LOG_INFO, u"CSendSMTPThread: the message [%s] has been deleted; its notice is dropped", job.fileName);
    m_failures.erase(key);
    RemovePendingNotice(job);
    return;
  }
  if (job.dueSince > 0 && now - job.dueSince > kKeptForSec) {
    QAV_LOG(LOG_WARNING, u"CSendSMTPThread: the notice of [%s] has failed for %d days; it is given up (the message stays)",
            job.fileName, static_cast<int>(kKeptForSec / (24 * 3600)));
    m_failures.erase(key);
    RemovePendingNotice(job);
    return;
  }
  const int failures = ++m_failures[key];
  const int64_t pause = PauseAfter(failures);
  QAV_LOG(LOG_INFO, u"CSendSMTPThread: the notice of [%s] is tried again in %d min", job.fileName,
          static_cast<int>(pause / kMinutesMs));
  m_waiting[key] = Waiting{job, m_guiLoop.clock().MonotonicMs() + pause};
  ArmTimer();
}

void CVoiceNotices::TryWaiting(bool all) {
  if (m_stopped) return;
  const std::u16string& user = g_MessageCollection.GetUserHandle();
  const int64_t now = m_guiLoop.clock().MonotonicMs();
  std::vector<CVoiceMailJob> due;
  for (auto it = m_waiting.begin(); it != m_waiting.end();) {
    if (it->second.job.user == user && !user.empty() && (all || it->second.nextTryMs <= now)) {
      due.push_back(std::move(it->second.job));
      if (all) m_failures.erase(it->first);
      it = m_waiting.erase(it);
    } else {
      ++it;
    }
  }
  for (const CVoiceMailJob& job : due) {
    if (MessageDeleted(job)) {
      QAV_LOG(LOG_INFO, u"CSendSMTPThread: the message [%s] has been deleted; its notice is dropped", job.fileName);
      m_failures.erase(KeyOf(job));
      RemovePendingNotice(job);
      continue;
    }
    QAV_LOG(LOG_INFO, u"CSendSMTPThread: the notice of [%s] is tried again now", job.fileName);
    Post(job);
  }
  ArmTimer();
}

void CVoiceNotices::ArmTimer() {
  if (!m_timerWindow) return;
  const std::u16string& user = g_MessageCollection.GetUserHandle();
  std::optional<int64_t> earliest;
  for (const auto& [key, waiting] : m_waiting) {
    if (waiting.job.user == user && (!earliest || waiting.nextTryMs < *earliest)) earliest = waiting.nextTryMs;
  }
  if (!earliest) {
    qav::KillTimer(m_timerWindow.handle(), kRetryTimer);
    return;
  }
  const int64_t delay = std::max<int64_t>(1, *earliest - m_guiLoop.clock().MonotonicMs());
  qav::SetTimer(m_timerWindow.handle(), kRetryTimer, static_cast<uint32_t>(delay));
}
