// What the e-mail thread needs to mail one voice message, copied from the model on the GUI thread.
//
// The e-mail thread never touches a CMessage: the user or the collection may delete it at any
// time (docs/model-threading.md). It gets this copy instead, and whatever must happen to the
// message afterwards (deleting it once mailed) goes back to the GUI thread, which finds the
// message again by its identity (VoiceMessageId), which stays the same when the file is renamed
// (marked seen) and is never given to another message while the program runs.
//
// The recording is found on disk the same way: the user may hear the message between the job's
// making and its mail, which renames its file. Every field of the name but the seen marker stays,
// so the file is the one of the two names (new or seen) that exists when the mail is made. The user
// may also move the messages folder meanwhile (the options' advanced page): the job names its
// user, so the file is looked for in the user's messages folder as it is when the mail is made,
// then in the folder where the notice was queued.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calls/message.h"

struct CVoiceMailJob {
  VoiceMessageId id = VoiceMessageId::kNone;
  std::u16string user;      // the handle of the user whose message it is
  std::u16string folder;    // the voice-message folder when the notice was queued, ending in "/"
  std::u16string fileName;  // the file's name on disk when the job was made
  // For a message kept under a temporary name: the names it takes when marked (new, then seen).
  std::vector<std::u16string> laterFileNames;
  int32_t durationSec = 0;
  int64_t timeOfCall = 0;   // seconds since 1970
  std::u16string callerDisplayName;
  std::u16string callerDisplayNameWithHandle;
  bool callerIsContact = false;
  // The notice's record on disk (app/pending_notices.h), "" when it has none; the Message-ID its
  // mail goes with, so that one sent again is known for the same; set once the server took the
  // mail and only the message's deletion is left.
  std::u16string noticeRecord;
  std::string messageId;
  bool mailed = false;
  // When the notice became due, seconds since 1970 (how long a notice is kept counts from here).
  int64_t dueSince = 0;

  std::u16string FilePath() const { return folder + fileName; }
  // The names the recording may have now: the name when the job was made, the names a kept
  // message takes, then the name with the other seen marker.
  std::vector<std::u16string> PossibleFileNames() const;
  // Where the recording may be now: the user's messages folder as it is now (the user may have
  // moved it), then the folder where the notice was queued; each with every possible name.
  std::vector<std::u16string> PossibleFilePaths() const;
};

// The job for a message of the collection; nullopt when it has no call or the call no caller.
// GUI thread.
std::optional<CVoiceMailJob> MakeVoiceMailJob(const CMessage& message);

// The message of the collection the job was made from, or null when it is gone: by its identity, or
// else (a job read back from its record at a later start, or its user's messages loaded again
// since) by its file name among the messages of its user, wherever the folder is now. GUI thread.
CMessage* FindVoiceMailJobMessage(const CVoiceMailJob& job);
