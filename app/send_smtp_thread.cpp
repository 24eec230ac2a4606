#include "app/send_smtp_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "app/pending_notices.h"
#include "app/voice_mail_notice.h"
#include "calls/message.h"
#include "calls/message_collection.h"
#include "calls/voice_messages_folder.h"
#include "calls/recording_files.h"
#include "foundation/logger.h"
#include "foundation/settings.h"
#include "net/send_smtp.h"
#include "platform/thread_priority.h"
#include "skype/link/main_window_port.h"
#include "skype/link/user_collection.h"

namespace {

// What the e-mail thread posts back to the GUI thread's result window: a CVoiceMailResult.
constexpr uint32_t kMailResult = qav::WM_USER + 1;
constexpr int32_t kSmtpTimeoutSec = 20;
constexpr char kResultWindowClass[] = "QAVMailResults";

struct CVoiceMailResult {
  CVoiceMailJob job;
  VoiceMailOutcome outcome;
};

// Attaches the message's recording under the name it has now, in the user's messages folder as it
// is now, else where the notice was queued. The GUI thread may rename it (the user hears it, or
// marks it new again) while this looks: a name that was not there a moment ago may be back, so the
// names are tried again a few times. Once opened, the file goes with the mail whatever its name
// does.
bool AttachRecording(CSendSMTP& mail, const CVoiceMailJob& job) {
  constexpr int kLooks = 3;
  const std::vector<std::u16string> paths = job.PossibleFilePaths();
  for (int look = 0; look < kLooks; ++look) {
    for (const std::u16string& path : paths) {
      if (mail.AddAttachment(path)) {
        QAV_LOG(LOG_INFO, u"CSendSMTPThread[ Attaching message to EMail [%s] ]", path);
        return true;
      }
    }
  }
  QAV_LOG(LOG_WARNING, u"CSendSMTPThread[ The voice message [%s] cannot be read: it is neither in [%s] nor where it was ]",
          job.fileName, VoiceMessagesFolderOf(job.user));
  return false;
}

// Whether another try of a failed Send may go through.
VoiceMailOutcome FailureOutcome(const CSendSMTP& mail) {
  // A failure the sender could not name is tried again: a notice tried once too often costs less
  // than one lost.
  return mail.GetLastFailureKind() == SmtpFailureKind::kPermanent ? VoiceMailOutcome::kRefused
                                                                   : VoiceMailOutcome::kFailedForNow;
}

}  // namespace

CSendSMTPThread::CSendSMTPThread(qav::MessageLoop& guiLoop, std::function<void(std::u16string)> reportError)
    : m_guiLoop(guiLoop), m_reportError(std::move(reportError)) {}

CSendSMTPThread::~CSendSMTPThread() { Stop(0); }

bool CSendSMTPThread::Start() {
  if (m_running) return false;
  if (!m_resultWindow.Create(m_guiLoop, kResultWindowClass, u"", qav::WindowKind::kLocal, [this](qav::Msg& message) {
        if (message.message != kMailResult) return qav::DefWindowProc(message);
        if (const auto* result = message.Get<CVoiceMailResult>()) {
          if (result->outcome == VoiceMailOutcome::kSent && result->job.mailed) OnMailedForDeletion(result->job);
          if (m_onResult) m_onResult(result->job, result->outcome);
        }
        return qav::LResult{0};
      })) {
    return false;
  }
  const std::string caFile = m_caFile;
  const qav::Hwnd resultWindow = m_resultWindow.handle();
  m_stop = std::make_shared<CSmtpStop>();
  m_running = m_thread.Start("qav-mail", [caFile, resultWindow, stopping = m_stop](qav::MessageLoop& loop) {
    qav::SetCurrentThreadPriority(qav::ThreadPriority::kBelowNormal);
    loop.SetThreadMessageHandler([caFile, resultWindow, stopping](qav::Msg& message) {
      if (message.message != WM_SEND_SMTP_PROCESS) return;
      const auto* queued = message.Get<CVoiceMailJob>();
      if (queued == nullptr) return;
      CVoiceMailJob job = *queued;
      const VoiceMailOutcome outcome = OnSendSMTPProcess(job, caFile, stopping);
      const bool deletionLeft = outcome == VoiceMailOutcome::kSent && job.mailed;
      const std::u16string fileName = job.fileName;
      if (!qav::PostMessage(resultWindow, kMailResult, 0, 0,
                            qav::MakePayload<CVoiceMailResult>(CVoiceMailResult{std::move(job), outcome})) &&
          deletionLeft) {
        QAV_LOG(LOG_WARNING, u"CSendSMTPThread[ The mailed message [%s] is deleted at the next start: the program is ending ]",
                fileName);
      }
    });
  });
  if (!m_running) m_resultWindow.Destroy();
  return m_running;
}

bool CSendSMTPThread::PostSendRequest(const CVoiceMailJob& job) {
  return m_running && m_thread.PostThreadMessage(WM_SEND_SMTP_PROCESS, 0, 0, qav::MakePayload<CVoiceMailJob>(job));
}

bool CSendSMTPThread::Stop(int timeoutMs) {
  if (!m_running) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The mail in flight gives up at once (its connection is shut down), or, in its message, once
  // the grace for its end's reply runs out; the queued ones are skipped: each message stays, as
  // after any failed mail.
  m_stop->Stop();
  m_thread.Quit();
  m_stop->CutAfterGrace(deadline);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (!m_thread.Join(static_cast<int>(std::max<int64_t>(0, left.count())))) return false;
  m_running = false;
  m_resultWindow.Destroy();
  return true;
}

VoiceMailOutcome CSendSMTPThread::OnSendSMTPProcess(CVoiceMailJob& job, const std::string& caFile,
                                                    const std::shared_ptr<CSmtpStop>& stopping) {
  QAV_LOG(LOG_FINE, u"CSendSMTPThread::OnSendSMTPProcess");
  if (stopping->Stopped()) {
    QAV_LOG(LOG_INFO, u"CSendSMTPThread[ The message [%s] is not mailed: the program is ending%s ]", job.fileName,
            job.noticeRecord.empty() ? u"" : u"; its notice goes at the next start");
    return VoiceMailOutcome::kCutByExit;
  }
  // The e-mail settings are the current user's: a former user's message (its recording cut by the
  // change of user) must not go to this user's address, nor by this user's server.
  if (!job.user.empty() && job.user != GetCurrentUserHandleCopy()) {
    QAV_LOG(LOG_INFO, u"CSendSMTPThread[ The notice of [%s] waits for its user [%s]: the e-mail settings are another user's ]",
            job.fileName, job.user);
    return VoiceMailOutcome::kNotItsUser;
  }
  const CVoiceMailNotice notice = ComposeVoiceMailNotice(job);
  if (!notice.send) {
    RemovePendingNotice(job);
    return VoiceMailOutcome::kNotSent;
  }

  CSendSMTP mail;
  if (!caFile.empty()) mail.SetTrustedCertificates(caFile);
  if (!job.messageId.empty()) mail.SetMessageId(job.messageId);
  mail.SetStop(stopping);
  QAV_LOG(LOG_INFO, u"CSendSMTPThread[ Subject: %s ]", notice.subject);
  QAV_LOG(LOG_INFO, u"CSendSMTPThread[ Body: %s ]", notice.body);
  // A server the settings do not name (empty, or being typed in the e-mail page) is a failure the
  // user's next Apply or Cancel may mend, as a server away is; an address refused is the mail's.
  VoiceMailOutcome failure = VoiceMailOutcome::kFailedForNow;
  bool ok = mail.SetServer(g_SMTPServerAddress.Get(), g_SMTPServerPort, g_SMTPSSLEnabled != 0, kSmtpTimeoutSec);
  if (ok) {
    failure = VoiceMailOutcome::kRefused;
    ok = mail.SetSender(g_YourEMailAddress.Get(), g_EMailLoginName.Get(), g_EMailLoginPass.Get(),
                        g_SMTPSPAEnabled != 0) &&
         mail.SetTo(notice.to) && mail.SetSubject(notice.subject) && mail.SetBody(notice.body);
  }
  // A message in neither folder may be there later: the user's folder move has not reached it yet.
  if (ok && notice.attach && !AttachRecording(mail, job)) {
    ok = false;
    failure = VoiceMailOutcome::kFailedForNow;
  }
  if (ok && !mail.Send()) {
    ok = false;
    failure = FailureOutcome(mail);
  }
  if (!ok) {
    QAV_LOG(LOG_WARNING, u"CSendSMTPThread[ EMail Send Failed!! ]");
    if (!mail.GetLastError().empty()) QAV_LOG(LOG_WARNING, u"CSendSMTPThread[ %s ]", mail.GetLastError());
    if (stopping->Stopped()) {
      // Cut by the program's end, not refused: the next start sends it. A mail the server had
      // taken whole but not yet answered goes again with its Message-ID.
      QAV_LOG(LOG_INFO, u"CSendSMTPThread[ The notice of [%s] goes at the next start%s ]", job.fileName,
              mail.MayHaveArrived() ? u" (the server may have it already: it goes with the same Message-ID)" : u"");
      return VoiceMailOutcome::kCutByExit;
    }
    if (failure == VoiceMailOutcome::kRefused) {
      // A refusal or a bad address is not mended by another try.
      QAV_LOG(LOG_INFO, u"CSendSMTPThread[ The notice of [%s] was refused: it is not tried again ]", job.fileName);
      RemovePendingNotice(job);
    }
    return failure;
  }
  QAV_LOG(LOG_INFO, u"CSendSMTPThread[ Voice Message Notification EMail Sent ]");
  if (!notice.deleteAfterSending) {
    RemovePendingNotice(job);
    return VoiceMailOutcome::kSent;
  }
  // The mail says the message was deleted: its record says so until it is, so a deletion the
  // program's end cuts off is done at the next start. The collections belong to the GUI thread:
  // the deletion happens there.
  MarkPendingNoticeMailed(job);
  return VoiceMailOutcome::kSent;
}

void CSendSMTPThread::OnMailedForDeletion(const CVoiceMailJob& job) {
  DeleteMailedMessage(job);
  RemovePendingNotice(job);
}

void CSendSMTPThread::DeleteMailedMessage(const CVoiceMailJob& job) {
  CMessage* message = FindVoiceMailJobMessage(job);
  if (message == nullptr && job.id != VoiceMessageId::kNone && job.user == g_MessageCollection.GetUserHandle()) {
    // Queued in this run, and the user has deleted it from the list since (its file stays).
    QAV_LOG(LOG_INFO, u"CSendSMTPThread[ The mailed message [%s] is gone already, nothing to delete ]", job.fileName);
    return;
  }
  if (message == nullptr) {
    // Not in the list: a former user's message (the user changed since), or one an earlier run
    // mailed that the folder as listed now does not hold. Its mail said it was deleted, so its
    // file goes, wherever it is.
    for (const std::u16string& path : job.PossibleFilePaths()) {
      if (qav::RecordingFileSize(path) < 0) continue;
      QAV_LOG(LOG_INFO, u"CSendSMTPThread[ Deleting the mailed message [%s], which is not listed ]", path);
      if (!qav::DeleteRecordingFile(path)) {
        const std::u16string text = u"Error deleting file: " + path;
        QAV_LOG(LOG_WARNING, u"%s", text);
        if (m_reportError) m_reportError(text);
      }
    }
    return;
  }
  QAV_LOG(LOG_INFO, u"CSendSMTPThread[ Deleting Message from DB and HD ]");
  if (message->DeleteFile() != 1) {
    const std::u16string text = u"Error deleting file: " + message->GetFilePath();
    QAV_LOG(LOG_WARNING, u"%s", text);
    if (m_reportError) m_reportError(text);
  }
  // Deleting the message from the collection detaches its call.
  g_MessageCollection.del(message);
  PostToMainWindow(UM_UPDATEDLG, kPageVoiceMessages);
}
