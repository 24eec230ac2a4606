/*
 * Keeps one small text record on disk for each voice-mail job, so a notice the program's end cuts
 * short can be sent at the next start. SavePendingNotice places the record in the user's Notices
 * folder, names it after the message's file name, gives the job a Message-ID if it lacks one, and
 * writes it with RecordText. MarkPendingNoticeMailed rewrites the record with state "mailed",
 * RemovePendingNotice deletes it, and LoadPendingNotices reads every record back through
 * ParseRecord. The job's noticeRecord path is the shared state: when it is empty the job has no
 * record, and marking or removing it does nothing.
 */
#include "app/pending_notices.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "foundation/handle_file_names.h"
#include "foundation/logger.h"
#include "foundation/settings.h"
#include "foundation/settings_folders.h"
#include "net/mail_address_list.h"
#include "net/mail_header_text.h"
#include "platform/atomic_file.h"
#include "platform/fd/regular_file.h"
#include "platform/text.h"

namespace {

constexpr char16_t kNoticeFolderName[] = u"Notices";
// LoadPendingNotices only takes files whose names end with this and are longer than it, so a file
// named just ".notice" is skipped.
constexpr char kRecordSuffix[] = ".notice";
// ParseRecord rejects any text whose first line is not exactly this.
constexpr char kFirstLine[] = "QAV pending notice 1";
// Far more than any record; a bigger file is no record of ours.
constexpr std::uintmax_t kMaxRecordBytes = 64 * 1024;

// One value a line, escaped, since a caller's name may hold line breaks.
std::string RecordText(const CVoiceMailJob& job) {
  std::string text = std::string(kFirstLine) + "\n";
  auto line = [&text](const char* key, std::string_view value) {
    text += std::string(key) + "=" + qav::EscapeLineValue(value) + "\n";
  };
  // A "mailed" record means the server took the mail and only the message's deletion is left.
  line("state", job.mailed ? "mailed" : "due");
  line("folder", qav::U8(job.folder));
  line("file", qav::U8(job.fileName));
  // A message kept under a temporary name may have its own name by the next start.
  for (const std::u16string& later : job.laterFileNames) line("later-file", qav::U8(later));
  line("duration", std::to_string(job.durationSec));
  line("time", std::to_string(job.timeOfCall));
  line("caller", qav::U8(job.callerDisplayName));
  line("caller-with-handle", qav::U8(job.callerDisplayNameWithHandle));
  line("contact", job.callerIsContact ? "1" : "0");
  line("message-id", job.messageId);
  // ParseRecord needs this line, so a record cut off before it is rejected as torn.
  text += "end\n";
  return text;
}

// Lines without "=" and unknown keys are ignored. A repeated key keeps its last value, except
// "later-file", whose values all collect in order.
std::optional<CVoiceMailJob> ParseRecord(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kFirstLine) return std::nullopt;
  CVoiceMailJob job;
  bool ended = false;
  while (std::getline(lines, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = qav::UnescapeLineValue(std::string_view(line).substr(equals + 1));
    if (key == "state") job.mailed = value == "mailed";
    else if (key == "folder") job.folder = qav::U16(value);
    else if (key == "file") job.fileName = qav::U16(value);
    else if (key == "later-file") job.laterFileNames.push_back(qav::U16(value));
    else if (key == "duration") job.durationSec = qav::AtoI(value);
    else if (key == "time") job.timeOfCall = std::strtoll(value.c_str(), nullptr, 10);
    else if (key == "caller") job.callerDisplayName = qav::U16(value);
    else if (key == "caller-with-handle") job.callerDisplayNameWithHandle = qav::U16(value);
    else if (key == "contact") job.callerIsContact = value == "1";
    else if (key == "message-id") job.messageId = value;
  }
  // A record without "end", a folder or a file name yields no job.
  if (!ended || job.folder.empty() || job.fileName.empty()) return std::nullopt;
  return job;
}

bool WriteRecord(const CVoiceMailJob& job) {
  // Survives the program's end; a power loss may take it, as it may take the recording's last
  // seconds.
  return qav::ReplaceFileAtomically(qav::U8(job.noticeRecord), S_IRUSR | S_IWUSR, RecordText(job),
                                    qav::ReplaceDurability::kProcessEnd);
}

}  // namespace

std::u16string PendingNoticeFolder(std::u16string_view userHandle) {
  // A handle that cannot name a folder gives "", and every caller treats that as no record.
  if (!IsSafeUserFolderName(userHandle)) return u"";
  const std::u16string data = GetAppDataFolder();
  if (data.empty()) return u"";
  // The user's own folder under the name every per-user folder gets, so a handle such as
  // "live:me" keeps its notices on a drive that refuses ":" as well.
  return data + qav::HandleFolderName(data, userHandle) + u"/" + kNoticeFolderName + u"/";
}

bool SavePendingNotice(CVoiceMailJob& job, std::u16string_view userHandle) {
  const std::u16string folder = PendingNoticeFolder(userHandle);
  // No record is made, and noticeRecord is left as it was.
  if (folder.empty() || job.fileName.empty()) return false;
  std::error_code error;
  // A failure here is not checked; it shows up when WriteRecord cannot write the file.
  std::filesystem::create_directories(qav::U8(folder), error);
  // The Message-ID is fixed at the first save and kept in the record, so a mail sent again reuses
  // it. Without a sender address, MakeMessageId gets an empty envelope address.
  if (job.messageId.empty()) {
    const std::vector<std::string> sender = qav::net::SplitMailAddresses(g_YourEMailAddress.Get());
    job.messageId = qav::net::MakeMessageId(sender.empty() ? "" : qav::net::EnvelopeAddress(sender.front()));
  }
  // The message's file name is its own in its folder, and a message has one notice.
  job.noticeRecord = folder + job.fileName + qav::U16(kRecordSuffix);
  if (WriteRecord(job)) return true;
  QAV_LOG(LOG_WARNING, u"The notice of [%s] cannot be kept for a later start: %s is not written", job.fileName,
          job.noticeRecord);
  // Cleared so that a later mark or remove on this job touches no file.
  job.noticeRecord.clear();
  return false;
}

bool MarkPendingNoticeMailed(CVoiceMailJob& job) {
  // The flag is set on the job even when there is no record or the rewrite fails.
  job.mailed = true;
  return !job.noticeRecord.empty() && WriteRecord(job);
}

void RemovePendingNotice(const CVoiceMailJob& job) {
  if (job.noticeRecord.empty()) return;
  std::error_code error;
  std::filesystem::remove(qav::U8(job.noticeRecord), error);
  if (error) QAV_LOG(LOG_WARNING, u"The notice's record %s cannot be removed: %s", job.noticeRecord, qav::U16(error.message()));
}

std::vector<CVoiceMailJob> LoadPendingNotices(std::u16string_view userHandle) {
  std::vector<CVoiceMailJob> jobs;
  const std::u16string folder = PendingNoticeFolder(userHandle);
  if (folder.empty()) return jobs;
  std::error_code error;
  std::vector<std::filesystem::path> records;
  for (const auto& entry : std::filesystem::directory_iterator(qav::U8(folder), error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > sizeof kRecordSuffix - 1 && name.ends_with(kRecordSuffix) && entry.is_regular_file(error)) {
      records.push_back(entry.path());
    }
  }
  for (const std::filesystem::path& path : records) {
    // A file that cannot be read becomes "", which fails the first-line test, so it is logged and
    // left in place.
    const std::optional<std::string> text = qav::ReadRegularFile(path.string(), kMaxRecordBytes);
    std::optional<CVoiceMailJob> job = ParseRecord(text.value_or(""));
    if (!job) {
      QAV_LOG(LOG_WARNING, u"The notice's record %s cannot be read; it is left as it is", qav::U16(path.string()));
      continue;
    }
    // The path it was read from becomes the job's record, so a later mark or remove acts on this
    // same file.
    job->noticeRecord = qav::U16(path.string());
    jobs.push_back(std::move(*job));
  }
  // std::sort is not stable, so records with equal call times come back in no fixed order.
  std::sort(jobs.begin(), jobs.end(), [](const CVoiceMailJob& a, const CVoiceMailJob& b) { return a.timeOfCall < b.timeOfCall; });
  return jobs;
}
