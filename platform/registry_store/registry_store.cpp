/*
 * Implements the store's calls over one text file per root key in the store folder. Each read
 * loads and parses that root's file afresh, finds the key by its path and hands it to a lambda.
 * Each change goes through Mutate. Mutate creates the folder and takes an exclusive flock on the
 * root's ".lock" file. It then loads the tree, applies the lambda, and writes the tree back only
 * when the lambda reports a change, through a temporary file renamed over the old one. Names and
 * paths are checked before any file is opened, and nothing but the folder name outlives a call.
 */
#include "platform/registry_store/registry_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/fd/fd_write.h"
#include "platform/fd/regular_file.h"
#include "platform/registry_store/registry_tree.h"

namespace qav {
namespace {

using Tree = std::unique_ptr<RegistryKeyNode>;

// Uses $HOME when it is set and non-empty, else the password database's home for the real user ID.
// Failing both, it returns "." so the store falls under the current directory instead of the call
// failing.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

// For example, folder "/x", kCurrentUser and ".reg" give "/x/HKEY_CURRENT_USER.reg". For a number
// that is no root, the name part is empty.
std::string RootFile(const std::string& folder, RegistryRoot root, const char* suffix) {
  return folder + "/" + std::string(RegistryRootName(root)) + suffix;
}

// SplitRegistryPath has already dropped empty names, so "A\\\\B" and "" both pass. One name longer
// than 255 units, or holding a control unit (below 0x20 or 0x7F), fails the whole path.
bool ValidKeyPath(std::u16string_view path) {
  for (const auto& name : SplitRegistryPath(path)) {
    if (name.size() > kRegistryMaxKeyName) return false;
    for (char16_t c : name) {
      if (c < 0x20 || c == 0x7F) return false;
    }
  }
  return true;
}

// Control characters other than zero are allowed in value names, and so is the empty name.
bool ValidValueName(std::u16string_view name) {
  return name.size() <= kRegistryMaxValueName && name.find(u'\0') == std::u16string_view::npos;
}

// Owns one descriptor and closes it when it leaves scope, so every early return below releases its
// files. For the lock file, closing also ends the flock. A negative number means there is nothing
// to close. Copying is deleted so that no two owners close the same descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A missing file, or a missing folder on its path, reads as an empty root key, so a fresh store
// has no keys instead of an error. Any other open failure maps the errno left by the failed open:
// EACCES becomes kRegAccessDenied, everything else kRegBadStore.
RegistryStatus LoadTree(const std::string& folder, RegistryRoot root, Tree* tree) {
  Fd fd(OpenRegularFile(RootFile(folder, root, ".reg"), O_RDONLY));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      *tree = std::make_unique<RegistryKeyNode>();
      return kRegOk;
    }
    return errno == EACCES ? kRegAccessDenied : kRegBadStore;
  }
  struct stat st {};
  // The file is checked as regular and within kRegistryMaxFileBytes before a byte is read. An
  // oversized file is refused whole rather than parsed in part.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kRegistryMaxFileBytes) {
    return kRegBadStore;
  }
  // The size is checked again while reading, in case the file grows under the reader.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(fd.get(), chunk, sizeof chunk);
    // An interrupted read is retried. Any other read error fails the whole load, so a partial tree
    // never reaches a caller, and a change never overwrites a file it could not fully read.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kRegBadStore;
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
    if (bytes.size() > kRegistryMaxFileBytes) return kRegBadStore;
  }
  *tree = ParseRegistryFile(bytes);
  return kRegOk;
}

// Walks down from the root one name at a time, with ASCII case-insensitive lookup. An empty path
// yields the root itself, and a missing name at any depth yields null.
RegistryKeyNode* FindKey(RegistryKeyNode& tree, std::u16string_view path) {
  RegistryKeyNode* node = &tree;
  for (const auto& name : SplitRegistryPath(path)) {
    node = node->FindSubKey(name);
    if (!node) return nullptr;
  }
  return node;
}

// Creates each prefix that ends before a slash, then the whole path. For example, "/a/b" tries
// "/a" and then "/a/b". Starting at 1 skips a lone "/". Existing folders are accepted through
// EEXIST. Because EEXIST is also returned for a file of that name, the final stat confirms a
// directory.
bool MakeFolders(const std::string& folder) {
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    const std::string part = folder.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes the file beside the old one and renames it over it, so a crash leaves one or the other.
RegistryStatus SaveTree(const std::string& folder, RegistryRoot root, const RegistryKeyNode& tree) {
  // Serialized first, so that an oversized tree fails before any file is created.
  const std::string bytes = SerializeRegistryFile(tree);
  if (bytes.size() > kRegistryMaxFileBytes) return kRegWriteFailed;
  const std::string target = RootFile(folder, root, ".reg");
  const std::string temp = RootFile(folder, root, ".reg.tmp");
  {
    // O_TRUNC clears a temporary file left by an earlier crash. The fsync puts the new bytes on
    // disk before the name points at them. On any failure the temporary file is removed and the
    // old file stays untouched.
    Fd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) return kRegWriteFailed;
    if (!WriteAllToFd(fd.get(), bytes) || fsync(fd.get()) != 0) {
      unlink(temp.c_str());
      return kRegWriteFailed;
    }
  }
  // The rename swaps the name in one step, so a reader opening the target sees either the whole
  // old file or the whole new one.
  if (rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return kRegWriteFailed;
  }
  // Syncing the folder makes the rename itself durable. If the folder cannot be opened, the save
  // still succeeds, since the new file is already in place.
  Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) fsync(dir.get());
  return kRegOk;
}

// Runs one change under the root's lock. `change` returns its status and sets `changed` when the
// tree must be written back.
template <typename Change>
RegistryStatus Mutate(const std::string& folder, RegistryRoot root, Change change) {
  // The root is checked before the folder is made, so a bad root number creates nothing. The lock
  // is per root, so changes to different roots do not wait for each other. It is held until `lock`
  // goes out of scope at return, covering load, change and save. Two writers therefore run one
  // after the other, and each loads the other's result.
  if (!IsRegistryRoot(root)) return kRegInvalidRoot;
  if (!MakeFolders(folder)) return kRegWriteFailed;
  Fd lock(open(RootFile(folder, root, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) return kRegWriteFailed;
  while (flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return kRegWriteFailed;
  }
  Tree tree;
  // An unreadable file is never overwritten: the change fails instead.
  if (const RegistryStatus status = LoadTree(folder, root, &tree); status != kRegOk) return status;
  bool changed = false;
  const RegistryStatus status = change(*tree, changed);
  // A failed or no-op change writes nothing, so the file's bytes and modification time stay as
  // they were.
  if (status != kRegOk || !changed) return status;
  return SaveTree(folder, root, *tree);
}

// Reads take no lock. They rely on SaveTree's rename to see a whole file. The checks run in order:
// root, path, load, then lookup.
template <typename Read>
RegistryStatus ReadKey(const std::string& folder, RegistryRoot root, std::u16string_view path, Read read) {
  if (!IsRegistryRoot(root)) return kRegInvalidRoot;
  if (!ValidKeyPath(path)) return kRegInvalidParameter;
  Tree tree;
  if (const RegistryStatus status = LoadTree(folder, root, &tree); status != kRegOk) return status;
  RegistryKeyNode* key = FindKey(*tree, path);
  if (!key) return kRegNotFound;
  return read(*key);
}

}  // namespace

// Relies on RegistryRootName returning "" for every number outside the four roots.
bool IsRegistryRoot(RegistryRoot root) { return !RegistryRootName(root).empty(); }

// A value outside the four enumerators matches no case and falls through to "".
std::string_view RegistryRootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::kClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegistryRoot::kCurrentUser: return "HKEY_CURRENT_USER";
    case RegistryRoot::kLocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::kUsers: return "HKEY_USERS";
  }
  return "";
}

RegistryStore::RegistryStore() : folder_(DefaultFolder()) {}
RegistryStore::RegistryStore(std::string folder) : folder_(std::move(folder)) {}

// The order is $QAV_REGISTRY_DIR if non-empty, then an absolute $XDG_CONFIG_HOME plus
// "/qav/registry", then the home folder plus "/.config/qav/registry".
std::string RegistryStore::DefaultFolder() {
  if (const char* dir = std::getenv("QAV_REGISTRY_DIR"); dir && *dir) return dir;
  // The base-directory rules ignore a relative XDG_CONFIG_HOME.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    return std::string(config) + "/qav/registry";
  }
  return HomeFolder() + "/.config/qav/registry";
}

std::string RegistryStore::FilePath(RegistryRoot root) const { return RootFile(folder_, root, ".reg"); }

// The lambda does nothing. The result is kRegOk for a found key, kRegNotFound for a missing one,
// or the load's error.
RegistryStatus RegistryStore::KeyExists(RegistryRoot root, std::u16string_view path) const {
  return ReadKey(folder_, root, path, [](RegistryKeyNode&) { return kRegOk; });
}

// Sets `changed` only when a name is added, so creating an existing key writes nothing. The empty
// path has no names and returns kRegOk without a write.
RegistryStatus RegistryStore::CreateKey(RegistryRoot root, std::u16string_view path) {
  if (!ValidKeyPath(path)) return kRegInvalidParameter;
  return Mutate(folder_, root, [&](RegistryKeyNode& tree, bool& changed) {
    RegistryKeyNode* node = &tree;
    for (const auto& name : SplitRegistryPath(path)) {
      RegistryKeyNode* next = node->FindSubKey(name);
      if (!next) {
        next = node->AddSubKey(name);
        changed = true;
      }
      node = next;
    }
    return kRegOk;
  });
}

// The empty path names the root key, which cannot be deleted. This is answered before Mutate, so
// no folder or lock file is made. The path is split once, outside the lambda. A key that still has
// sub-keys is refused with kRegAccessDenied. A key without sub-keys is removed with all of its
// values.
RegistryStatus RegistryStore::DeleteKey(RegistryRoot root, std::u16string_view path) {
  if (!ValidKeyPath(path)) return kRegInvalidParameter;
  std::vector<std::u16string> names = SplitRegistryPath(path);
  if (names.empty()) return IsRegistryRoot(root) ? kRegAccessDenied : kRegInvalidRoot;
  return Mutate(folder_, root, [&](RegistryKeyNode& tree, bool& changed) {
    RegistryKeyNode* parent = &tree;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
      parent = parent->FindSubKey(names[i]);
      if (!parent) return kRegNotFound;
    }
    RegistryKeyNode* key = parent->FindSubKey(names.back());
    if (!key) return kRegNotFound;
    if (!key->subKeys.empty()) return kRegAccessDenied;
    parent->RemoveSubKey(names.back());
    changed = true;
    return kRegOk;
  });
}

// `info` may be null, in which case only the key's existence is tested. The counts come from the
// parsed node, so values kept only as unread lines are not counted.
RegistryStatus RegistryStore::GetKeyInfo(RegistryRoot root, std::u16string_view path, RegistryKeyInfo* info) const {
  return ReadKey(folder_, root, path, [&](RegistryKeyNode& key) {
    if (info) {
      info->subKeyCount = static_cast<uint32_t>(key.subKeys.size());
      info->valueCount = static_cast<uint32_t>(key.values.size());
    }
    return kRegOk;
  });
}

// `names` is cleared first and must not be null. The order is that of the key's subKeys list,
// which follows the file and later additions.
RegistryStatus RegistryStore::GetSubKeyNames(RegistryRoot root, std::u16string_view path,
                                             std::vector<std::u16string>* names) const {
  return ReadKey(folder_, root, path, [&](RegistryKeyNode& key) {
    names->clear();
    for (const auto& sub : key.subKeys) names->push_back(sub->name);
    return kRegOk;
  });
}

RegistryStatus RegistryStore::GetValueNames(RegistryRoot root, std::u16string_view path,
                                            std::vector<std::u16string>* names) const {
  return ReadKey(folder_, root, path, [&](RegistryKeyNode& key) {
    names->clear();
    for (const auto& entry : key.values) names->push_back(entry.first);
    return kRegOk;
  });
}

// The name is checked before any file is read. The found value is copied out only when `value` is
// non-null.
RegistryStatus RegistryStore::QueryValue(RegistryRoot root, std::u16string_view path, std::u16string_view name,
                                         RegistryValue* value) const {
  if (!ValidValueName(name)) return kRegInvalidParameter;
  return ReadKey(folder_, root, path, [&](RegistryKeyNode& key) {
    const RegistryValue* found = key.FindValue(name);
    if (!found) return kRegNotFound;
    if (value) *value = *found;
    return kRegOk;
  });
}

// Data over kRegistryMaxData is refused before the lock is taken. The key must already exist,
// since no parent is created. Setting a value equal to the stored one writes nothing. A replaced
// value keeps the name spelling it was first written with.
RegistryStatus RegistryStore::SetValue(RegistryRoot root, std::u16string_view path, std::u16string_view name,
                                       const RegistryValue& value) {
  if (!ValidKeyPath(path) || !ValidValueName(name) || value.data.size() > kRegistryMaxData) {
    return kRegInvalidParameter;
  }
  return Mutate(folder_, root, [&](RegistryKeyNode& tree, bool& changed) {
    RegistryKeyNode* key = FindKey(tree, path);
    if (!key) return kRegNotFound;
    const RegistryValue* old = key->FindValue(name);
    if (old && *old == value) return kRegOk;
    key->SetValue(name, value);
    changed = true;
    return kRegOk;
  });
}

// A missing key and a missing value both give kRegNotFound, and neither writes the file.
RegistryStatus RegistryStore::DeleteValue(RegistryRoot root, std::u16string_view path, std::u16string_view name) {
  if (!ValidKeyPath(path) || !ValidValueName(name)) return kRegInvalidParameter;
  return Mutate(folder_, root, [&](RegistryKeyNode& tree, bool& changed) {
    RegistryKeyNode* key = FindKey(tree, path);
    if (!key) return kRegNotFound;
    if (!key->RemoveValue(name)) return kRegNotFound;
    changed = true;
    return kRegOk;
  });
}

}  // namespace qav
