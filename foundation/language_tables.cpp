/*
 * Holds the current and the default string tables and looks strings up by resource id. The id's
 * resource string is the key: it is looked up in the current table, then in the defaults, and
 * otherwise becomes an error text. Tables are never changed once shared; a load builds a new table
 * outside the lock and swaps the pointer in under it. Lookups copy the pointers and search without
 * the lock. LoadLangLib reads folder + title + ".lang", so SetLanguageFolder must come first;
 * LoadDefaultLangLib reads the built-in resource.
 */
#include "foundation/language_tables.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/logger.h"
#include "platform/fd/regular_file.h"
#include "platform/text.h"
#include "platform/resources.h"

namespace {

struct LanguageTables {
  std::mutex mutex;  // guards the members, held only to read or swap them
  // Neither pointer is ever null: every reset puts an empty table in its place.
  std::shared_ptr<const CLangTable> current = std::make_shared<CLangTable>();
  std::shared_ptr<const CLangTable> defaults = std::make_shared<CLangTable>();
  std::u16string currentFileTitle;
  std::u16string folder;
};

LanguageTables& Tables() {
  static LanguageTables tables;
  return tables;
}

// The pointer points into the table, valid only while the caller holds that table's shared_ptr.
const std::u16string* Find(const CLangTable& table, const std::u16string& key) {
  const auto found = table.find(key);
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace

std::u16string GetLangString(int id, bool skipCurrent) {
  // The table key is the resource text for the id, not the number itself.
  const std::u16string key(qav::LoadStringResource(id));
  std::shared_ptr<const CLangTable> current, defaults;
  std::u16string fileTitle;
  {
    LanguageTables& tables = Tables();
    std::lock_guard lock(tables.mutex);
    current = tables.current;
    defaults = tables.defaults;
    // The file title is copied only for the warning below.
    if (!skipCurrent) fileTitle = tables.currentFileTitle;
  }
  if (!skipCurrent) {
    if (const std::u16string* text = Find(*current, key)) return *text;
    QAV_LOG(LOG_WARNING, u"Language String Error #%d with %s, KEY = %s", id, fileTitle, key);
  }
  if (const std::u16string* text = Find(*defaults, key)) return *text;
  QAV_LOG(LOG_SEVERE, u"Language String Error #%d with DEFAULT lang file, KEY = %s", id, key);
  // With id 12 and key "X" the caller gets "string error #12 - X", so a missing string shows up on
  // screen rather than as blank text.
  return qav::Format(u"string error #%d - %s", id, key);
}

int LoadLangLib(std::u16string_view fileTitle) {
  LanguageTables& tables = Tables();
  std::u16string path;
  {
    std::lock_guard lock(tables.mutex);
    // The current table is emptied before the file is read, so after a failed load lookups fall
    // through to the defaults.
    tables.current = std::make_shared<CLangTable>();
    path = tables.folder + std::u16string(fileTitle) + u".lang";
  }
  std::string problem;
  const int fd = qav::OpenRegularFile(qav::U8(path), O_RDONLY, &problem);
  // On success the FILE owns the descriptor and fclose closes it.
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "rb");
  if (file == nullptr) {
    if (fd >= 0) {
      // fdopen failed, so the descriptor is still this function's to close, and errno gives the
      // reason.
      problem = std::strerror(errno);
      close(fd);
    }
    QAV_LOG(LOG_WARNING, u"LoadLangLib [ %s: %s ]", path, problem);
    QAV_LOG(LOG_WARNING, u"LoadLangLib Failed - Bad file handle ( %s )", path);
    return 0;
  }
  auto table = std::make_shared<CLangTable>();
  // The file is parsed into a table nobody else sees; it replaces current only when loading
  // succeeded.
  const int loaded = LoadLangLibFromFile(file, path, *table);
  std::fclose(file);
  if (!loaded) {
    QAV_LOG(LOG_WARNING, u"LoadLangLibFromFile Failed");
    return 0;
  }
  {
    std::lock_guard lock(tables.mutex);
    tables.current = std::move(table);
    tables.currentFileTitle = std::u16string(fileTitle);
  }
  QAV_LOG(LOG_INFO, u"LoadLangLib successfully loaded %s", path);
  return 1;
}

int LoadDefaultLangLib() {
  const auto resource = qav::FindResource(u"LANG", kDefaultLanguageResourceId);
  // A read-only memory stream over the resource; fmemopen does not write in mode "r".
  std::FILE* file = resource && !resource->empty()
                        ? fmemopen(const_cast<uint8_t*>(resource->data()), resource->size(), "rb")
                        : nullptr;
  // An empty or missing resource gives no stream and fails here.
  if (file == nullptr) {
    QAV_LOG(LOG_WARNING, u"MakeMemFileFromResource Failed");
    return 0;
  }
  auto table = std::make_shared<CLangTable>();
  const int loaded = LoadLangLibFromFile(file, u"ZV_EN.lang", *table);
  std::fclose(file);
  if (!loaded) {
    QAV_LOG(LOG_WARNING, u"LoadLangLibFromFile Failed");
    return 0;
  }
  LanguageTables& tables = Tables();
  std::lock_guard lock(tables.mutex);
  // Defaults are replaced only on success; a failed load keeps the previous table.
  tables.defaults = std::move(table);
  return 1;
}

std::u16string GetLangCodeFromFile(std::u16string_view fileTitle) {
  const std::u16string title = fileTitle.empty() ? GetCurrentLangFileTitle() : std::u16string(fileTitle);
  // Drops the first three units, the "ZV_" prefix: "ZV_DE" gives "DE". A title of three units or
  // fewer gives "", and an empty argument uses the current title.
  return title.size() > 3 ? title.substr(3) : std::u16string();
}

std::u16string GetCurrentLangFileTitle() {
  LanguageTables& tables = Tables();
  std::lock_guard lock(tables.mutex);
  return tables.currentFileTitle;
}

void SetLanguageFolder(std::u16string_view folder) {
  LanguageTables& tables = Tables();
  std::lock_guard lock(tables.mutex);
  tables.folder = std::u16string(folder);
  // A separator is added so titles can be appended directly: "/langs" becomes "/langs/". An empty
  // folder stays empty, making the path relative.
  if (!tables.folder.empty() && tables.folder.back() != u'/') tables.folder += u'/';
}

std::u16string GetLanguageFolder() {
  LanguageTables& tables = Tables();
  std::lock_guard lock(tables.mutex);
  return tables.folder;
}

void ClearLanguageTables() {
  LanguageTables& tables = Tables();
  std::lock_guard lock(tables.mutex);
  // The folder is kept, so a later load reads from the same place.
  tables.current = std::make_shared<CLangTable>();
  tables.defaults = std::make_shared<CLangTable>();
  tables.currentFileTitle.clear();
}
