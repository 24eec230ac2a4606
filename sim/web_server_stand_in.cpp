/*
 * Runs a loopback HTTP server for tests. It reads each request on a thread of its own, saves it
 * when a folder is set, and answers by path and content type, or misbehaves in one configured way.
 * Listen binds the socket and must come before Serve, which accepts connections and hands each to
 * HandleConnection. HandleConnection reads the head and body, numbers the request from a shared
 * atomic counter, and routes it to VersionCheckReply or SaveUpload. The reply-shaping
 * misbehaviours are tested before any path routing, so they apply to every request that gets that
 * far.
 */
#include "sim/web_server_stand_in.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/server_string.h"
#include "foundation/xml_document.h"
#include "platform/text.h"
#include "sim/web_form.h"

namespace qav::sim {
namespace {

// Bounds the bytes read while looking for the head's blank line. The check runs before each read,
// so one last read can pass the bound by less than a buffer.
constexpr size_t kMaxHead = 64 * 1024;
// A larger Content-Length is clamped to this, so at most this many body bytes are awaited.
constexpr size_t kMaxBody = 256 * 1024 * 1024;
// Body size of the huge and cut replies; the cut reply sends only the first half of it.
constexpr size_t kHugeReplyBytes = 10 * 1024 * 1024;

// Loops because send may take only part of the bytes, and returns false on an error or a zero
// return. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, so loops such as the endless head
// end through the false return instead.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

void SaveFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Returns the trimmed text after the colon on the first line whose part before the colon matches
// name, ignoring case, or an empty string when no line matches. For example, "content-length: 42"
// gives "42" for "Content-Length".
std::string HeaderValue(std::string_view head, std::string_view name) {
  for (const std::u16string& line16 : Split(Utf8ToUtf16(head), u'\n')) {
    const std::string line = Trim(std::string_view(Utf16ToUtf8(line16)));
    const size_t colon = line.find(':');
    if (colon != std::string::npos && EqualsNoCase(std::string_view(line).substr(0, colon), name)) {
      return Trim(std::string_view(line).substr(colon + 1));
    }
  }
  return {};
}

// Each reply carries Connection: close, so a connection serves exactly one request; the length is
// the body's byte count.
std::string Reply(int status, std::string_view reason, std::string_view type, std::string_view body) {
  return FormatUtf8("HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %u\r\nConnection: close\r\n\r\n", status,
                    reason, type, static_cast<unsigned>(body.size())) +
         std::string(body);
}

// A name safe to save under: its last component, without anything a path could use.
std::string SafeFileName(std::string_view name) {
  // Example: "../a/b" becomes ".._a_b", a single name inside the folder.
  std::string out;
  for (const char c : name) out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
  // "." and ".." survive the replacement and would name the folder itself or its parent, so they,
  // like an empty name, become "unnamed".
  if (out.empty() || out == "." || out == "..") out = "unnamed";
  return out;
}

}  // namespace

// Matches exact, case-sensitive names; anything else gives nullopt for the caller to reject.
std::optional<WebMisbehaviour> ParseWebMisbehaviour(std::string_view name) {
  if (name == "none") return WebMisbehaviour::kNone;
  if (name == "refuse") return WebMisbehaviour::kRefuse;
  if (name == "close-mid-body") return WebMisbehaviour::kCloseMidBody;
  if (name == "stall") return WebMisbehaviour::kStall;
  if (name == "garbage-status") return WebMisbehaviour::kGarbageStatus;
  if (name == "wrong-type") return WebMisbehaviour::kWrongType;
  if (name == "bad-crc") return WebMisbehaviour::kBadCrc;
  if (name == "not-xml") return WebMisbehaviour::kNotXml;
  if (name == "huge-reply") return WebMisbehaviour::kHugeReply;
  if (name == "cut-reply") return WebMisbehaviour::kCutReply;
  if (name == "drip") return WebMisbehaviour::kDrip;
  if (name == "endless-head") return WebMisbehaviour::kEndlessHead;
  return std::nullopt;
}

uint16_t WebServerStandIn::Listen() {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listener < 0) return 0;
  const int on = 1;
  ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(m_options.port);
  // With port 0 in the options the kernel chooses; getsockname then reads back the port actually
  // bound, which is what callers must connect to.
  socklen_t length = sizeof address;
  if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  if (m_options.misbehaviour == WebMisbehaviour::kRefuse) {
    // Bound but never listening: connections to the port are refused.
    return ntohs(address.sin_port);
  }
  if (::listen(m_listener, 64) != 0) return 0;
  return ntohs(address.sin_port);
}

void WebServerStandIn::Serve() {
  while (true) {
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Interrupted or aborted accepts are passing conditions and are retried.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // In the refuse case accept fails on the socket that never listened; pausing keeps Serve
      // from returning and the process from ending.
      if (m_options.misbehaviour == WebMisbehaviour::kRefuse) {
        ::pause();
        continue;
      }
      return;
    }
    // Detached: each connection thread uses this object, so the server must outlive them all; the
    // counters they share are atomic.
    std::thread([this, fd] { HandleConnection(fd); }).detach();
  }
}

void WebServerStandIn::HandleConnection(int fd) {
  std::string data;
  char buffer[65536];
  size_t headEnd = std::string::npos;
  // The head may arrive in pieces, so reading goes on until "\r\n\r\n" is seen, the peer closes or
  // kMaxHead is reached. Body bytes read along with the head stay in data.
  while (headEnd == std::string::npos && data.size() < kMaxHead) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
    headEnd = data.find("\r\n\r\n");
  }
  // A head that never completed gets no reply and no request number.
  if (headEnd == std::string::npos) {
    ::close(fd);
    return;
  }
  // The head keeps its blank line, so data.size() - head.size() below counts the body bytes
  // already read.
  const std::string head = data.substr(0, headEnd + 4);
  // Example: Content-Length 1000 awaits 1000 body bytes, while any value above kMaxBody awaits
  // only kMaxBody.
  const size_t bodyLength = std::min<size_t>(AtoI(HeaderValue(head, "Content-Length")), kMaxBody);

  if (m_options.misbehaviour == WebMisbehaviour::kStall) {
    // The head is kept, so a test sees that the request came; then the connection stays open and
    // nothing more is read. The process's end closes it.
    if (!m_options.folder.empty()) {
      // m_stalled numbers stalled heads separately from m_requests, which a stalled request never
      // takes.
      SaveFile(std::filesystem::path(m_options.folder) / FormatUtf8("stalled-%d.head", ++m_stalled), head);
    }
    while (true) ::pause();
  }
  if (m_options.misbehaviour == WebMisbehaviour::kCloseMidBody) {
    // Reads only until half the announced body is in. Example: with 1000 announced it stops once
    // 500 or more body bytes have come, and an empty body is reset at once.
    while (data.size() - head.size() < bodyLength / 2) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      data.append(buffer, static_cast<size_t>(got));
    }
    // A linger time of zero makes close abort the connection with a reset instead of an orderly
    // end.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    return;
  }
  // Dripping, the body is taken four bytes a second: never slow enough for a stall bound, and a
  // body larger than the connection's buffers takes hours.
  const bool drip = m_options.misbehaviour == WebMisbehaviour::kDrip;
  // Stops at the announced length or when the peer closes or fails; a short body is then saved and
  // handled as it is.
  while (data.size() - head.size() < bodyLength) {
    if (drip) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // One byte per read, after a quarter-second sleep.
    const ssize_t got = ::recv(fd, buffer, drip ? 1 : sizeof buffer, 0);
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  // Bytes past the announced length are left out of the body but kept in the raw file below.
  const std::string body = data.substr(head.size(), bodyLength);
  // Taken only after the body is read, so requests cut off earlier (incomplete head, stall, close
  // mid-body) take no number.
  const int number = ++m_requests;
  if (!m_options.folder.empty()) {
    SaveFile(std::filesystem::path(m_options.folder) / FormatUtf8("request-%d.raw", number), data);
  }

  if (m_options.misbehaviour == WebMisbehaviour::kEndlessHead) {
    // A reply that is always on its way and never arrives; ends when the client goes.
    bool sent = SendAll(fd, "HTTP/1.1 200 OK\r\n");
    // No blank line is ever sent, so the client never gets a complete head. The loop stops at the
    // first failed send, once the client has closed.
    for (int line = 1; sent; ++line) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      sent = SendAll(fd, FormatUtf8("X-Still-Working: %d\r\n", line));
    }
    ::close(fd);
    return;
  }
  // Routing searches the whole request line, not only the path, e.g. "POST
  // /qav/applinks/versioncheck/ HTTP/1.1".
  const std::string requestLine = head.substr(0, head.find("\r\n"));
  const std::string contentType = HeaderValue(head, "Content-Type");
  std::string reply;
  // These three shape the reply whatever the request asked for.
  if (m_options.misbehaviour == WebMisbehaviour::kGarbageStatus) {
    reply = "GARBAGE FROM THE SERVER\r\n\r\nnothing here";
  } else if (m_options.misbehaviour == WebMisbehaviour::kHugeReply) {
    reply = Reply(200, "OK", "text/plain", std::string(kHugeReplyBytes, 'A'));
  } else if (m_options.misbehaviour == WebMisbehaviour::kCutReply) {
    reply = Reply(200, "OK", "text/plain", std::string(kHugeReplyBytes, 'A'));
    // The head still announces kHugeReplyBytes body bytes, but only the first half of them follow.
    reply.resize(reply.size() - kHugeReplyBytes / 2);
    // Everything sent arrives, then the end of the stream, well before the announced length.
    SendAll(fd, reply);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    return;
  } else if (requestLine.find("/redirect/") != std::string::npos) {
    reply = "HTTP/1.1 303 See Other\r\nLocation: /qav/landed/\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  } else if (requestLine.find("/redirect-loop/") != std::string::npos) {
    // Points back at itself, so a client that follows it never lands anywhere else.
    reply = "HTTP/1.1 302 Found\r\nLocation: /qav/redirect-loop/\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  } else if (requestLine.find("/redirect-keep/") != std::string::npos) {
    reply = "HTTP/1.1 307 Temporary Redirect\r\nLocation: /qav/landed/\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  } else if (requestLine.rfind("GET /qav/landed/", 0) == 0) {
    reply = Reply(200, "OK", "text/plain", "landed");
  } else if (contentType.rfind("multipart/form-data", 0) == 0) {
    SaveUpload(contentType, body, number);
    reply = Reply(200, "OK", "text/plain", "OK");
  } else if (requestLine.find("applinks/versioncheck/ ") != std::string::npos &&
             requestLine.rfind("POST ", 0) == 0) {
    // The trailing space in the search text means the path must end at "versioncheck/", with no
    // query string before " HTTP/". VersionCheckReply overwrites status.
    int status = 200;
    const std::string text = VersionCheckReply(body, number, status);
    // Wrong-type changes only the version check's reply type.
    const char* type = m_options.misbehaviour == WebMisbehaviour::kWrongType ? "application/xml" : "text/plain";
    reply = Reply(status, status == 200 ? "OK" : "Bad Request", type, text);
  } else {
    reply = Reply(404, "Not Found", "text/plain", "no such page");
  }
  // Shutting the write side tells the client the reply is complete. The drain then waits for the
  // client to close, because closing a socket that still has unread incoming bytes can send a
  // reset that discards the reply in transit.
  SendAll(fd, reply);
  ::shutdown(fd, SHUT_WR);
  // Let the client read everything before the socket goes.
  while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
  ::close(fd);
}

std::string WebServerStandIn::VersionCheckReply(const std::string& body, int number, int& status) {
  // status is an out parameter. It is preset to 400, so each early return below is a 400 with its
  // reason as body, and only a full reply sets 200.
  status = 400;
  const auto fields = DecodeForm(body);
  if (!fields) return "malformed form";
  // Missing fields read as empty, so an absent app fails the QAV test and an absent ver fails the
  // empty test.
  const auto field = [&](const char* name) -> std::string {
    const auto it = fields->find(name);
    return it == fields->end() ? std::string() : it->second;
  };
  if (field("app") != "QAV") return "app must be QAV";
  if (field("ver").empty()) return "ver missing";
  const std::u16string info = DecodeServerString(Utf8ToUtf16(field("info")));
  CXmlDocument infoDocument;
  // Short-circuiting means GetRoot is only read from a document that parsed.
  if (info.empty() || !infoDocument.Parse(info) || infoDocument.GetRoot()->GetName() != u"Zarvelin_XML_Info") {
    return "info is not an enveloped Zarvelin_XML_Info document";
  }
  if (!m_options.folder.empty()) {
    SaveFile(std::filesystem::path(m_options.folder) / FormatUtf8("request-%d.info.xml", number), Utf16ToUtf8(info));
  }

  CXmlDocument reply;
  // Elements are added in a fixed order under the root, then under QAV; add skips unset options,
  // so the reply carries only what was configured.
  CXmlElement* root = reply.AddElement(nullptr, Utf8ToUtf16(m_options.replyRoot), u"");
  CXmlElement* product = reply.AddElement(root, u"QAV", u"");
  const auto add = [&](const char16_t* name, const std::optional<std::string>& value, std::u16string attributes = {}) {
    if (value) reply.AddElement(product, name, Utf8ToUtf16(*value), attributes);
  };
  add(u"UpdateCheckPeriodSec", m_options.periodSeconds);
  add(u"ShowCheckForUpdateBtn", m_options.showCheckButton);
  add(u"ReportProblemUsingWebPage", m_options.reportByWebPage);
  add(u"IsSkypeCertified", m_options.certified);
  std::u16string latestAttributes;
  // Example: link "u" and critical "1" give sLink="u" CritialUpdate="1". The attributes go on
  // LatestVer only, and are lost with it when latestVersion is unset.
  if (m_options.downloadLink) latestAttributes += u"sLink=\"" + Utf8ToUtf16(*m_options.downloadLink) + u"\"";
  if (m_options.critical) {
    if (!latestAttributes.empty()) latestAttributes += u" ";
    latestAttributes += u"CritialUpdate=\"" + Utf8ToUtf16(*m_options.critical) + u"\"";
  }
  add(u"LatestVer", m_options.latestVersion, latestAttributes);
  add(u"MinimunVersion", m_options.minimumVersion);

  // The not-xml text still goes through the envelope, so only its content is wrong.
  const std::u16string document =
      m_options.misbehaviour == WebMisbehaviour::kNotXml ? u"Service temporarily unavailable" : reply.GetXml();
  std::string envelope = Utf16ToUtf8(EncodeServerString(document));
  if (m_options.misbehaviour == WebMisbehaviour::kBadCrc && !envelope.empty()) {
    // A leading '0' becomes '1' and anything else becomes '0', so the first character always
    // changes.
    envelope[0] = envelope[0] == '0' ? '1' : '0';
  }
  status = 200;
  return envelope + "\r\n";
}

void WebServerStandIn::SaveUpload(const std::string& contentType, const std::string& body, int number) {
  // Without a folder the upload still gets its reply, but nothing is written.
  if (m_options.folder.empty()) return;
  const auto parts = DecodeMultipart(body, MultipartBoundary(contentType));
  const std::filesystem::path folder = std::filesystem::path(m_options.folder) / FormatUtf8("upload-%d", number);
  // The per-request directory is created even when decoding fails; an empty file named malformed
  // then records the failure.
  std::filesystem::create_directories(folder);
  if (!parts) {
    SaveFile(folder / "malformed", "");
    return;
  }
  std::string index;
  for (const MultipartPart& part : *parts) {
    // Parts with a file name are saved under it, others as field-<name>; both names pass through
    // SafeFileName.
    const std::string saved = part.fileName ? SafeFileName(*part.fileName) : "field-" + SafeFileName(part.name);
    SaveFile(folder / saved, part.data);
    // One tab-separated line per part; a part without a file name has an empty second column.
    index += FormatUtf8("%s\t%s\t%s\t%u\n", part.name, part.fileName.value_or(""), part.contentType,
                        static_cast<unsigned>(part.data.size()));
  }
  SaveFile(folder / "parts.tsv", index);
}

}  // namespace qav::sim
