#include "calls/leftover_voice_message.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "calls/leftover_recording.h"
#include "calls/recording_caller_note.h"
#include "calls/recording_file_names.h"
#include "calls/recording_files.h"
#include "foundation/logger.h"
#include "platform/text.h"

namespace {

// A kept message whose note names this file: its own name when the folder takes it, else it stays
// under its temporary name. False when there is no such note.
bool RecoverKeptMessage(const std::u16string& folder, const std::u16string& temporary, const std::u16string& extension,
                        const std::u16string& notePath, RecoveredVoiceMessages& recovered) {
  const std::u16string keptNotePath = KeptMessageNotePath(notePath, temporary);
  const std::optional<RecordingCallerNote> note = ReadRecordingCallerNote(keptNotePath);
  const std::u16string path = folder + temporary;
  if (!note || !note->kept || note->recordingPath != path) return false;
  const RecordingCallerNote::Kept& kept = *note->kept;
  const std::u16string name =
      BuildVoiceMessageFileName(note->handle, kept.startTime, kept.duration, kept.seen, extension);
  recovered.callers.push_back({note->handle, note->name});
  if (!name.empty() && qav::MoveRecordingFile(path, folder + name)) {
    QAV_LOG(LOG_INFO, u"RecoverLeftoverVoiceMessages [the kept voice message %s takes its name %s]", temporary, name);
    RemoveRecordingCallerNote(keptNotePath);
    return true;
  }
  QAV_LOG(LOG_WARNING, u"RecoverLeftoverVoiceMessages [the kept voice message %s cannot take its name %s (%s)]",
          temporary, name, qav::U16(std::strerror(errno)));
  recovered.kept.push_back({temporary, note->handle, kept.startTime, kept.duration, kept.seen, extension});
  return true;
}

}  // namespace

RecoveredVoiceMessages RecoverLeftoverVoiceMessages(const std::u16string& folder, const std::u16string& notePath) {
  RecoveredVoiceMessages recovered;
  std::vector<RecoveredVoiceMessageCaller>& callers = recovered.callers;
  const std::optional<RecordingCallerNote> note = ReadRecordingCallerNote(notePath);
  for (const std::u16string& temporary : qav::ListRecordingFiles(folder)) {
    // "lastvoicemsg.<ext>", or "lastvoicemsg.<n>.<ext>" kept by a message that could not take its
    // final name.
    const std::optional<std::u16string> temporaryExtension = ParseVoiceMessageTemporaryName(temporary);
    if (!temporaryExtension) continue;
    const std::u16string& extension = *temporaryExtension;
    const std::u16string path = folder + temporary;
    struct stat st {};
    if (::stat(qav::U8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const LeftoverRecording leftover = RepairLeftoverRecording(path, extension);
    // Nothing else ever has this name: a file the repair cannot use holds nothing to keep.
    if (leftover.kind != LeftoverRecording::Kind::kAudio) {
      QAV_LOG(LOG_WARNING, u"RecoverLeftoverVoiceMessages [%s holds no audio: removed]", path);
      qav::DeleteRecordingFile(path);
      continue;
    }
    if (RecoverKeptMessage(folder, temporary, extension, notePath, recovered)) continue;
    const bool noted = note && note->recordingPath == path;
    const std::u16string_view caller = noted ? std::u16string_view(note->handle) : kUnknownCallerHandle;
    const int seconds = leftover.seconds;
    std::u16string name;
    bool kept = false;
    // Two leftovers of one caller and length changed in the same second would take one name: each
    // later one is dated a second earlier until its name is free, so none stays hidden.
    for (int64_t earlier = 0; !kept; ++earlier) {
      name = BuildVoiceMessageFileName(caller, static_cast<int64_t>(st.st_mtime) - seconds - earlier, seconds, false,
                                       extension);
      if (name.empty()) break;
      kept = qav::MoveRecordingFile(path, folder + name);
      if (!kept && errno != EEXIST) break;
    }
    if (!kept) {
      QAV_LOG(LOG_WARNING, u"RecoverLeftoverVoiceMessages [ERROR keeping %s as %s]", path, name);
      continue;
    }
    QAV_LOG(LOG_WARNING, u"RecoverLeftoverVoiceMessages [an unfinished voice message of %d sec is kept as %s]",
            seconds, name);
    recovered.unfinished.push_back({temporary, name});
    // The handle as the file name carries it, which is the one the list's contact gets.
    const std::optional<VoiceMessageFileName> parsed = ParseVoiceMessageFileName(name);
    if (noted && parsed) callers.push_back({parsed->caller, note->name});
  }
  // No recording runs while a user's messages load: whatever note is left belongs to nothing now.
  RemoveRecordingCallerNote(notePath);
  return recovered;
}
