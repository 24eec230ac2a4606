// The e-mail thread: mails the notice of a new voice message (app/voice_mail_notice.h), with the
// recording attached when the user wants it, so the SMTP exchange never holds the GUI thread.
//
// Requests carry a copy of what the mail needs (app/voice_mail_job.h), never the message itself;
// the recording is attached as it is when its mail goes, under whichever name it has by then.
// When the options say to delete a message once mailed, and it was attached and the server
// accepted the mail, the deletion is handed back to the GUI thread, which finds the message again
// by its identity; a message that is gone by then is skipped with a log line, and one of a former
// user (the user changed meanwhile) has its file deleted, as its mail said. A failed mail is
// logged and the message kept.
//
// A job with a notice's record (app/pending_notices.h) keeps it while the program's end cuts it
// (skipped in the queue, stopped on the way), so that the next start sends it, and while its mail
// failed for a reason that is not the mail's (a server away or busy, a message not found for
// now), so that it is tried again; the record goes when the mail is done with, sent or refused.
// What became of each job is handed back to the GUI thread (SetResultHandler).
//
// Threading: Start, Stop and the destructor on the GUI thread, whose loop is given; PostSendRequest
// from any thread. The thread runs below normal priority. Each step of a mail has the sender's
// bound (20 s for the connection, each whole reply, the client's turn; ten minutes for the reply
// to the message's end), and the message itself ends only when it stalls; Stop stops the mail in
// progress and skips those queued, so the program's exit waits on no server: the mail ends at
// once, or, when it waits for the reply to its message's end, when that reply comes or its grace
// (CSmtpStop::kLastReplyGrace, 2 s) runs out. A stopped mail is a failed one: its message stays.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/voice_mail_job.h"
#include "net/send_smtp.h"
#include "platform/message_loop.h"
#include "platform/message_thread.h"
#include "platform/window.h"

inline constexpr uint32_t WM_SEND_SMTP_PROCESS = 0x5C3;

// What became of a notice's mail.
enum class VoiceMailOutcome {
  kSent,         // the server took it (a deletion it asks for follows on the GUI thread)
  kNotSent,      // the options ask for no mail; its record is gone
  kRefused,      // failed for a reason of the mail's own (a 5xx reply, a bad address): its record is gone
  kFailedForNow, // failed for a reason that may pass (no server, no reply, a 4xx reply, the message
                 // not found for now): its record is kept for another try
  kCutByExit,    // the program's end stopped it or it was still queued: its record is kept
  kNotItsUser,   // not tried: its user is not the current one, whose e-mail settings these are; its
                 // record is kept for its user's return
};

class CSendSMTPThread {
 public:
  // `reportError` shows a text to the user; it is called on the GUI thread and must not block
  // (queue the box).
  CSendSMTPThread(qav::MessageLoop& guiLoop, std::function<void(std::u16string)> reportError);
  ~CSendSMTPThread();
  CSendSMTPThread(const CSendSMTPThread&) = delete;
  CSendSMTPThread& operator=(const CSendSMTPThread&) = delete;

  bool Start();
  // Queues the mail for the job; false when the thread does not run.
  bool PostSendRequest(const CVoiceMailJob& job);
  // Stops the mail in progress, skips the queued ones and ends the thread; true when it ended
  // within the bound. Waits up to the grace of a mail waiting for its end's reply, within the bound.
  bool Stop(int timeoutMs);
  // Trusts the certificates of this PEM file for the SMTP server instead of the system's (a
  // private server's own authority); "" for the system's.
  void SetTrustedCertificates(std::string pemFile) { m_caFile = std::move(pemFile); }
  // GUI thread: a notice whose mail the server took, found at a start with its message's deletion
  // still to do (the program ended first): deletes the message and the notice's record.
  void FinishMailedNotice(const CVoiceMailJob& job) { OnMailedForDeletion(job); }
  // Called on the GUI thread with each job the thread is done with and what became of it, after
  // the deletion a sent mail asks for. Set before Start.
  void SetResultHandler(std::function<void(const CVoiceMailJob&, VoiceMailOutcome)> handler) {
    m_onResult = std::move(handler);
  }

 private:
  // On the e-mail thread.
  static VoiceMailOutcome OnSendSMTPProcess(CVoiceMailJob& job, const std::string& caFile,
                                            const std::shared_ptr<CSmtpStop>& stopping);
  // On the GUI thread: the mail with the recording went out; delete the message.
  void OnMailedForDeletion(const CVoiceMailJob& job);
  void DeleteMailedMessage(const CVoiceMailJob& job);

  qav::MessageLoop& m_guiLoop;
  std::function<void(std::u16string)> m_reportError;
  std::function<void(const CVoiceMailJob&, VoiceMailOutcome)> m_onResult;
  std::string m_caFile;
  qav::Window m_resultWindow;
  // Given by Stop; ends the mail in progress (at once, or as the grace for its end's reply runs
  // out), and the thread's later mails look at it.
  std::shared_ptr<CSmtpStop> m_stop;
  qav::MessageThread m_thread;
  bool m_running = false;
};
