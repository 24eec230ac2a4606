// Where a user's voice messages are, as the readers of a message's path outside the collection
// need it: the e-mail thread looking for a recording after the user moved the folder, and the
// notices' records checked before they are used.
//
// Threading: any thread (the folder setting guards itself).
#pragma once

#include <string>
#include <string_view>

// The name of the level every user's voice messages folder sits in, under the messages root.
inline constexpr std::u16string_view kVoiceMessagesFolderName = u"My Received Voice Messages";

// Where the user's voice messages are now (GetMessagesRootFolder() + "My Received Voice Messages/"
// + the user's folder name + "/"), looked up without making anything; "" without a root, or for a
// handle that cannot name a folder.
std::u16string VoiceMessagesFolderOf(std::u16string_view userHandle);
// Whether `folder` (ending in "/") is a voice messages folder of the user under any root: its last
// two levels are "My Received Voice Messages" and the user's folder name (escaped, or the plain
// handle a folder made before the escaping has), and it climbs nowhere (no "." or ".." level).
bool IsVoiceMessagesFolderOf(std::u16string_view folder, std::u16string_view userHandle);
