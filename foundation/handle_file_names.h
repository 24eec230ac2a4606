// Names made from call-client handles, valid on every file system a user records to.
//
// Handles come from outside ("live:bob", a phone number, anything a later client allows) and name
// the per-user folders and the voice-message files. FAT, exFAT and NTFS refuse some characters
// that Linux file systems take (": * ? \" < > | \\" and the controls), drop a name's trailing dots
// and blanks, and Windows keeps device names ("con", "lpt1", ...) for itself. A handle is
// therefore written with those characters as "%" and two upper-case hex digits, "%" itself
// included, so every handle gets a name of its own that reads back to exactly that handle:
//   "live:bob"  -> "live%3Abob"      "a%b" -> "a%25b"      "john.doe" -> "john.doe"
// "%" is taken on every one of those file systems, and a handle of letters, digits and the usual
// punctuation keeps its plain name, so the names stored before this rule read as they always did.
// A reader turns every "%" with two hex digits back into its character and keeps anything else as
// it stands.
#pragma once

#include <string>
#include <string_view>

namespace qav {

// The handle as a name (or part of one), escaped as above; "" for an empty handle.
std::u16string EscapeHandleForFileName(std::u16string_view handle);
// The handle a name (or part of one) stands for.
std::u16string UnescapeHandleFromFileName(std::u16string_view name);

// The name of the handle's own folder inside `parent` (ending in "/"): the escaped handle, or the
// handle as it stands when a folder of that plain name is already there (made before the rule, on
// a file system that took it), so what was stored there keeps loading. "" when the handle can name
// no folder (empty, or a name over 255 bytes).
std::u16string HandleFolderName(std::u16string_view parent, std::u16string_view handle);

}  // namespace qav
