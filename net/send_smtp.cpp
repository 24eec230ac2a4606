#include "net/send_smtp.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <memory>

#include "net/connection_progress.h"
#include "net/curl_global.h"
#include "net/mail_address_list.h"
#include "net/mail_header_text.h"
#include "platform/fd/regular_file.h"
#include "platform/text.h"

namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using CurlSlist = std::unique_ptr<curl_slist, SlistDeleter>;

// Appends to a list kept in `list`; false when libcurl runs out of memory.
bool Append(CurlSlist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  list.release();
  list.reset(grown);
  return true;
}

// A host name, an IPv4 address or a bracketed IPv6 address; nothing that could change the URL.
bool UsableHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    const bool allowed = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '.' ||
                         c == '-' || c == '_' || c == ':' || c == '[' || c == ']' || u >= 0x80;
    if (!allowed) return false;
  }
  return true;
}

std::string MimeTypeOf(std::string_view path) {
  const size_t dot = path.rfind('.');
  const std::string extension = dot == std::string_view::npos ? "" : qav::ToLowerAscii(path.substr(dot + 1));
  if (extension == "wav") return "audio/wav";
  if (extension == "mp3") return "audio/mpeg";
  return "application/octet-stream";
}

std::string BaseName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The longest wait of one round of the exchange, so a stop request is seen promptly.
constexpr int kPollMs = 100;
// libcurl's own waits (for the connection with the mail's start, and for a reply) count from
// what it wrote, not from when the peer took it, and its connection wait would take in the whole
// start of the mail. So libcurl's are set as long as they may be (24 days), never the bound; the
// watch is.
constexpr long kLibcurlReplyWaitSec = INT_MAX / 1000;

constexpr char16_t kStoppedReason[] = u"the mail was stopped: the program is ending";

// Bytes written to the connection that the server has not acknowledged yet; -1 when unknown.
int64_t UnacknowledgedBytes(int fd) {
  int queued = 0;
  if (fd < 0 || ioctl(fd, SIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

bool Connected(int fd) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  return fd >= 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0;
}

// Watches one exchange from the sending thread, step by step, each step with its own bound:
// - the connection: the time-out;
// - each wait for a reply (the greeting from the connection, any other from the command's end):
//   the time-out up to the reply's last line; a continuation line is not progress;
// - the client's turn after a reply (its next command, the TLS handshake after STARTTLS): the
//   time-out;
// - the message: only a stall ends it (no byte written, none taken by the server for the
//   time-out); once the server has taken every byte, the reply to the message's end may take the
//   standard's ten minutes, counted from the last byte it took.
// A stop request ends any step (one from another thread first lets the reply to the message's
// end come for a short grace: net/send_smtp.h). libcurl reports each command, reply line and
// piece of the message through its debug callback, and the system counts what the server has
// taken (net/connection_progress.h). Giving up shuts the connection's socket down first, so that
// libcurl's closing QUIT fails at once instead of waiting for an answer that will not come.
struct ExchangeWatch {
  using Clock = std::chrono::steady_clock;
  enum class Step { kConnecting, kAwaitingReply, kClientTurn, kMessage };

  std::function<bool()> stopRequested;
  CSmtpStop* stop = nullptr;  // the stop from another thread, when there is one
  std::chrono::milliseconds timeout{};
  std::chrono::milliseconds messageEndReplyWait{};
  qav::net::ConnectionProgress progress;
  Step step = Step::kConnecting;
  Clock::time_point stepStart = Clock::now();
  bool messageEndSeen = false;  // the server had taken the whole message when the watch last looked
  std::u16string reason;        // why the watch gave up; "" while it has not

  void Begin(Step next) {
    step = next;
    stepStart = Clock::now();
    // The grace of a stop lasts from the message to the exchange's end (the reply to the message's
    // end, then libcurl's own finishing of the transfer): Send ends it.
    if (stop != nullptr && next == Step::kMessage) stop->SetInMessage(true);
    if (next == Step::kMessage) progress.Moved();
  }

  // True when the exchange must end now; the first time, says why and shuts the socket down.
  bool GiveUp() {
    if (!reason.empty()) return true;
    // Nothing left unacknowledged in the message: the whole message so far is the server's, and
    // libcurl, which writes whenever it can, is waiting for the reply to its end.
    if (step == Step::kMessage) messageEndSeen = UnacknowledgedBytes(progress.Socket()) == 0;
    if (stopRequested && stopRequested()) {
      if (stop != nullptr && stop->WithinLastReplyGrace()) return false;
      reason = kStoppedReason;
    } else if (step == Step::kConnecting && Connected(progress.Socket())) {
      Begin(Step::kAwaitingReply);  // the greeting
      return false;
    } else if (step == Step::kMessage) {
      const Clock::duration idle = progress.Idle();
      if (idle <= (messageEndSeen ? messageEndReplyWait : timeout)) return false;
      reason = messageEndSeen ? u"the server took the whole mail but never answered it"
                              : u"nothing moved for the time-out: the server took no byte of the mail";
    } else if (Clock::now() - stepStart > timeout) {
      reason = step == Step::kConnecting      ? u"the connection was not made within the time-out"
               : step == Step::kAwaitingReply ? u"the server's reply did not end within the time-out"
                                              : u"the next step after the server's reply did not come within the time-out";
    } else {
      return false;
    }
    if (progress.Socket() >= 0) shutdown(progress.Socket(), SHUT_RDWR);
    return true;
  }

  void OnReplyLine(std::string_view line) {
    // "250-..." goes on; "250 ..." (or a line too short for a code) is the reply's last.
    if (line.size() >= 4 && line[3] == '-') return;
    Begin(line.substr(0, 3) == "354" ? Step::kMessage : Step::kClientTurn);
  }

  static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    auto* watch = static_cast<ExchangeWatch*>(self);
    if (type == CURLINFO_HEADER_IN) watch->OnReplyLine(std::string_view(data, size));
    if (type == CURLINFO_HEADER_OUT) watch->Begin(Step::kAwaitingReply);
    if (type == CURLINFO_DATA_OUT) watch->progress.Moved();
    return 0;
  }
  // Called by libcurl also while it waits inside a step of its own (the reply to the message's
  // end, the QUIT), about once a second.
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<ExchangeWatch*>(self)->GiveUp() ? 1 : 0;
  }
};

// The connection's socket is made and closed through the watch's progress, and shown to the stop
// of another thread meanwhile.
struct SocketHooks {
  qav::net::ConnectionProgress* progress;
  CSmtpStop* stop;

  static curl_socket_t OnOpen(void* self, curlsocktype, curl_sockaddr* address) {
    auto* hooks = static_cast<SocketHooks*>(self);
    const int fd = hooks->progress->OpenSocket(address->family, address->socktype, address->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    hooks->stop->Watch(fd);
    return fd;
  }
  static int OnClose(void* self, curl_socket_t fd) {
    auto* hooks = static_cast<SocketHooks*>(self);
    hooks->stop->Forget(fd);
    return hooks->progress->CloseSocket(fd);
  }
};

}  // namespace

void CSmtpStop::Stop() {
  std::lock_guard lock(m_mutex);
  if (m_stopped) return;
  m_stopped = true;
  if (m_socket < 0) return;
  m_allTakenAtStop = UnacknowledgedBytes(m_socket) == 0;
  if (m_inMessage) {
    // The message's last bytes may still be on their way (a stop right after them would find them
    // unacknowledged): the end and its reply get the grace either way. The sender ends the
    // exchange itself when the grace runs out (it looks ten times a second).
    m_graceEnd = std::chrono::steady_clock::now() + kLastReplyGrace;
    return;
  }
  shutdown(m_socket, SHUT_RDWR);
}

void CSmtpStop::SetInMessage(bool inMessage) {
  std::lock_guard lock(m_mutex);
  m_inMessage = inMessage;
}

bool CSmtpStop::WithinLastReplyGrace() const {
  std::lock_guard lock(m_mutex);
  return m_stopped && m_inMessage && m_socket >= 0 && std::chrono::steady_clock::now() < m_graceEnd;
}

bool CSmtpStop::AllTakenAtStop() const {
  std::lock_guard lock(m_mutex);
  return m_allTakenAtStop;
}

bool CSmtpStop::Stopped() const {
  std::lock_guard lock(m_mutex);
  return m_stopped;
}

void CSmtpStop::Watch(int fd) {
  std::lock_guard lock(m_mutex);
  m_socket = fd;
  if (m_stopped) shutdown(fd, SHUT_RDWR);
}

void CSmtpStop::Forget(int fd) {
  std::lock_guard lock(m_mutex);
  if (m_socket == fd) m_socket = -1;
}

int CSendSMTP::SetServer(std::u16string_view address, int32_t port, bool useSsl, int32_t timeoutSec) {
  std::string host = qav::Trim(qav::U8(address));
  if (!UsableHost(host) || port < 1 || port > 65535 || timeoutSec < 1) return 0;
  // A bare IPv6 address needs its brackets in the URL.
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  m_server = std::move(host);
  m_port = port;
  m_useSsl = useSsl;
  m_timeout = std::chrono::seconds(timeoutSec);
  m_serverSet = true;
  return 1;
}

int CSendSMTP::SetSender(std::u16string_view address, std::u16string_view loginName, std::u16string_view password,
                         bool useSpa) {
  const std::vector<std::string> entries = qav::net::SplitMailAddresses(address);
  if (entries.size() != 1 || qav::net::EnvelopeAddress(entries.front()).empty()) return 0;
  m_sender = entries.front();
  m_loginName = qav::U8(loginName);
  m_password = qav::U8(password);
  m_useSpa = useSpa;
  m_senderSet = true;
  return 1;
}

int CSendSMTP::SetTo(std::u16string_view recipients) {
  std::vector<std::string> entries = qav::net::SplitMailAddresses(recipients);
  if (entries.empty()) return 0;
  for (const std::string& entry : entries) {
    if (qav::net::EnvelopeAddress(entry).empty()) return 0;
  }
  m_recipients = std::move(entries);
  m_recipientSet = true;
  return 1;
}

int CSendSMTP::SetSubject(std::u16string_view subject) {
  m_subject = std::u16string(subject);
  m_subjectSet = true;
  return 1;
}

int CSendSMTP::SetBody(std::u16string_view text) {
  m_body = qav::U8(text);
  m_contentSet = true;
  return 1;
}

CSendSMTP::Attachment::~Attachment() {
  if (fd >= 0) close(fd);
}

int CSendSMTP::AddAttachment(std::u16string_view path) {
  std::string file = qav::U8(path);
  const int fd = qav::OpenRegularFile(file, O_RDONLY);
  if (fd < 0) return 0;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    close(fd);
    return 0;
  }
  // The file is read through this descriptor: the mail carries it as it was here, whatever happens
  // to its name meanwhile (a voice message is renamed when it is heard).
  auto attachment = std::make_unique<Attachment>();
  attachment->path = std::move(file);
  attachment->fd = fd;
  attachment->size = status.st_size;
  m_attachments.push_back(std::move(attachment));
  m_contentSet = true;
  return 1;
}

size_t CSendSMTP::Attachment::OnRead(char* buffer, size_t size, size_t count, void* self) {
  auto* attachment = static_cast<Attachment*>(self);
  const ssize_t got = pread(attachment->fd, buffer, size * count, attachment->offset);
  if (got < 0) return CURL_READFUNC_ABORT;
  attachment->offset += got;
  return static_cast<size_t>(got);
}

int CSendSMTP::Attachment::OnSeek(void* self, curl_off_t offset, int origin) {
  auto* attachment = static_cast<Attachment*>(self);
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  attachment->offset = offset;
  return CURL_SEEKFUNC_OK;
}

int CSendSMTP::Send() {
  m_lastError.clear();
  m_mayHaveArrived = false;
  if (!(m_serverSet && m_senderSet && m_recipientSet && m_subjectSet && m_contentSet)) {
    m_lastError = u"the mail is incomplete: server, sender, recipient, subject and content must all be set";
    return 0;
  }
  if (!qav::net::InitCurlOnce()) {
    m_lastError = u"libcurl could not be initialised";
    return 0;
  }
  return SendWithCurl();
}

int CSendSMTP::SendWithCurl() {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    m_lastError = u"libcurl could not make a handle";
    return 0;
  }
  CURL* h = curl.get();
  const bool implicitTls = m_useSsl && m_port == m_implicitTlsPort;
  const std::string url = (implicitTls ? "smtps://" : "smtp://") + m_server + ":" + std::to_string(m_port);

  CurlSlist recipients;
  for (const std::string& entry : m_recipients) {
    if (!Append(recipients, "<" + qav::net::EnvelopeAddress(entry) + ">")) return 0;
  }
  qav::net::MailHeaderFields fields;
  fields.from = m_sender;
  fields.to = m_recipients;
  fields.subject = m_subject;
  fields.time = ::time(nullptr);
  fields.messageId = !m_messageId.empty() ? m_messageId : qav::net::MakeMessageId(qav::net::EnvelopeAddress(m_sender));
  CurlSlist headers;
  for (const std::string& line : qav::net::BuildMailHeaders(fields)) {
    if (!Append(headers, line)) return 0;
  }

  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(h));
  if (!mime) return 0;
  curl_mimepart* textPart = curl_mime_addpart(mime.get());
  if (textPart == nullptr || curl_mime_data(textPart, m_body.data(), m_body.size()) != CURLE_OK ||
      curl_mime_type(textPart, "text/plain; charset=utf-8") != CURLE_OK ||
      curl_mime_encoder(textPart, "quoted-printable") != CURLE_OK) {
    m_lastError = u"the mail's text could not be prepared";
    return 0;
  }
  for (const std::unique_ptr<Attachment>& attachment : m_attachments) {
    const std::string& path = attachment->path;
    attachment->offset = 0;
    curl_mimepart* part = curl_mime_addpart(mime.get());
    CurlSlist disposition;
    if (part == nullptr || !Append(disposition, "Content-Disposition: " + qav::net::AttachmentDisposition(BaseName(path))) ||
        curl_mime_data_cb(part, attachment->size, &Attachment::OnRead, &Attachment::OnSeek, nullptr,
                          attachment.get()) != CURLE_OK ||
        curl_mime_type(part, MimeTypeOf(path).c_str()) != CURLE_OK || curl_mime_encoder(part, "base64") != CURLE_OK ||
        curl_mime_headers(part, disposition.get(), 1) != CURLE_OK) {
      m_lastError = u"the attachment could not be prepared: " + qav::U16(path);
      return 0;
    }
    disposition.release();  // the part owns it now
  }

  char errorText[CURL_ERROR_SIZE] = {};
  ExchangeWatch watch;
  watch.stopRequested = [check = m_stopRequested, stop = m_stop] { return (stop && stop->Stopped()) || (check && check()); };
  watch.stop = m_stop.get();
  watch.timeout = m_timeout;
  watch.messageEndReplyWait = m_messageEndReplyWait;
  watch.progress.Restart();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(m_useSsl ? CURLUSESSL_ALL : CURLUSESSL_NONE));
  if (!m_caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, m_caFile.c_str());
  // Always a login, with an empty name too; a server that offers no AUTH gets none. libcurl answers
  // AUTH LOGIN's name prompt for an empty name with "=", which servers read as bad base64 (only a
  // first response may be written so), so an empty name logs in with AUTH PLAIN where the server
  // offers it: its one message ("\0" name "\0" password) is never empty.
  const char* mechanisms = m_useSpa ? "AUTH=NTLM" : m_loginName.empty() ? "AUTH=PLAIN;AUTH=LOGIN" : "AUTH=LOGIN";
  curl_easy_setopt(h, CURLOPT_USERNAME, m_loginName.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.c_str());
  curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, mechanisms);
  const std::string mailFrom = "<" + qav::net::EnvelopeAddress(m_sender) + ">";
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kLibcurlReplyWaitSec);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, kLibcurlReplyWaitSec);
  // The connection ends with this exchange, under the watch, not later in a cache's clean-up.
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  // The debug callback is how the watch sees each step; it writes nothing anywhere.
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &ExchangeWatch::OnDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &watch);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ExchangeWatch::OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
  qav::net::WatchSocketOf(h, watch.progress);
  SocketHooks socketHooks{&watch.progress, m_stop.get()};
  if (m_stop) {
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &SocketHooks::OnOpen);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &socketHooks);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &SocketHooks::OnClose);
    curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &socketHooks);
  }

  // The exchange runs in rounds of at most kPollMs, so the watch is asked between any two.
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
    m_lastError = u"libcurl could not start the exchange";
    return 0;
  }
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) {
        done = true;
        result = message->data.result;
      }
    }
    if (done) break;
    if (watch.GiveUp()) {
      result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr);
  }
  // From here a stop ends the closing QUIT at once.
  if (m_stop) m_stop->SetInMessage(false);
  // Taking the handle out of an unfinished exchange drops its connection without a QUIT.
  curl_multi_remove_handle(multi.get(), h);
  if (result == CURLE_OK) return 1;
  // A stop from another thread may come before the watch looked again.
  const bool stopped = watch.stopRequested();
  if (stopped && m_stop && m_stop->AllTakenAtStop()) watch.messageEndSeen = true;
  m_mayHaveArrived = watch.messageEndSeen && watch.step == ExchangeWatch::Step::kMessage;
  // The connection a stop shut down may have failed in libcurl before the watch looked.
  if (stopped && watch.reason.empty()) watch.reason = kStoppedReason;
  long reply = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply);
  const std::u16string text =
      !watch.reason.empty() ? watch.reason : qav::U16(errorText[0] != '\0' ? errorText : curl_easy_strerror(result));
  m_lastError = text + qav::Format(u" (libcurl error %d, last server reply %d)", static_cast<int>(result), static_cast<int>(reply));
  return 0;
}
