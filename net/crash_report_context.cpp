/*
 * Saves a crash report's attachments and text as lines: a fixed header, one tab-separated line per
 * file, then subject and body. Parse reads that text back into a context, and AddTo hands the
 * result to a CRptHandler.
 */
#include "net/crash_report_context.h"

#include "net/rpt_handler.h"
#include "platform/text.h"

namespace {

constexpr std::string_view kHeader = "QAV report context 1";

std::string Escape(std::u16string_view text) { return qav::EscapeLineValue(qav::U8(text)); }

std::u16string Unescape(std::string_view text) { return qav::U16(qav::UnescapeLineValue(text)); }

// Splits on every tab and always yields at least one field. "a\t\tb" gives a, an empty field and
// b, and an empty line gives one empty field, so fields[0] always exists.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

std::string CCrashReportContext::Serialize() const {
  std::string text(kHeader);
  text += '\n';
  for (const File& file : files) {
    text += file.settings ? "settings\t" : "file\t";
    text += Escape(file.path) + "\t" + Escape(file.description) + "\t" + (file.deleteAfterwards ? "1" : "0") + "\n";
  }
  text += "subject\t" + Escape(subject) + "\n";
  text += "body\t" + Escape(body) + "\n";
  return text;
}

// Empty text, or a first line that is not exactly the header, gives no context. Lines with an
// unknown tag or the wrong field count are skipped. A last line without a newline is still read,
// and a repeated subject or body keeps the last one.
std::optional<CCrashReportContext> CCrashReportContext::Parse(std::string_view text) {
  CCrashReportContext context;
  bool header = false;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (!header) {
      if (line != kHeader) return std::nullopt;
      header = true;
      continue;
    }
    const std::vector<std::string_view> fields = Fields(line);
    if ((fields[0] == "file" || fields[0] == "settings") && fields.size() == 4) {
      context.files.push_back({Unescape(fields[1]), Unescape(fields[2]), fields[3] == "1", fields[0] == "settings"});
    } else if (fields[0] == "subject" && fields.size() == 2) {
      context.subject = Unescape(fields[1]);
    } else if (fields[0] == "body" && fields.size() == 2) {
      context.body = Unescape(fields[1]);
    }
  }
  if (!header) return std::nullopt;
  return context;
}

void CCrashReportContext::AddTo(CRptHandler& report) const {
  for (const File& file : files) {
    // Settings files go through their own call, which takes no delete flag.
    if (file.settings) {
      report.AddSettingsFile(file.path, file.description);
    } else {
      report.AddFile(file.path, file.description, file.deleteAfterwards);
    }
  }
  report.AddTextInfo(subject, body);
}
