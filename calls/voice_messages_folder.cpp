/*
 * Computes a user's voice messages folder from the configured messages root without creating it.
 * It also checks whether a given absolute path has that shape under any root, taking both the
 * escaped and the plain handle as the last level.
 */
#include "calls/voice_messages_folder.h"

#include <vector>

#include "foundation/handle_file_names.h"
#include "foundation/settings_folders.h"
#include "platform/folders.h"
#include "platform/text.h"

std::u16string VoiceMessagesFolderOf(std::u16string_view userHandle) {
  const std::u16string root = GetMessagesRootFolder();
  if (root.empty() || userHandle.empty()) return u"";
  const std::u16string parent = qav::WithTrailingSlash(root) + std::u16string(kVoiceMessagesFolderName) + u"/";
  const std::u16string name = qav::HandleFolderName(parent, userHandle);
  return name.empty() ? u"" : parent + name + u"/";
}

bool IsVoiceMessagesFolderOf(std::u16string_view folder, std::u16string_view userHandle) {
  if (folder.empty() || folder.front() != u'/' || folder.back() != u'/' || userHandle.empty()) return false;
  // The leading and trailing slashes are cut before splitting, so "/a/b/" gives "a" and "b". A
  // doubled slash shows up as an empty level and is refused.
  const std::vector<std::u16string> levels = qav::Split(folder.substr(1, folder.size() - 2), u'/');
  for (const std::u16string& level : levels) {
    if (level.empty() || level == u"." || level == u"..") return false;
  }
  if (levels.size() < 2 || levels[levels.size() - 2] != kVoiceMessagesFolderName) return false;
  const std::u16string& own = levels.back();
  return own == qav::EscapeHandleForFileName(userHandle) || own == userHandle;
}
