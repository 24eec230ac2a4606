/*
 * Starts a Python SMTP server script as a child process and follows its output lines: "ready
 * <port>" gives the port, "mail <path>" names each saved .eml, and "refused ..." marks a scripted
 * refusal. The constructor turns the options into command-line flags, first making a self-signed
 * certificate when TLS is asked for. Saved mails are parsed by a second Python script, whose
 * tab-separated lines fill a ReceivedMail, and by reading the .env side file. MailCount reads the
 * mail folder directly instead of the output lines.
 */
#include "tests/support/smtp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/process.h"
#include "platform/text.h"

namespace qav::test {
namespace {

constexpr char kPython[] = "/usr/bin/python3";

// Splits at every tab and passes each field through UnescapeLineValue; e.g. "subject\tHi" gives
// {"subject", "Hi"}. An empty line gives one empty field, and a trailing tab adds an empty last
// field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    fields.push_back(UnescapeLineValue(std::string_view(line).substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// A self-signed certificate for 127.0.0.1, made with the openssl tool.
bool MakeCertificate(const TempDir& dir) {
  ProcessLaunch launch;
  launch.program = u"/usr/bin/openssl";
  for (const char* argument :
       {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"}) {
    launch.arguments.push_back(U16(argument));
  }
  launch.arguments.push_back(u"-keyout");
  launch.arguments.push_back(U16(dir.File("key.pem")));
  launch.arguments.push_back(u"-out");
  launch.arguments.push_back(U16(dir.File("cert.pem")));
  return SpawnAndWait(launch) == 0;
}

}  // namespace

// dir_ is declared before mailFolder_, so the temp folder exists when this initializer calls File
// on it.
SmtpServer::SmtpServer(const SmtpServerOptions& options) : mailFolder_(dir_.File("mail")) {
  mkdir(mailFolder_.c_str(), 0700);
  std::vector<std::string> arguments = {QAV_SIM_SMTP_SERVER, "--mail-folder", mailFolder_};
  if (!options.tls.empty()) {
    // Returning here leaves process_ null and port_ 0, so started() is false and both Wait methods
    // give nullopt or false at once.
    if (!MakeCertificate(dir_)) return;
    arguments.insert(arguments.end(), {"--tls", options.tls, "--cert", dir_.File("cert.pem"), "--key", dir_.File("key.pem")});
  }
  if (!options.auth.empty()) arguments.insert(arguments.end(), {"--auth", options.auth});
  // Options left at their defaults (0, -1, false) add no flag, so the script keeps its own
  // behaviour for them.
  if (options.port != 0) arguments.insert(arguments.end(), {"--port", std::to_string(options.port)});
  if (options.replyMail != 0) arguments.insert(arguments.end(), {"--reply-mail", std::to_string(options.replyMail)});
  // Unlike the reply codes, 0 is passed on here, since only -1 means "all mails".
  if (options.scriptedTimes >= 0) {
    arguments.insert(arguments.end(), {"--scripted-times", std::to_string(options.scriptedTimes)});
  }
  if (options.replyRcpt != 0) arguments.insert(arguments.end(), {"--reply-rcpt", std::to_string(options.replyRcpt)});
  if (options.replyData != 0) arguments.insert(arguments.end(), {"--reply-data", std::to_string(options.replyData)});
  if (options.stallData) arguments.push_back("--stall-data");
  process_ = std::make_unique<ChildProcess>(kPython, arguments);
  if (!process_->started()) return;
  // Waits up to 20 s for the server to listen. The text after the six characters of "ready " is
  // the port, e.g. "ready 40123" gives 40123; text that does not parse leaves 0, so started()
  // stays false.
  if (const auto ready = process_->WaitForLine("ready ", {}, -1, 20000)) {
    port_ = ParseInt32(std::string_view(*ready).substr(6)).value_or(0);
  }
}

std::optional<ReceivedMail> SmtpServer::WaitForMail(int timeoutMs) {
  if (!process_) return std::nullopt;
  const auto line = process_->WaitForLine("mail ", {}, -1, timeoutMs);
  if (!line) return std::nullopt;
  ++read_;
  // The line is "mail <path>", so dropping five characters leaves the .eml path.
  return ReadReceivedMail(line->substr(5));
}

bool SmtpServer::WaitForRefusal(int timeoutMs) {
  return process_ && process_->WaitForLine("refused ", {}, -1, timeoutMs).has_value();
}

int SmtpServer::MailCount() const {
  int count = 0;
  while (true) {
    struct stat info {};
    if (stat((mailFolder_ + "/" + std::to_string(count + 1) + ".eml").c_str(), &info) != 0) return count;
    ++count;
  }
}

int ClosedLoopbackPort() {
  // Binding to port 0 lets the kernel choose a free port, which getsockname reads back. Closing
  // the socket leaves that port with no listener, so a connection to it is refused until something
  // else takes it.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  close(fd);
  return bound ? ntohs(address.sin_port) : -1;
}

// The reader script extracts attachments into parts and prints one line per item, then "end"; it
// gets 20 s. ReadFileBytes copies each attachment's bytes while parts still exists.
std::optional<ReceivedMail> ReadReceivedMail(const std::string& emlPath) {
  TempDir parts;
  ChildProcess reader(kPython, {QAV_READ_MAIL, emlPath, parts.path()});
  if (!reader.started() || !reader.WaitForLine("end", {}, -1, 20000)) return std::nullopt;
  ReceivedMail mail;
  mail.rawPath = emlPath;
  for (const std::string& line : reader.AllLines()) {
    const std::vector<std::string> f = SplitTabs(line);
    // An attachment line has four fields: the word, the file name, the content type, and the path
    // of the extracted file.
    if (f.size() == 4 && f[0] == "attachment") {
      mail.attachments.push_back({f[1], f[2], ReadFileBytes(f[3])});
      continue;
    }
    // A header line has exactly two fields. Unknown names are ignored, and a repeated name keeps
    // its last value.
    if (f.size() != 2) continue;
    const std::string& name = f[0];
    const std::string& value = f[1];
    if (name == "subject") mail.subject = value;
    if (name == "from") mail.from = value;
    if (name == "to") mail.to = value;
    if (name == "date") mail.date = value;
    if (name == "message-id") mail.messageId = value;
    if (name == "mime-version") mail.mimeVersion = value;
    if (name == "body") mail.body = value;
    if (name == "body-charset") mail.bodyCharset = value;
  }
  // The side file sits beside the mail, with ".eml" (4 characters) replaced: ".../3.eml" becomes
  // ".../3.env".
  std::string envPath = emlPath.substr(0, emlPath.size() - 4) + ".env";
  std::ifstream env(envPath);
  std::string line;
  // Each line is "key value", split at the first space so a value may hold spaces. "to" repeats
  // once per recipient. When the file cannot be opened, the envelope fields stay empty.
  while (std::getline(env, line)) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string key = line.substr(0, blank), value = line.substr(blank + 1);
    if (key == "from") mail.envelopeFrom = value;
    if (key == "to") mail.envelopeTo.push_back(value);
    if (key == "auth") mail.auth = value;
    if (key == "tls") mail.tls = value;
  }
  return mail;
}

}  // namespace qav::test
