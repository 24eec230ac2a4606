// The notices of new voice messages on the GUI thread: each is made from its message, kept on
// disk (app/pending_notices.h) and handed to the e-mail thread (app/send_smtp_thread.h), and what
// became of it comes back here.
//
// A notice whose mail failed for a reason that is not the mail's (nothing listening, the host not
// found, no connection or no reply within the time-out, a 4xx reply, the message in neither its
// user's folder nor where it was queued) is tried again:
//   - later in the run, after a pause that doubles with each failure of the run: 1, 2, 4, 8, 16
//     and 32 minutes, then every hour;
//   - at once when the user applies or cancels the settings (RetryNow), when another notice's mail
//     goes through (the server is back), and when its user signs in again;
//   - at the next start, since its record stays.
// A notice due for more than seven days that fails again is given up: its record goes, its message
// stays. A mail refused (a 5xx reply, a bad address) is tried once. Only the current user's notices
// are tried: the e-mail settings are the user's.
//
// A recording a killed process left unfinished, kept as a message when its user's messages load,
// gets its notice then, once: a record that already names it is used instead.
//
// Threading: GUI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/send_smtp_thread.h"
#include "app/voice_mail_job.h"
#include "calls/leftover_voice_message.h"
#include "platform/message_loop.h"
#include "platform/window.h"

class CMessage;

class CVoiceNotices {
 public:
  static constexpr int64_t kFirstPauseMs = 60'000;
  static constexpr int64_t kLongestPauseMs = 3'600'000;
  static constexpr int64_t kKeptForSec = 7 * 24 * 3600;

  // Why a notice became due.
  enum class Due {
    kMessageEnded,     // the call machine saw the message end
    kRecordingCut,     // the collection let the message go while it still recorded
    kLeftUnfinished,   // a killed process left the recording, kept at this start
  };

  CVoiceNotices(qav::MessageLoop& guiLoop, CSendSMTPThread& mail);
  ~CVoiceNotices();
  CVoiceNotices(const CVoiceNotices&) = delete;
  CVoiceNotices& operator=(const CVoiceNotices&) = delete;

  // Takes the e-mail thread's results; before the thread starts.
  bool Start();
  // No notice is tried again after this.
  void Stop();

  // Makes the message's notice, keeps its record and hands it to the e-mail thread; false when
  // nothing was handed over.
  bool Queue(const CMessage& message, Due due);
  // A user's messages are loaded: the recordings left unfinished get their notices, and the
  // user's records an earlier run left are sent (or, mailed already, their messages deleted).
  void OnUserLoaded(const std::u16string& handle, const std::vector<UnfinishedVoiceMessage>& unfinished);
  // Tries every waiting notice of the current user now, its pauses starting afresh.
  void RetryNow();

 private:
  struct Waiting {
    CVoiceMailJob job;
    int64_t nextTryMs = 0;
  };

  void OnResult(const CVoiceMailJob& job, VoiceMailOutcome outcome);
  void OnFailedForNow(const CVoiceMailJob& job);
  bool Post(const CVoiceMailJob& job);
  // Posts the waiting notices of the current user whose time has come (all of them with `all`).
  void TryWaiting(bool all);
  void ArmTimer();
  // The recovered message's record, when one names it; moved to its recovered name.
  bool UseRecordOf(std::vector<CVoiceMailJob>& records, const UnfinishedVoiceMessage& unfinished);

  qav::MessageLoop& m_guiLoop;
  CSendSMTPThread& m_mail;
  qav::Window m_timerWindow;
  // Notices waiting for another try, and how often each has failed in this run, by notice.
  std::map<std::u16string, Waiting> m_waiting;
  std::map<std::u16string, int> m_failures;
  // Records handed over in this run, so a user who comes back does not get one twice.
  std::set<std::u16string> m_postedRecords;
  bool m_stopped = false;
};
