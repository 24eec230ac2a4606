#include "app/pending_notices.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "calls/recording_file_names.h"
#include "calls/voice_messages_folder.h"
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
constexpr char kRecordSuffix[] = ".notice";
constexpr char kSetAsideSuffix[] = ".set-aside";
constexpr char kFirstLine[] = "QAV pending notice 1";
// Far more than any record; a bigger file is no record of ours.
constexpr std::uintmax_t kMaxRecordBytes = 64 * 1024;
// A call's time in a record and the local time its file name gives differ by at most a change of
// time zone between the two (the widest offsets are 26 hours apart).
constexpr int64_t kMostTimeZoneShiftSec = 26 * 3600;
// The longest Message-ID the program makes is far shorter; a header line holds 998 characters.
constexpr size_t kMaxMessageIdLength = 250;

// A record as written: every field the job needs, read strictly. What it names is checked after
// (WhyRefused). nullopt, with the reason, for a text that is no whole record.
std::optional<CVoiceMailJob> ParseRecord(std::string_view text, std::u16string& problem) {
  std::istringstream lines{std::string(text)};
  std::string line;
  if (!std::getline(lines, line) || line != kFirstLine) {
    problem = u"it is no notice record";
    return std::nullopt;
  }
  CVoiceMailJob job;
  bool ended = false, stated = false, timed = false, lasting = false;
  while (std::getline(lines, line)) {
    if (line == "end") {
      ended = true;
      break;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = qav::UnescapeLineValue(std::string_view(line).substr(equals + 1));
    if (key == "state") {
      stated = value == "due" || value == "mailed";
      job.mailed = value == "mailed";
    } else if (key == "folder") {
      job.folder = qav::U16(value);
    } else if (key == "file") {
      job.fileName = qav::U16(value);
    } else if (key == "later-file") {
      job.laterFileNames.push_back(qav::U16(value));
    } else if (key == "duration") {
      const std::optional<int32_t> duration = qav::ParseInt32(value);
      lasting = duration.has_value();
      job.durationSec = duration.value_or(0);
    } else if (key == "time") {
      const std::optional<int64_t> time = qav::ParseInt64(value);
      timed = time.has_value();
      job.timeOfCall = time.value_or(0);
    } else if (key == "caller") {
      job.callerDisplayName = qav::U16(value);
    } else if (key == "caller-with-handle") {
      job.callerDisplayNameWithHandle = qav::U16(value);
    } else if (key == "contact") {
      job.callerIsContact = value == "1";
    } else if (key == "message-id") {
      job.messageId = value;
    } else if (key == "since") {
      job.dueSince = qav::ParseInt64(value).value_or(0);
    }
  }
  if (!ended) problem = u"it is torn (no end)";
  else if (!stated) problem = u"its state is neither due nor mailed";
  else if (!lasting || !timed) problem = u"its length or time is no number";
  else if (job.folder.empty() || job.fileName.empty()) problem = u"it names no message";
  if (!problem.empty()) return std::nullopt;
  return job;
}

// A Message-ID as the program makes them: "<...@...>" of printable ASCII, nothing that could end
// the header line or start another.
bool IsMessageId(std::string_view id) {
  if (id.size() < 3 || id.size() > kMaxMessageIdLength || id.front() != '<' || id.back() != '>') return false;
  const std::string_view inside = id.substr(1, id.size() - 2);
  for (char c : inside) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || c == '<' || c == '>') return false;
  }
  const size_t at = inside.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < inside.size() && inside.find('@', at + 1) == std::string_view::npos;
}

// A file name in its folder, never a path out of it.
bool IsPlainName(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string_view::npos &&
         name.find(u'\0') == std::u16string_view::npos;
}

// Why a whole record cannot be used ("" when it can): see the header.
std::u16string WhyRefused(const CVoiceMailJob& job, std::u16string_view userHandle) {
  if (!IsVoiceMessagesFolderOf(job.folder, userHandle)) {
    return qav::Format(u"the folder %s is no voice messages folder of [%s]", job.folder, userHandle);
  }
  if (!IsPlainName(job.fileName)) return qav::Format(u"[%s] is no file name", job.fileName);
  // The message's own name, which its length and time must agree with: the file's, or for a
  // message kept under a temporary name, the names it takes.
  std::optional<VoiceMessageFileName> named = ParseVoiceMessageFileName(job.fileName);
  if (named) {
    if (!job.laterFileNames.empty()) return u"a voice message's record names later names";
  } else if (!ParseVoiceMessageTemporaryName(job.fileName) || job.laterFileNames.empty()) {
    return qav::Format(u"[%s] is no voice message's name", job.fileName);
  }
  for (const std::u16string& later : job.laterFileNames) {
    std::optional<VoiceMessageFileName> laterName = ParseVoiceMessageFileName(later);
    if (!IsPlainName(later) || !laterName) return qav::Format(u"[%s] is no voice message's name", later);
    if (!named) named = std::move(laterName);
  }
  if (job.durationSec < 0 || job.durationSec != named->duration) {
    return qav::Format(u"its length %d sec is not the message's (%d sec)", job.durationSec, named->duration);
  }
  if (job.timeOfCall <= 0 || job.timeOfCall < named->startTime - kMostTimeZoneShiftSec ||
      job.timeOfCall > named->startTime + kMostTimeZoneShiftSec) {
    return qav::Format(u"its time %lld is not the message's", static_cast<long long>(job.timeOfCall));
  }
  if (!job.messageId.empty() && !IsMessageId(job.messageId)) return u"its Message-ID is none";
  return u"";
}

bool WriteRecord(const CVoiceMailJob& job) {
  // Survives the program's end; a power loss may take it, as it may take the recording's last
  // seconds.
  return qav::ReplaceFileAtomically(qav::U8(job.noticeRecord), S_IRUSR | S_IWUSR, PendingNoticeText(job),
                                    qav::ReplaceDurability::kProcessEnd);
}

// The record's last change, for a record written before records said since when they were due.
int64_t RecordChangeTime(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
}

// Out of the way of every later start, kept for whoever wants to look at it.
void SetAside(const std::filesystem::path& path, std::u16string_view reason) {
  std::error_code error;
  std::filesystem::rename(path, path.string() + kSetAsideSuffix, error);
  QAV_LOG(LOG_WARNING, u"The notice's record %s is set aside: %s%s; nothing it names is mailed or deleted",
          qav::U16(path.string()), reason, error ? u" (and it cannot be renamed: " + qav::U16(error.message()) + u")" : u"");
}

}  // namespace

// One value a line, escaped, since a caller's name may hold line breaks.
std::string PendingNoticeText(const CVoiceMailJob& job) {
  std::string text = std::string(kFirstLine) + "\n";
  auto line = [&text](const char* key, std::string_view value) {
    text += std::string(key) + "=" + qav::EscapeLineValue(value) + "\n";
  };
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
  line("since", std::to_string(job.dueSince));
  text += "end\n";
  return text;
}

std::optional<CVoiceMailJob> ReadPendingNotice(std::string_view text, std::u16string_view userHandle,
                                              std::u16string& problem) {
  std::optional<CVoiceMailJob> job = ParseRecord(text, problem);
  if (job) problem = WhyRefused(*job, userHandle);
  if (!problem.empty()) return std::nullopt;
  job->user = std::u16string(userHandle);
  return job;
}

std::u16string PendingNoticeFolder(std::u16string_view userHandle) {
  if (!IsSafeUserFolderName(userHandle)) return u"";
  const std::u16string data = GetAppDataFolder();
  if (data.empty()) return u"";
  // The user's own folder under the name every per-user folder gets, so a handle such as
  // "live:me" keeps its notices on a drive that refuses ":" as well.
  return data + qav::HandleFolderName(data, userHandle) + u"/" + kNoticeFolderName + u"/";
}

bool SavePendingNotice(CVoiceMailJob& job, std::u16string_view userHandle) {
  // A copy first: the handle may be the job's own.
  std::u16string user(userHandle);
  job.user = std::move(user);
  const std::u16string folder = PendingNoticeFolder(job.user);
  if (folder.empty() || job.fileName.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(qav::U8(folder), error);
  if (job.messageId.empty()) {
    const std::vector<std::string> sender = qav::net::SplitMailAddresses(g_YourEMailAddress.Get());
    job.messageId = qav::net::MakeMessageId(sender.empty() ? "" : qav::net::EnvelopeAddress(sender.front()));
  }
  // The message's file name is its own in its folder, and a message has one notice.
  job.noticeRecord = folder + job.fileName + qav::U16(kRecordSuffix);
  if (WriteRecord(job)) return true;
  QAV_LOG(LOG_WARNING, u"The notice of [%s] cannot be kept for a later start: %s is not written", job.fileName,
          job.noticeRecord);
  job.noticeRecord.clear();
  return false;
}

bool MarkPendingNoticeMailed(CVoiceMailJob& job) {
  job.mailed = true;
  return !job.noticeRecord.empty() && WriteRecord(job);
}

void RemovePendingNotice(const CVoiceMailJob& job) {
  if (job.noticeRecord.empty()) return;
  std::error_code error;
  std::filesystem::remove(qav::U8(job.noticeRecord), error);
  if (error) QAV_LOG(LOG_WARNING, u"The notice's record %s cannot be removed: %s", job.noticeRecord, qav::U16(error.message()));
}

bool MovePendingNotice(CVoiceMailJob& job, std::u16string_view fileName) {
  const std::optional<VoiceMessageFileName> name = ParseVoiceMessageFileName(fileName);
  if (!name || job.noticeRecord.empty()) return false;
  CVoiceMailJob moved = job;
  moved.fileName = std::u16string(fileName);
  moved.laterFileNames.clear();
  moved.durationSec = name->duration;
  const size_t slash = job.noticeRecord.rfind(u'/');
  moved.noticeRecord = job.noticeRecord.substr(0, slash + 1) + moved.fileName + qav::U16(kRecordSuffix);
  if (!WriteRecord(moved)) {
    // The mail still finds the message; the record of the old name stays until the mail is done.
    QAV_LOG(LOG_WARNING, u"The notice's record %s cannot be written", moved.noticeRecord);
    moved.noticeRecord = job.noticeRecord;
    job = std::move(moved);
    return false;
  }
  RemovePendingNotice(job);
  job = std::move(moved);
  return true;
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
    std::u16string problem;
    const std::optional<std::string> text = qav::ReadRegularFile(path.string(), kMaxRecordBytes);
    std::optional<CVoiceMailJob> job = ReadPendingNotice(text.value_or(""), userHandle, problem);
    if (!job) {
      SetAside(path, problem);
      continue;
    }
    job->noticeRecord = qav::U16(path.string());
    if (job->dueSince <= 0) job->dueSince = RecordChangeTime(path);
    jobs.push_back(std::move(*job));
  }
  std::sort(jobs.begin(), jobs.end(), [](const CVoiceMailJob& a, const CVoiceMailJob& b) { return a.timeOfCall < b.timeOfCall; });
  return jobs;
}
