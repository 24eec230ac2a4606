// The notices of voice messages that are due and not yet taken by the mail server, kept on disk so
// that a notice the program's end cut short is sent at the next start, once.
//
// A record is written (one small file for each notice, in the user's data folder under
// "Notices/") when the notice becomes due, before the e-mail thread gets it, and removed when the
// notice is done with: the server took the mail, it failed for a reason of its own (a refusal, a
// bad address), which another try would not mend, or it was given up (app/voice_notices.h). A
// mail that failed for a reason that may pass keeps its record, and so does what the program's end
// cuts: a mail stopped on the way, a notice still queued, a notice for a message whose recording
// the end cut short. When the server took a mail whose message is to be deleted afterwards, the record
// says so until the deletion is done, so the next start deletes the message and mails nothing.
// A mail stopped after the server had taken all of it but before its reply goes again, with the
// same Message-ID, so a mail program can tell the two for one.
//
// Written so that the program's end (a kill, a crash) leaves a whole record or none; not flushed
// to the disk, since the GUI thread writes them and must not wait on it.
//
// A record is read back only for what the program writes into it: one voice message of the user,
// by its file name, in a voice messages folder of that user (where it was when the notice was
// queued); its length and time agree with that name. Anything else (another folder, a name that is
// no voice message's, numbers that are not the message's, a torn record) is set aside with a log
// line, renamed "<record>.set-aside": nothing it names is mailed or deleted.
//
// Threading: any thread; each record is one file, written or removed by whoever holds its job.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/voice_mail_job.h"

// The folder of the user's records: the data folder + the user's folder (named as every per-user
// folder is) + "/Notices/"; "" without a data folder or for a handle that cannot name a folder.
std::u16string PendingNoticeFolder(std::u16string_view userHandle);

// Writes the job's record (naming it in job.noticeRecord, and giving the job a Message-ID when it
// has none); false when it cannot be written (the notice then goes all the same, unrecorded).
bool SavePendingNotice(CVoiceMailJob& job, std::u16string_view userHandle);
// Rewrites the record as mailed: only the message's deletion is left.
bool MarkPendingNoticeMailed(CVoiceMailJob& job);
// Removes the record; nothing for a job without one.
void RemovePendingNotice(const CVoiceMailJob& job);
// Every usable record of the user, oldest first, each naming the user; the others are set aside.
std::vector<CVoiceMailJob> LoadPendingNotices(std::u16string_view userHandle);
// The message of the job's record was recovered under `fileName` (its recording was left
// unfinished): the job names it so, and its record moves to that name; false when the new record
// cannot be written (the job names it all the same, and the old record stays until it is done).
bool MovePendingNotice(CVoiceMailJob& job, std::u16string_view fileName);
// A record's text, and the job of the user's record read back from a text: nullopt, with the reason
// in `problem`, for anything the reader does not use (above).
std::string PendingNoticeText(const CVoiceMailJob& job);
std::optional<CVoiceMailJob> ReadPendingNotice(std::string_view text, std::u16string_view userHandle,
                                              std::u16string& problem);
