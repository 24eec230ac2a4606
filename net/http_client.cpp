/*
 * Sends HTTP requests for CHttpClientT. Parameters and headers are gathered while idle. Then
 * BeginPost (URL-encoded form) or BeginUpload (multipart) computes the whole body's length, starts
 * a CurlTransfer with that Content-Length, and records the counts in m_stat. Proceed sends the
 * body one piece per call and returns the response once all of it is out; Write refuses bytes past
 * the recorded total. Proceed and the Begin calls reset the client on any failure, so settings can
 * change again. RequestGet instead puts the parameters into the query.
 */
#include "net/http_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <random>

#include "net/curl_transfer.h"
#include "net/http_client_exception.h"
#include "net/http_encoder.h"
#include "net/http_error_table.h"
#include "net/http_url_analyzer.h"
#include "net/mime_sniffer.h"
#include "platform/fd/regular_file.h"
#include "platform/text.h"

namespace Vemra {

// One part of an upload, its header made when the upload starts so that the Content-Length and the
// bytes written come from the same text.
struct CHttpClientT::UploadPart {
  std::u16string name;
  std::optional<std::u16string> path;  // set for a file parameter
  std::string header;
  std::string value;  // a text parameter's bytes
  int fd = -1;
  uint32_t size = 0;  // the file's size when the upload started: exactly this much is sent

  UploadPart() = default;
  // Moving swaps with a default part, so the source ends with fd -1, and move-assignment hands the
  // target's old descriptor to the source, whose destructor closes it. Each descriptor stays owned
  // by one part.
  UploadPart(UploadPart&& other) noexcept { *this = std::move(other); }
  UploadPart& operator=(UploadPart&& other) noexcept {
    std::swap(name, other.name);
    std::swap(path, other.path);
    std::swap(header, other.header);
    std::swap(value, other.value);
    std::swap(fd, other.fd);
    std::swap(size, other.size);
    return *this;
  }
  ~UploadPart() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

std::u16string MakeBoundary() {
  std::random_device random;
  std::uniform_int_distribution<uint32_t> word;
  const uint32_t data1 = word(random);
  const uint32_t data23 = word(random);
  const uint32_t bytes0 = word(random);
  const uint32_t bytes1 = word(random);
  char text[64];
  // Four random words give 32 hex digits between the fixed prefix and a trailing dash.
  std::snprintf(text, sizeof text, "----NUBAX-%.08x%.04x%.04x%.02x%.02x%.02x%.02x%.02x%.02x%.02x%.02x-", data1,
                data23 >> 16, data23 & 0xFFFF, bytes0 >> 24, (bytes0 >> 16) & 0xFF, (bytes0 >> 8) & 0xFF,
                bytes0 & 0xFF, bytes1 >> 24, (bytes1 >> 16) & 0xFF, (bytes1 >> 8) & 0xFF, bytes1 & 0xFF);
  return qav::Utf8ToUtf16(text);
}

// A part header's quoted text: CR, LF and the double quote percent-encoded, as browsers send them.
std::string EscapeHeaderText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else if (c == '"') {
      out += "%22";
    } else {
      out += c;
    }
  }
  return out;
}

// "C:\dir\a.txt" and "/dir/a.txt" both give a.txt. A path ending in a separator gives an empty
// name.
std::u16string_view BaseName(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

bool HasLineBreak(std::u16string_view text) { return text.find_first_of(u"\r\n") != std::u16string_view::npos; }

}  // namespace

CHttpClientT::CHttpClientT() {
  try {
    m_boundary = MakeBoundary();
  } catch (...) {
    m_boundary = kDefaultBoundary;
  }
  // The boundary is fixed for the client's lifetime. The multipart body uses the UTF-8 copy, and
  // the content type is built from the UTF-16 one.
  m_boundary8 = qav::Utf16ToUtf8(m_boundary);
  m_uploadContentType = u"multipart/form-data; boundary=" + m_boundary;
}

CHttpClientT::~CHttpClientT() { Reset(); }

// The Begin calls fix the body's length from the settings, headers and parameters, so none of them
// may change while m_stat is active.
void CHttpClientT::CheckIdle(const char16_t* operation) const {
  if (m_stat.IsActive()) {
    ThrowHttpArgument(std::u16string(u"CHttpClientT::") + operation +
                      u": It is not allowed to call this method if the POST context is active.");
  }
}

std::string CHttpClientT::Encode8(std::u16string_view text) const {
  return CHttpEncoderW::Encode8(text, m_useUtf8, m_codePage);
}

void CHttpClientT::SetInternet(std::optional<std::u16string_view> userAgent, uint32_t accessType,
                               std::optional<std::u16string_view> proxyName,
                               std::optional<std::u16string_view> proxyBypass, uint32_t flags) {
  const auto copy = [](std::optional<std::u16string_view> text) -> std::optional<std::u16string> {
    if (!text) return std::nullopt;
    return std::u16string(*text);
  };
  m_userAgent = copy(userAgent);
  m_accessType = accessType;
  m_proxyName = copy(proxyName);
  m_proxyBypass = copy(proxyBypass);
  m_internetFlags = flags;
}

std::u16string CHttpClientT::GetUserAgent() const { return m_userAgent ? *m_userAgent : kDefaultUserAgent; }

// No user clears both values, and a user needs a non-empty password. PrepareRequest passes the
// account on only when both are set.
void CHttpClientT::SetProxyAccount(std::optional<std::u16string_view> user,
                                   std::optional<std::u16string_view> password) {
  if (!user) {
    m_proxyUser.reset();
    m_proxyPassword.reset();
    return;
  }
  if (user->empty()) ThrowHttpArgument(u"CHttpClientT::SetProxyAccount: szUserName can not be an empty string.");
  if (!password) ThrowHttpArgument(u"CHttpClientT::SetProxyAccount: szPassword can not be NULL.");
  if (password->empty()) ThrowHttpArgument(u"CHttpClientT::SetProxyAccount: szPassword can not be an empty string.");
  m_proxyUser = std::u16string(*user);
  m_proxyPassword = std::u16string(*password);
}

bool CHttpClientT::SetUseUtf8(bool useUtf8) {
  CheckIdle(u"SetUseUtf8");
  return std::exchange(m_useUtf8, useUtf8);
}

uint32_t CHttpClientT::SetAnsiCodePage(uint32_t codePage) {
  CheckIdle(u"SetAnsiCodePage");
  // These two code pages are refused. The return value is the previous code page.
  if (codePage == kCodePageUtf8 || codePage == kCodePageUtf7) {
    ThrowHttpArgument(
        u"CHttpClientT::SetAnsiCodePage: CP_UTF8 and CP_UTF7 can not be used for the nAnsiCodePage parameter.");
  }
  return std::exchange(m_codePage, codePage);
}

bool CHttpClientT::SetStrictFileMode(bool strict) {
  CheckIdle(u"SetStrictFileMode");
  return std::exchange(m_strictFile, strict);
}

void CHttpClientT::AddHeader(std::u16string_view name, std::u16string_view value) {
  CheckIdle(u"AddHeader");
  if (name.empty()) ThrowHttpArgument(u"CHttpClientT::AddHeader: szName can not be an empty string.");
  if (value.empty()) ThrowHttpArgument(u"CHttpClientT::AddHeader: szValue can not be an empty string.");
  // Any CR or LF, or a colon in the name, is refused, so one header can never become two lines or
  // shift its name.
  if (HasLineBreak(name) || HasLineBreak(value) || name.find(u':') != std::u16string_view::npos) {
    ThrowHttpArgument(u"CHttpClientT::AddHeader: a header can not hold a line break.");
  }
  m_headers.Add(name, value);
}

void CHttpClientT::SetHeader(std::u16string_view name, std::u16string_view value, size_t index) {
  CheckIdle(u"SetHeader");
  if (name.empty()) ThrowHttpArgument(u"CHttpClientT::SetHeader: szName can not be an empty string.");
  if (value.empty()) ThrowHttpArgument(u"CHttpClientT::SetHeader: szValue can not be an empty string.");
  if (HasLineBreak(name) || HasLineBreak(value) || name.find(u':') != std::u16string_view::npos) {
    ThrowHttpArgument(u"CHttpClientT::SetHeader: a header can not hold a line break.");
  }
  m_headers.Set(name, value, 0, index);
}

void CHttpClientT::AddParam(std::u16string_view name, std::optional<std::u16string_view> value, uint32_t attributes) {
  CheckIdle(u"AddParam");
  m_params.Add(name, value, attributes);
}

void CHttpClientT::SetParam(std::u16string_view name, std::optional<std::u16string_view> value, uint32_t attributes,
                            size_t index) {
  CheckIdle(u"SetParam");
  m_params.Set(name, value, attributes, index);
}

int CHttpClientT::RemoveParam(std::u16string_view name, size_t index) {
  CheckIdle(u"RemoveParam");
  return m_params.Remove(name, index);
}

int CHttpClientT::RemoveAllParam(std::u16string_view name) {
  CheckIdle(u"RemoveAllParam");
  return m_params.RemoveAll(name);
}

int CHttpClientT::ClearParam() {
  CheckIdle(u"ClearParam");
  return m_params.Empty();
}

// Turns the URL and the client's settings into transfer settings; nothing is sent yet.
qav::net::HttpTransferSettings CHttpClientT::PrepareRequest(std::u16string_view url, bool useCache,
                                                            std::string contentType) {
  CHttpUrlAnalyzerT analyzer;
  analyzer.Analyze(url);
  qav::net::HttpTransferSettings settings;
  settings.secure = qav::EqualsNoCase(CHttpUrlAnalyzerT::Part(url, analyzer.Scheme()), u"https");
  // The default port follows the scheme, and any scheme other than https counts as plain HTTP.
  settings.port = settings.secure ? 443 : 80;
  const std::u16string_view port = CHttpUrlAnalyzerT::Part(url, analyzer.Port());
  if (!port.empty()) {
    const auto number = qav::ParseUInt32(port);
    const bool digits = port.find_first_not_of(u"0123456789") == std::u16string_view::npos;
    // The port must be at most five ASCII digits and no more than 65535: "8080" passes, while
    // "99999" and "+80" fail.
    if (port.size() > 5 || !digits || !number || *number > 65535) ThrowHttpError(kHttpErrorInvalidPort);
    settings.port = static_cast<uint16_t>(*number);
  }
  const std::u16string_view host = CHttpUrlAnalyzerT::Part(url, analyzer.Host());
  if (host.empty()) ThrowHttpError(kHttpErrorInvalidUrl);
  settings.host = qav::Utf16ToUtf8(host);

  const CHttpUrlAnalyzerT::Range path = analyzer.Path();
  // Everything from the path's offset on is sent, query included. With an empty path, a slash is
  // put before the rest.
  if (path.length > 0) {
    settings.objectName = qav::Utf16ToUtf8(url.substr(path.offset));
  } else {
    settings.objectName = "/" + qav::Utf16ToUtf8(url.substr(path.offset));
  }
  // The request line cannot carry blanks or control characters.
  for (const char c : settings.objectName) {
    // Every byte at or below space is refused. Bytes of 0x80 and above, as UTF-8 produces them,
    // pass.
    if (static_cast<unsigned char>(c) <= ' ') ThrowHttpError(kHttpErrorInvalidUrl);
  }

  settings.session.userAgent = qav::Utf16ToUtf8(GetUserAgent());
  settings.session.accessType = m_accessType;
  if (m_proxyName) settings.session.proxy = qav::Utf16ToUtf8(*m_proxyName);
  if (m_proxyBypass) settings.session.proxyBypass = qav::Utf16ToUtf8(*m_proxyBypass);
  if (m_proxyUser && m_proxyPassword) {
    settings.session.proxyUser = qav::Utf16ToUtf8(*m_proxyUser);
    settings.session.proxyPassword = qav::Utf16ToUtf8(*m_proxyPassword);
  }
  // Order on the wire: no-cache first, then the caller's headers as added, then the body's
  // Content-Type when one is given.
  if (!useCache) settings.headers.push_back("Cache-Control: no-cache");
  for (const CHttpClientMapT::Entry& header : m_headers.Entries()) {
    settings.headers.push_back(Encode8(header.name) + ": " + Encode8(header.value.value_or(u"")));
  }
  if (!contentType.empty()) settings.headers.push_back("Content-Type: " + std::move(contentType));
  settings.caFile = qav::Utf16ToUtf8(m_caFile);
  settings.timeouts = m_timeouts;
  settings.abortFlag = m_abortFlag;
  return settings;
}

// A failed start throws with the transfer's own account of the failure.
void CHttpClientT::Start(qav::net::HttpTransferSettings settings) {
  m_transfer = std::make_unique<qav::net::CurlTransfer>();
  const int error = m_transfer->Start(settings);
  if (error != 0) ThrowHttpTransferError(kHttpErrorSendRequestEx, static_cast<uint32_t>(error), m_transfer->FailureText());
}

void CHttpClientT::BeginPost(std::u16string_view url, bool useCache) {
  EndPostContext();
  try {
    // The body is name=value pairs joined by &, and its length is summed from the encoded lengths
    // before anything is sent. For a=1 and b=2, each pair counts 1+1+2, giving 8, and dropping the
    // first & gives 7, the length of "a=1&b=2".
    uint32_t bodyLength = 0;
    uint32_t payloadTotal = 0;
    for (const CHttpClientMapT::Entry& param : m_params.Entries()) {
      const std::u16string value = param.value.value_or(u"");
      const uint32_t nameLength = (param.attributes & kParamNameUnencoded)
                                      ? CheckedAdd(0, Encode8(param.name).size())
                                      : CHttpEncoderW::UrlEncodeLen(param.name, m_useUtf8, m_codePage);
      const uint32_t valueLength = (param.attributes & kParamValueUnencoded)
                                       ? CheckedAdd(0, Encode8(value).size())
                                       : CHttpEncoderW::UrlEncodeLen(value, m_useUtf8, m_codePage);
      bodyLength = CheckedAdd(CheckedAdd(CheckedAdd(bodyLength, 2), nameLength), valueLength);
      // payloadTotal counts only values, which are the bytes Write reports as payload.
      payloadTotal = CheckedAdd(payloadTotal, valueLength);
    }
    if (bodyLength > 0) --bodyLength;  // no "&" before the first parameter

    qav::net::HttpTransferSettings settings =
        PrepareRequest(url, useCache, "application/x-www-form-urlencoded");
    settings.bodyLength = bodyLength;
    Start(std::move(settings));
    m_stat.Begin(bodyLength, payloadTotal, CheckedAdd(0, m_params.Count()), 0);
    m_formMode = true;
  } catch (...) {
    // Any failure clears the half-started request before the exception goes on.
    Reset();
    throw;
  }
}

void CHttpClientT::BeginUpload(std::u16string_view url, bool useCache) {
  EndPostContext();
  try {
    uint32_t fileCount = 0;
    uint32_t payloadTotal = 0;
    uint32_t bodyLength = 0;
    for (const CHttpClientMapT::Entry& param : m_params.Entries()) {
      UploadPart part;
      part.name = param.name;
      const std::u16string value = param.value.value_or(u"");
      std::string header = "--" + m_boundary8 + "\r\nContent-Disposition: form-data; name=\"" +
                           EscapeHeaderText(Encode8(param.name)) + "\"";
      if (param.attributes & kParamFile) {
        part.path = value;
        fileCount = CheckedAdd(fileCount, 1);
        std::string firstBytes;
        // The file is opened and its size taken now. Exactly that many bytes are sent later, and
        // the Content-Length depends on it.
        part.fd = qav::OpenRegularFile(qav::Utf16ToUtf8(value), O_RDONLY);
        if (part.fd >= 0) {
          struct stat info {};
          if (::fstat(part.fd, &info) != 0) ThrowHttpFileError(kHttpErrorFileSize, value, errno);
          part.size = CheckedAdd(0, static_cast<uint64_t>(info.st_size));
          ::posix_fadvise(part.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
          firstBytes.resize(qav::net::kMimeSniffBytes);
          // pread leaves the file offset at 0, so SendFileBytes still reads from the first byte.
          const ssize_t got = ::pread(part.fd, firstBytes.data(), firstBytes.size(), 0);
          if (got < 0) ThrowHttpError(kHttpErrorFileRead, errno);
          firstBytes.resize(static_cast<size_t>(got));
        } else if (m_strictFile) {
          ThrowHttpFileError(kHttpErrorFileOpen, value, errno);
        }
        const std::string mime =
            part.fd >= 0 ? qav::net::SniffMimeType(firstBytes) : std::string("application/octet-stream");
        header += "; filename=\"" + EscapeHeaderText(Encode8(BaseName(value))) + "\"\r\nContent-Type: " + mime +
                  "\r\n\r\n";
        payloadTotal = CheckedAdd(payloadTotal, part.size);
        bodyLength = CheckedAdd(bodyLength, part.size);
      } else {
        header += "\r\n\r\n";
        part.value = Encode8(value);
        payloadTotal = CheckedAdd(payloadTotal, part.value.size());
        bodyLength = CheckedAdd(bodyLength, part.value.size());
      }
      part.header = std::move(header);
      // Each part is its header, its content and a CRLF, so the 2 added per part is that closing
      // CRLF.
      bodyLength = CheckedAdd(CheckedAdd(bodyLength, part.header.size()), 2);
      m_parts.push_back(std::move(part));
    }
    // The closing "--boundary--\r\n" is 6 bytes more than the boundary. With no parts,
    // ProceedUpload sends "\r\n--boundary--\r\n" instead, 8 more.
    bodyLength = CheckedAdd(bodyLength, m_boundary8.size() + (m_parts.empty() ? 8 : 6));

    qav::net::HttpTransferSettings settings = PrepareRequest(url, useCache, qav::Utf16ToUtf8(m_uploadContentType));
    settings.bodyLength = bodyLength;
    Start(std::move(settings));
    m_stat.Begin(bodyLength, payloadTotal, CheckedAdd(0, m_parts.size()), fileCount);
    m_formMode = false;
  } catch (...) {
    Reset();
    throw;
  }
}

// Every body byte passes through here. The total in m_stat is checked before the transfer sees the
// bytes, and payload and framing bytes are counted apart.
void CHttpClientT::Write(std::string_view bytes, bool payload) {
  if (bytes.empty()) return;
  // The counters are tested before anything goes out.
  CheckedAdd(m_stat.ActualPostedByte(), bytes.size());
  if (CheckedAdd(m_stat.ActualPostedByte(), bytes.size()) > m_stat.ActualTotalByte()) {
    ThrowHttpError(kHttpErrorOverflow);
  }
  const int error = m_transfer->Write(bytes.data(), bytes.size());
  if (error != 0) ThrowHttpTransferError(kHttpErrorWriteFile, static_cast<uint32_t>(error), m_transfer->FailureText());
  if (payload) {
    m_stat.AddPayloadPosted(bytes.size());
  } else {
    m_stat.AddActualPosted(bytes.size());
  }
}

uint64_t CHttpClientT::PostedBytesNotYetTaken() const { return m_transfer ? m_transfer->BytesNotYetTaken() : 0; }

// Hands over any gathered bytes, waits for the final reply's head, then moves the transfer into
// the response. Reset then clears the rest of the request state.
std::unique_ptr<CHttpResponseT> CHttpClientT::EndRequest() {
  if (const int error = m_transfer->Flush(); error != 0) {
    ThrowHttpTransferError(kHttpErrorWriteFile, static_cast<uint32_t>(error), m_transfer->FailureText());
  }
  const int error = m_transfer->Finish();
  if (error != 0) ThrowHttpTransferError(kHttpErrorEndRequest, static_cast<uint32_t>(error), m_transfer->FailureText());
  auto response = std::make_unique<CHttpResponseT>(std::move(m_transfer));
  Reset();
  return response;
}

// Also the way back to idle after a failure; the file buffer is emptied as well.
void CHttpClientT::Reset() {
  m_transfer.reset();
  m_parts.clear();
  m_currentValue.clear();
  m_currentValue.shrink_to_fit();
  m_fileBuffer = {};
  m_stat.Clear();
  m_formMode = false;
}

// Returns 1 when a post context was active and has now been dropped.
int CHttpClientT::EndPostContext() {
  const bool active = m_stat.IsActive();
  Reset();
  return active ? 1 : 0;
}

// Sends one step of the body per call and returns nullptr until the body is out, then the
// response. desired caps the payload bytes of a step.
std::unique_ptr<CHttpResponseT> CHttpClientT::Proceed(uint32_t desired) {
  const char16_t* operation = m_formMode ? u"CHttpClientT::_ProceedPostContext: " : u"CHttpClientT::_ProceedUploadContext: ";
  if (!m_stat.IsActive()) ThrowHttpError(kHttpErrorNotStarted);
  if (!m_transfer) ThrowHttpArgument(std::u16string(operation) + u"m_hRequest can not be NULL.");
  if (desired == 0) ThrowHttpArgument(std::u16string(operation) + u"nDesired can not be zero.");
  try {
    return m_formMode ? ProceedPost(desired) : ProceedUpload(desired);
  } catch (const httpclientexceptionW&) {
    Reset();
    throw;
  } catch (const std::bad_alloc&) {
    Reset();
    ThrowHttpError(kHttpErrorOutOfMemory);
  } catch (const std::exception&) {
    Reset();
    ThrowHttpError(108);
  }
}

std::unique_ptr<CHttpResponseT> CHttpClientT::RequestPost(std::u16string_view url, bool useCache) {
  BeginPost(url, useCache);
  std::unique_ptr<CHttpResponseT> response;
  // With UINT32_MAX each value goes whole in one step. The loop ends when a step returns the
  // response or throws.
  while (!(response = Proceed(UINT32_MAX))) {
  }
  return response;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::RequestUpload(std::u16string_view url, bool useCache) {
  BeginUpload(url, useCache);
  std::unique_ptr<CHttpResponseT> response;
  while (!(response = Proceed(UINT32_MAX))) {
  }
  return response;
}

std::string CHttpClientT::EncodedPair(const CHttpClientMapT::Entry& param) const {
  const std::u16string value = param.value.value_or(u"");
  // Gives name=value, each part URL-encoded unless its attribute asks for it to be sent as is.
  return ((param.attributes & kParamNameUnencoded) ? Encode8(param.name)
                                                   : CHttpEncoderW::UrlEncodeA(param.name, m_useUtf8, m_codePage)) +
         "=" +
         ((param.attributes & kParamValueUnencoded) ? Encode8(value)
                                                    : CHttpEncoderW::UrlEncodeA(value, m_useUtf8, m_codePage));
}

std::u16string CHttpClientT::MakeGetUrl(std::u16string_view url) const {
  // Without parameters, the URL is used exactly as given, with no slash added.
  if (m_params.Count() == 0) return std::u16string(url);
  CHttpUrlAnalyzerT analyzer;
  analyzer.Analyze(url, kCodePageSystem);
  const CHttpUrlAnalyzerT::Range path = analyzer.Path();
  const CHttpUrlAnalyzerT::Range query = analyzer.Query();
  const CHttpUrlAnalyzerT::Range fragment = analyzer.Fragment();
  std::u16string out(url.substr(0, path.offset));
  out += path.length > 0 ? url.substr(path.offset, path.length) : u"/";
  out += url.substr(query.offset, query.length);
  out += query.length > 0 ? u"&" : u"?";
  std::string pairs;
  for (const CHttpClientMapT::Entry& param : m_params.Entries()) {
    if (!pairs.empty()) pairs += '&';
    pairs += EncodedPair(param);
  }
  out += qav::Utf8ToUtf16(pairs);
  out += url.substr(fragment.offset, fragment.length);
  return out;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::RequestGet(std::u16string_view url, bool useCache) {
  EndPostContext();
  try {
    qav::net::HttpTransferSettings settings = PrepareRequest(MakeGetUrl(url), useCache, "");
    settings.verb = "GET";
    m_transfer = std::make_unique<qav::net::CurlTransfer>();
    int error = m_transfer->Start(settings);
    // A GET has no body, so Finish follows Start at once.
    if (error == 0) error = m_transfer->Finish();
    if (error != 0) ThrowHttpError(kHttpErrorSendRequest, static_cast<uint32_t>(error));
    auto response = std::make_unique<CHttpResponseT>(std::move(m_transfer));
    Reset();
    return response;
  } catch (const httpclientexceptionW&) {
    Reset();
    throw;
  } catch (const std::bad_alloc&) {
    Reset();
    ThrowHttpError(kHttpErrorOutOfMemory);
  }
}

std::unique_ptr<CHttpResponseT> CHttpClientT::ProceedPost(uint32_t desired) {
  // When m_stat reports the current parameter finished, the next parameter's separator, name and =
  // go out. Once every parameter is done, the request ends.
  if (m_stat.CurrParamIsComplete()) {
    const uint32_t index = m_stat.PostedCount();
    if (index == m_stat.TotalCount()) return EndRequest();
    const CHttpClientMapT::Entry& param = m_params.Entries()[index];
    if (index > 0) Write("&", false);
    Write((param.attributes & kParamNameUnencoded) ? Encode8(param.name)
                                                   : CHttpEncoderW::UrlEncodeA(param.name, m_useUtf8, m_codePage),
          false);
    Write("=", false);
    const std::u16string value = param.value.value_or(u"");
    m_currentValue = (param.attributes & kParamValueUnencoded)
                         ? Encode8(value)
                         : CHttpEncoderW::UrlEncodeA(value, m_useUtf8, m_codePage);
    // The value is encoded once and kept in m_currentValue, so later steps send slices of the same
    // bytes whose length StartParam recorded.
    m_stat.StartParam(param.name, CheckedAdd(0, m_currentValue.size()), std::nullopt);
    return nullptr;
  }
  // With 250 bytes of value and desired 100, three steps send 100, 100 and 50 bytes.
  const uint32_t count = std::min(desired, m_stat.CurrParamRemainByte());
  Write(std::string_view(m_currentValue).substr(m_stat.CurrParamPostedByte(), count), true);
  return nullptr;
}

std::unique_ptr<CHttpResponseT> CHttpClientT::ProceedUpload(uint32_t desired) {
  // Once m_stat counts the whole body as sent, the next call ends the request.
  if (m_stat.IsComplete()) return EndRequest();
  // With no parts, the body is only the closing boundary, with a leading CRLF.
  if (m_parts.empty()) {
    Write("\r\n--" + m_boundary8 + "--\r\n", false);
    return nullptr;
  }
  if (m_stat.CurrParamIsComplete()) {
    const uint32_t index = m_stat.PostedCount();
    if (index == m_stat.TotalCount()) {
      Write("--" + m_boundary8 + "--\r\n", false);
      return nullptr;
    }
    UploadPart& part = m_parts[index];
    Write(part.header, false);
    // A file part's length is its size at BeginUpload, not its size now.
    const uint32_t length = part.path ? part.size : CheckedAdd(0, part.value.size());
    m_stat.StartParam(part.name, length, part.path);
    // An empty part gets its closing CRLF at once, since no content step follows to write it.
    if (length == 0) Write("\r\n", false);
    return nullptr;
  }
  // The part under way sits at PostedCount() - 1.
  UploadPart& part = m_parts[m_stat.PostedCount() - 1];
  const uint32_t count = std::min(desired, m_stat.CurrParamRemainByte());
  if (part.path) {
    SendFileBytes(part, count);
  } else {
    Write(std::string_view(part.value).substr(m_stat.CurrParamPostedByte(), count), true);
  }
  // The CRLF after a part goes out in the step that sends the part's last byte.
  if (m_stat.CurrParamIsComplete()) Write("\r\n", false);
  return nullptr;
}

// Reads count bytes through a buffer of kFileBufferSize, made on first use, and sends each piece
// as payload; an interrupted read is retried.
void CHttpClientT::SendFileBytes(UploadPart& part, uint32_t count) {
  if (m_fileBuffer.empty()) m_fileBuffer.resize(kFileBufferSize);
  while (count > 0) {
    const size_t want = std::min<size_t>(count, m_fileBuffer.size());
    const ssize_t got = ::read(part.fd, m_fileBuffer.data(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowHttpError(kHttpErrorFileRead, errno);
    }
    // The file shrank since the upload started: the body can no longer match its length.
    if (static_cast<size_t>(got) != want) ThrowHttpError(kHttpErrorShortRead);
    Write(std::string_view(m_fileBuffer.data(), want), true);
    count -= static_cast<uint32_t>(want);
  }
}

}  // namespace Vemra
