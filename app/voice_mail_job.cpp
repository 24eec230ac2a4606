#include "app/voice_mail_job.h"

#include <algorithm>

#include "calls/call.h"
#include "calls/message.h"
#include "calls/message_collection.h"
#include "calls/voice_messages_folder.h"
#include "calls/recording_file_names.h"
#include "skype/link/user.h"

std::optional<CVoiceMailJob> MakeVoiceMailJob(const CMessage& message) {
  const CCall* call = message.GetCall();
  if (call == nullptr || call->GetPartner() == nullptr) return std::nullopt;
  const CUser& caller = *call->GetPartner();
  CVoiceMailJob job;
  job.id = message.GetId();
  job.user = g_MessageCollection.GetUserHandle();
  job.folder = g_MessageCollection.GetMessagesFolder();
  job.fileName = message.GetFileName();
  job.durationSec = message.GetDuration();
  job.timeOfCall = call->GetStartTime();
  job.callerDisplayName = caller.GetDisplayName();
  job.callerDisplayNameWithHandle = caller.GetDisplayNameWithHandle();
  job.callerIsContact = caller.IsBuddy();
  // A message kept under a temporary name takes its own name once heard; the temporary one is
  // never given to another recording, so the mail finds this message or nothing.
  if (ParseVoiceMessageTemporaryName(job.fileName)) {
    for (const bool seen : {false, true}) {
      job.laterFileNames.push_back(BuildVoiceMessageFileName(caller.GetHandle(), job.timeOfCall, job.durationSec, seen,
                                                             message.GetExtension()));
    }
  }
  return job;
}

CMessage* FindVoiceMailJobMessage(const CVoiceMailJob& job) {
  if (CMessage* message = g_MessageCollection.Find(job.id)) return message;
  // Not by its identity: made at an earlier start, or its user's messages were loaded again since
  // (the user signed out and in). The collection lists the current user's folder, wherever it is.
  if (job.user != g_MessageCollection.GetUserHandle()) return nullptr;
  const std::vector<std::u16string> names = job.PossibleFileNames();
  for (CMessage* message : g_MessageCollection.GetMessages()) {
    if (std::find(names.begin(), names.end(), message->GetFileName()) != names.end()) return message;
  }
  return nullptr;
}

std::vector<std::u16string> CVoiceMailJob::PossibleFileNames() const {
  std::vector<std::u16string> names{fileName};
  for (const std::u16string& later : laterFileNames) {
    if (!later.empty()) names.push_back(later);
  }
  // Marking the message new or seen renames it to the name with the other marker, every other
  // field kept.
  const std::optional<VoiceMessageFileName> name = ParseVoiceMessageFileName(fileName);
  if (!name) return names;
  const std::u16string other =
      BuildVoiceMessageFileName(name->caller, name->startTime, name->duration, !name->seen, name->extension);
  if (!other.empty()) names.push_back(other);
  return names;
}

std::vector<std::u16string> CVoiceMailJob::PossibleFilePaths() const {
  std::vector<std::u16string> folders;
  if (const std::u16string now = VoiceMessagesFolderOf(user); !now.empty()) folders.push_back(now);
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  std::vector<std::u16string> paths;
  for (const std::u16string& where : folders) {
    for (const std::u16string& name : PossibleFileNames()) paths.push_back(where + name);
  }
  return paths;
}
