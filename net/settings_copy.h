// The copy of a settings file that goes into a problem report: everything the user set, except
// the stored mail password. Reports leave the machine, so every line of the key "EMailLoginPass"
// (in any section) reads "EMailLoginPass=" in the copy, or ";EMailLoginPass=" where it was
// commented out (an old password kept behind a ";" is a password too); the user's own file is
// never touched. The file is read as the settings store reads it, in any of its encodings, and the
// copy is the file's own bytes but for those lines, so the maker sees the file as it is.
#pragma once

#include <string_view>

// Writes the copy of `source` to `target`, replacing it. 1 on success; 0 when the source cannot be
// read (larger than a settings file can be, say), when a line other than a password line names the
// key, in its text or in its bytes read in any encoding (the password might be there where the
// reader does not see it: UTF-16 pasted into an 8-bit file), or when the copy cannot be written.
int CopySettingsWithoutPassword(std::u16string_view source, std::u16string_view target);
