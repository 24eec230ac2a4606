// A voice message whose recording never finished, because the program was killed or the machine
// went down while a caller spoke: its file is still "lastvoicemsg.<wav|mp3>", which the next
// answered call would record over. A message whose folder refused its final name keeps such a
// name too ("lastvoicemsg.<n>.<wav|mp3>" when the plain one was taken) and is recovered the same
// way. At start-up, before any call can, the file is repaired (a
// .wav's header sizes set from its real length) and given the name of a new voice message, dated
// by its last change less its length, so the lists show it. Its caller is the one the recording's
// note names (calls/recording_caller_note.h); without a usable note for that file, an unknown
// caller ("unknown"). A leftover that holds no audio at all is removed, and so is the note.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The caller handle a recovered voice message is named with when nobody knows its caller.
inline constexpr std::u16string_view kUnknownCallerHandle = u"unknown";

// A recovered message's caller as its file name has it, and the name the note kept ("" for none).
struct RecoveredVoiceMessageCaller {
  std::u16string handle;
  std::u16string name;
};

// A message kept under its temporary name (its final name refused) whose folder still refuses its
// own name: it is listed under the temporary name with what its note kept.
struct KeptVoiceMessage {
  std::u16string fileName;  // the temporary name
  std::u16string caller;
  int64_t startTime = 0;
  int32_t duration = 0;
  bool seen = false;
  std::u16string extension;
};

// A recording a killed process left unfinished, now kept under the name of a new voice message.
// Its notice was never due (the call machine did not see its end): the notices take it from here.
struct UnfinishedVoiceMessage {
  std::u16string temporaryName;  // the name the recording had
  std::u16string fileName;       // the name it is listed under now
};

struct RecoveredVoiceMessages {
  // The callers of the messages recovered under a note.
  std::vector<RecoveredVoiceMessageCaller> callers;
  std::vector<KeptVoiceMessage> kept;
  std::vector<UnfinishedVoiceMessage> unfinished;
};

// Recovers the leftover recordings in the voice messages folder `folder` (ending in "/"), with
// the caller's note at `notePath` ("" for none) and the kept messages' notes beside it
// (KeptMessageNotePath). A kept message takes the name its note gives (caller, start, length,
// mark), or stays under its temporary name while the folder refuses that; a crash's leftover is
// dated by its last change less its length, a second earlier for each name already taken, so
// none stays hidden.
RecoveredVoiceMessages RecoverLeftoverVoiceMessages(const std::u16string& folder, const std::u16string& notePath);
