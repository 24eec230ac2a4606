// The records of pending notices (app/pending_notices.h), files in the user's data folder that
// anything may have written: whatever is read, what is used names a plain file in a voice messages
// folder of the user, and a record written from it reads back to itself.
#include <cstddef>
#include <cstdint>

#include "app/pending_notices.h"
#include "fuzz/fuzz_support.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = qav::fuzz::Bytes(data, size);
  const std::u16string user = (qav::fuzz::TakeByte(input) & 1) ? u"live:me" : u"me";
  std::u16string problem;
  const std::optional<CVoiceMailJob> job = ReadPendingNotice(input, user, problem);
  if (!job) {
    if (problem.empty()) __builtin_trap();  // set aside without a reason in the log
    return 0;
  }
  if (job->fileName.find(u'/') != std::u16string::npos || job->folder.find(u"/../") != std::u16string::npos ||
      job->durationSec < 0 || job->timeOfCall <= 0 || job->user != user) {
    __builtin_trap();
  }
  const std::string text = PendingNoticeText(*job);
  const std::optional<CVoiceMailJob> again = ReadPendingNotice(text, user, problem);
  if (!again || PendingNoticeText(*again) != text) __builtin_trap();
  return 0;
}
