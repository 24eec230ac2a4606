/*
 * Resolves the program's folders from portable mode, the settings store and the current user's
 * handle, and caches the program's drive. GetAppDrive and SetAppDrive share one cached mount point
 * under a mutex. The folder getters read g_RemovableMode and the settings on every call, and
 * create the data and per-user folders when they are missing. Per-user paths build on
 * GetAppDataFolder and GetHandleSubfolder, so a per-user path needs both a current user and a data
 * folder.
 */
#include "foundation/settings_folders.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "foundation/app_folders.h"
#include "foundation/handle_file_names.h"
#include "foundation/logger.h"
#include "foundation/settings.h"
#include "foundation/settings_hooks.h"
#include "platform/folders.h"
#include "platform/mount_point.h"
#include "platform/text.h"

// Read without a lock by every folder getter on any thread.
std::atomic<bool> g_RemovableMode{false};

namespace {

std::mutex g_driveMutex;
// Empty until the first GetAppDrive or SetAppDrive call; once it holds a value, GetAppDrive no
// longer looks up the mount point.
std::optional<std::u16string> g_appDrive;

// Drops every trailing '/', so "/media/usb/" becomes "/media/usb" and the root "/" becomes "".
std::u16string WithoutTrailingSlash(std::u16string path) {
  while (!path.empty() && path.back() == u'/') path.pop_back();
  return path;
}

}  // namespace

std::u16string GetAppDrive() {
  std::lock_guard<std::mutex> lock(g_driveMutex);
  // Without a known mount point the root is assumed, and the trimming turns it into "".
  if (!g_appDrive) g_appDrive = WithoutTrailingSlash(qav::MountPointOf(GetAppFolder()).value_or(u"/"));
  return *g_appDrive;
}

void SetAppDrive(std::u16string_view mountPoint) {
  std::lock_guard<std::mutex> lock(g_driveMutex);
  // Replaces any cached value, including one that was already looked up.
  g_appDrive = WithoutTrailingSlash(std::u16string(mountPoint));
}

std::u16string GetAppDataFolder() {
  if (g_RemovableMode) return GetAppFolder();
  const std::u16string base = GetSpecialFolderPath(CSIDL_APPDATA);
  if (base.empty()) {
    QAV_LOG(LOG_WARNING, u"GetAppDataFolder: no application data folder; settings are neither read nor written");
    return u"";
  }
  const std::u16string folder = qav::WithTrailingSlash(base) + u"QAV/";
  qav::CreateFolderTree(folder);
  return folder;
}

std::u16string GetIniFilePath() {
  const std::u16string folder = GetAppDataFolder();
  return folder.empty() ? u"" : folder + u"QAV.ini";
}

bool IsSafeUserFolderName(std::u16string_view handle) {
  // 255 bytes is the usual limit for one file-system entry's name, and it is the escaped form that
  // is measured, not the handle.
  return !handle.empty() && qav::U8(qav::EscapeHandleForFileName(handle)).size() <= 255;
}

std::u16string GetHandleSubfolder(std::u16string_view parent, std::u16string_view handle) {
  const std::u16string base = qav::WithTrailingSlash(parent);
  const std::u16string name = qav::HandleFolderName(base, handle);
  // An empty parent, or a handle that yields no name, gives "" and nothing is created.
  if (parent.empty() || name.empty()) return u"";
  const std::u16string folder = base + name + u"/";
  if (!qav::CreateFolderTree(folder)) {
    QAV_LOG(LOG_WARNING, u"The folder %s cannot be made (%s)", folder, qav::U16(std::strerror(errno)));
    return u"";
  }
  return folder;
}

std::u16string GetUserDataFolder() {
  const std::u16string handle = GetCurrentUserHandle();
  // Checked before GetAppDataFolder, so without a current user no folder is created.
  if (handle.empty()) return u"";
  if (!IsSafeUserFolderName(handle)) {
    QAV_LOG(LOG_WARNING, u"GetUserDataFolder: the handle [%s] cannot name a folder; no per-user settings",
            handle);
    return u"";
  }
  const std::u16string data = GetAppDataFolder();
  if (data.empty()) return u"";
  return GetHandleSubfolder(data, handle);
}

std::u16string GetUserIniPath() {
  const std::u16string folder = GetUserDataFolder();
  return folder.empty() ? u"" : folder + u"QAV.ini";
}

std::u16string GetMessagesRootFolder() {
  if (g_RemovableMode) return GetAppFolder();
  const std::u16string chosen = g_RcvdMsgsFolderPath.Get();
  // A chosen folder is only given its trailing '/'; unlike the data folder, it is not created
  // here.
  return chosen.empty() ? GetAppDataFolder() : qav::WithTrailingSlash(chosen);
}

std::u16string GetConversationsRootFolder() {
  if (g_RemovableMode) return GetAppFolder();
  const std::u16string chosen = g_RecConvsFolderPath.Get();
  return chosen.empty() ? GetAppDataFolder() : qav::WithTrailingSlash(chosen);
}

std::u16string GetRecordingFileExtension() { return g_AudioFileRecordingFormat != 0 ? u"mp3" : u"wav"; }
