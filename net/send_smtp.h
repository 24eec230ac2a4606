// Sends one e-mail through an SMTP server (libcurl).
//
// The caller sets the server, the sender, the recipients, the subject and a body and/or
// attachments, in that order, and then sends. Each step returns 1 or 0; Send is refused unless
// every step before it succeeded, so a rejected setting never reaches the server. Both users (the
// e-mail thread's voice-message notice and the e-mail settings page's test) build a fresh object
// on their own stack.
//
// Transport: with SSL on, port 465 speaks TLS from the first byte and any other port must upgrade
// with STARTTLS (a server that cannot is refused); with SSL off the mail goes in plain text.
// The server's certificate is checked against the system's trusted authorities.
// Login: whenever the server offers AUTH, the login name (an empty one too) and the password log
// in: AUTH LOGIN (AUTH PLAIN for an empty name, where the server offers it), or NTLM when secure
// password authentication is on. A server that offers no AUTH gets none.
// Time-outs: the time-out given to SetServer bounds each step on its own: the connection, each
// wait for a whole reply (the greeting from the connection, any other from the command's end to
// the reply's last line: no other line is progress, a continuation line or one without a reply
// code alike), and the client's turn after a reply (the TLS handshake after STARTTLS). The
// message itself is bounded only by stalls (the server takes no byte of it for the time-out): one
// that moves is never cut, however long. The reply to the message's end, counted from when the
// server has taken its last byte, may take ten minutes, as the standard gives it. A server that
// stalls gets no QUIT waited for, so Send returns within about a second of a bound.
// Stopping: a stop check given with SetStopCheck is asked at least once a second (ten times a
// second outside libcurl's own waits); once it says so, Send ends as a failure within about a
// second and delivers nothing. A CSmtpStop given with SetStop ends it at once, wherever it waits,
// but for the reply to the message's end, which it lets come for a short grace that its
// CutAfterGrace ends on time.
// Failures: each Send says whether another try could fare better (GetLastFailureKind), so that
// a caller keeps a mail that met a server away or busy and drops one the server refused.
// The message: From, To, Subject, Date and Message-ID of its own (the subject and display names
// RFC 2047-encoded, line breaks removed, every line folded within RFC 5322's limits), a UTF-8 text part and each attachment in base64 under
// its base name (audio/wav, audio/mpeg, else application/octet-stream).
//
// Threading: an object is used on one thread; any number of threads may each use their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// A stop that reaches a Send on another thread at once. Stop (any thread) shuts the connection of
// the Send in progress down, so that even a wait inside libcurl ends now rather than at its next
// look at the stop check; a Send that starts afterwards fails at once. One step is let run a
// little longer: a stop that comes during the message gives its end and the server's reply to it
// kLastReplyGrace. Cut off just after its last byte, the mail would be one the server may well
// have kept, and whether it did could not be known (the next start would send it again). The one
// who stops ends that grace with CutAfterGrace: inside libcurl's own wait for the reply, the
// sender itself would see the grace run out only at its next look, up to a second later.
class CSmtpStop {
 public:
  static constexpr std::chrono::milliseconds kLastReplyGrace{2000};

  void Stop();
  bool Stopped() const;
  // Once stopped: waits while the Send in progress has the grace for its last reply, but not past
  // `until`, then shuts its connection down, so the Send ends within moments of the grace. Returns
  // at once when there is no grace to wait for (the stop came outside the message, or the exchange
  // has ended).
  void CutAfterGrace(std::chrono::steady_clock::time_point until);

  // For the sender: the connection of the Send in progress, which Stop shuts down. A socket is
  // forgotten here before it is closed, so Stop never touches a number the system gave again.
  void Watch(int fd);
  void Forget(int fd);
  // For the sender: whether the exchange is in the message or past it (from the "354" to the
  // transfer's end, the reply to the message's end included).
  void SetInMessage(bool inMessage);
  // For the sender, once stopped: whether the connection was left open for the message's end and
  // the reply to it, and that grace has not run out.
  bool WithinLastReplyGrace() const;
  // Whether the server had taken every byte written when Stop came.
  bool AllTakenAtStop() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_exchangeLeft;  // the message's exchange ended, or its socket went
  int m_socket = -1;
  bool m_stopped = false;
  bool m_inMessage = false;
  bool m_allTakenAtStop = false;
  std::chrono::steady_clock::time_point m_graceEnd{};
};

// What kind of failure the last Send met.
// - kTemporary: not the mail's fault, so a later try may go through: the host not found, nothing
//   listening, a connection that is not made within the time-out, a server silent or stalled past a
//   bound, the connection closed or broken before the end, a reply that makes no sense at its step,
//   a TLS handshake that breaks off, any 4xx reply (421 busy, 450/451/452 try later), a stop
//   because the program ends, and the machine's own want (libcurl out of memory).
// - kPermanent: the mail's or the settings' own fault, which the same try would meet again: any
//   5xx reply (550 mailbox refused, 535 login refused, 554 transaction failed, 552 too big), a mail
//   refused before any connection (an address, the server or a step of the set-up refused), SSL on
//   with a server that cannot upgrade to TLS, a certificate not trusted or not the server's, a
//   login the server offers no mechanism for, an attachment that cannot be read.
// The server's reply decides first: 4xx is kTemporary and 5xx kPermanent whatever libcurl made of it.
enum class SmtpFailureKind { kNone, kTemporary, kPermanent };

class CSendSMTP {
 public:
  CSendSMTP() = default;
  virtual ~CSendSMTP() = default;
  CSendSMTP(const CSendSMTP&) = delete;
  CSendSMTP& operator=(const CSendSMTP&) = delete;

  // Refused for an empty or unusable address (blanks, "/", "@" and the like have no place in a
  // host name), a port outside 1..65535 or a time-out below 1 s.
  int SetServer(std::u16string_view address, int32_t port, bool useSsl, int32_t timeoutSec);
  // Refused for an empty or unusable address. The login name may be empty.
  int SetSender(std::u16string_view address, std::u16string_view loginName, std::u16string_view password,
                bool useSpa);
  // One or more addresses separated by "," or ";"; refused when none is usable.
  int SetTo(std::u16string_view recipients);
  // An empty subject is accepted.
  int SetSubject(std::u16string_view subject);
  // An empty text is accepted.
  int SetBody(std::u16string_view text);
  // Refused when the file cannot be opened for reading. The file is opened here and read from what
  // was opened: renaming or deleting it afterwards does not change the mail. May be called several
  // times.
  int AddAttachment(std::u16string_view path);
  // Delivers the mail on the calling thread; 1 once the server has accepted it.
  int Send();

  // Why the last Send failed ("" after a success): libcurl's text and the server's last reply code.
  const std::u16string& GetLastError() const { return m_lastError; }
  // Whether the last Send failed, and if so whether another try may go through: kNone after a
  // success (and before any Send), else the failure's kind (above).
  SmtpFailureKind GetLastFailureKind() const { return m_failureKind; }
  // Trusts the certificates of this PEM file instead of the system's (a private server's own
  // certificate authority).
  void SetTrustedCertificates(std::string pemFile) { m_caFile = std::move(pemFile); }
  // The port that speaks TLS from the first byte (465); tests move it to the free port they got.
  void SetImplicitTlsPort(int32_t port) { m_implicitTlsPort = port; }
  // Asked on the sending thread while Send runs; true ends the exchange (the program is ending, the
  // user cancelled). Must be quick and must not block.
  void SetStopCheck(std::function<bool()> stopRequested) { m_stopRequested = std::move(stopRequested); }
  // A stop another thread may give (beside the stop check).
  void SetStop(std::shared_ptr<CSmtpStop> stop) { m_stop = std::move(stop); }
  // Replaces SetServer's time-out with a finer one (tests that must see a stall quickly).
  void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
  // The Message-ID to send with, "<...@...>" (a mail sent again keeps its first one); without it
  // each Send makes a new one.
  void SetMessageId(std::string messageId) { m_messageId = std::move(messageId); }
  // Replaces the standard's ten minutes for the reply to the message's end (tests).
  void SetMessageEndReplyWait(std::chrono::milliseconds wait) { m_messageEndReplyWait = wait; }
  // After a failed Send: the server had taken the whole message and its reply never came, so the
  // server may hold the mail all the same.
  bool MayHaveArrived() const { return m_mayHaveArrived; }

 private:
  int SendWithCurl();

  std::string m_server;
  int32_t m_port = 0;
  bool m_useSsl = false;
  std::chrono::milliseconds m_timeout{0};
  std::chrono::milliseconds m_messageEndReplyWait{std::chrono::minutes(10)};
  bool m_mayHaveArrived = false;
  std::string m_messageId;
  std::string m_sender;
  std::string m_loginName;
  std::string m_password;
  bool m_useSpa = false;
  std::vector<std::string> m_recipients;
  std::u16string m_subject;
  std::string m_body;
  // A file to attach, open from AddAttachment until the object goes.
  struct Attachment {
    std::string path;
    int fd = -1;
    int64_t size = 0;
    int64_t offset = 0;  // where libcurl reads next
    bool unreadable = false;  // reading it failed in the last Send
    ~Attachment();
    static size_t OnRead(char* buffer, size_t size, size_t count, void* self);
    static int OnSeek(void* self, int64_t offset, int origin);
  };
  std::vector<std::unique_ptr<Attachment>> m_attachments;
  std::string m_caFile;
  int32_t m_implicitTlsPort = 465;
  std::u16string m_lastError;
  SmtpFailureKind m_failureKind = SmtpFailureKind::kNone;
  std::function<bool()> m_stopRequested;
  std::shared_ptr<CSmtpStop> m_stop;

  bool m_serverSet = false;
  bool m_senderSet = false;
  bool m_recipientSet = false;
  bool m_subjectSet = false;
  bool m_contentSet = false;
};
