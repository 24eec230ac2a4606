#include "platform/private_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/fd/regular_file.h"
#include "platform/text.h"

namespace qav {
namespace {

// Why the file's bytes cannot be had, or "" when they were read into `bytes`.
std::string ReadFileBounded(int fd, std::string* bytes) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "it is not a file";
  constexpr const char* kTooLarge = "it is larger than 4 MiB";
  if (static_cast<uint64_t>(st.st_size) > kProfileMaxFileBytes) return kTooLarge;
  bytes->clear();
  char chunk[16384];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::strerror(errno);
    if (n == 0) return "";
    bytes->append(chunk, static_cast<size_t>(n));
    if (bytes->size() > kProfileMaxFileBytes) return kTooLarge;
  }
}

// A settings file as found: missing, read (and decoded), read but never to be written, or there
// but not to be read; with why.
struct LoadedProfile {
  enum Status { kMissing, kRead, kReadNotWritten, kUnreadable } status = kMissing;
  std::string problem;
  DecodedProfile decoded;
  mode_t mode = 0600;
};

// Why a file that can be read is never written over, or "": the user froze it (no write bit, which
// holds for root too), or the system will not let this process write it.
std::string WhyNotWritten(const std::string& path, mode_t mode) {
  if ((mode & 0222) == 0) return "it is read-only";
  if (access(path.c_str(), W_OK) != 0 && errno != ENOENT) return std::strerror(errno);
  return "";
}

LoadedProfile LoadProfile(const std::string& path) {
  LoadedProfile loaded;
  std::string openProblem;
  const int fd = OpenRegularFile(path, O_RDONLY, &openProblem);
  if (fd < 0) {
    if (errno != ENOENT) {
      loaded.status = LoadedProfile::kUnreadable;
      loaded.problem = openProblem;
    }
    return loaded;
  }
  struct stat st {};
  std::string bytes;
  loaded.problem = ReadFileBounded(fd, &bytes);
  if (loaded.problem.empty() && fstat(fd, &st) == 0) loaded.mode = st.st_mode & 07777;
  close(fd);
  if (!loaded.problem.empty()) {
    loaded.status = LoadedProfile::kUnreadable;
    return loaded;
  }
  loaded.status = LoadedProfile::kRead;
  loaded.decoded = DecodeProfileBytes(bytes);
  if (!loaded.decoded.tail.empty()) {
    // Its last byte is half a character: whatever a rewrite did with it, a byte would be lost.
    loaded.problem = "it is UTF-16 text cut in the middle of a character";
  } else {
    loaded.problem = WhyNotWritten(path, loaded.mode);
  }
  if (!loaded.problem.empty()) loaded.status = LoadedProfile::kReadNotWritten;
  return loaded;
}

// The file's lines, when it can be read.
std::optional<DecodedProfile> ReadDecoded(std::u16string_view path) {
  LoadedProfile loaded = LoadProfile(U8(path));
  if (loaded.status != LoadedProfile::kRead && loaded.status != LoadedProfile::kReadNotWritten) return std::nullopt;
  return std::move(loaded.decoded);
}

// The encoding with a mark that holds what `encoding` holds.
ProfileEncoding MarkedFormOf(ProfileEncoding encoding) {
  switch (encoding) {
    case ProfileEncoding::kUtf16Le: return ProfileEncoding::kUtf16LeWithMark;
    case ProfileEncoding::kUtf16Be: return ProfileEncoding::kUtf16BeWithMark;
    case ProfileEncoding::kUtf16LeWithMark:
    case ProfileEncoding::kUtf16BeWithMark: return encoding;
    default: return ProfileEncoding::kUtf8WithMark;
  }
}

bool IsEightBit(ProfileEncoding encoding) { return !IsUtf16(encoding); }

// What one line of the file is. The rules work alike on program text and on the raw bytes of an
// 8-bit read.
template <typename Char>
struct ParsedLine {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::basic_string<Char> name;   // section or key name, trimmed
  std::basic_string<Char> value;  // key's value, trimmed, quotes not yet removed
};

// A line ends at a zero (a byte a crash or a disk left): what stands behind it is no text, so a
// save of the value the line reads as leaves it as it is, and no value holds a zero, which no write
// could store.
template <typename Char>
ParsedLine<Char> ParseLine(std::basic_string_view<Char> raw) {
  using View = std::basic_string_view<Char>;
  ParsedLine<Char> p;
  const std::basic_string<Char> line = Trim(raw.substr(0, raw.find(Char(0))));
  if (line.empty() || line[0] == Char(';')) return p;
  if (line[0] == Char('[')) {
    const size_t close = line.find(Char(']'));
    p.kind = ParsedLine<Char>::kSection;
    p.name = Trim(View(line).substr(1, close == View::npos ? View::npos : close - 1));
    return p;
  }
  p.kind = ParsedLine<Char>::kKey;
  const size_t eq = line.find(Char('='));
  p.name = Trim(View(line).substr(0, eq));
  if (eq != View::npos) p.value = Trim(View(line).substr(eq + 1));
  return p;
}

template <typename Char>
std::basic_string<Char> Unquote(const std::basic_string<Char>& value) {
  if (value.size() >= 2 && value.front() == Char('"') && value.back() == Char('"')) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The line of the first key of the name in the first section of the name.
std::optional<size_t> FindKeyLine(const DecodedProfile& profile, std::u16string_view section, std::u16string_view key) {
  bool inSection = false;
  for (size_t i = 0; i < profile.lines.size(); ++i) {
    const ParsedLine<char16_t> line = ParseLine(std::u16string_view(profile.lines[i].text));
    if (line.kind == ParsedLine<char16_t>::kSection) {
      if (inSection) return std::nullopt;
      inSection = EqualsNoCase(line.name, section);
    } else if (line.kind == ParsedLine<char16_t>::kKey && inSection && EqualsNoCase(line.name, key)) {
      return i;
    }
  }
  return std::nullopt;
}

std::u16string ValueOf(std::u16string_view line) { return Unquote(ParseLine(line).value); }

// Cuts to what a buffer of `bufferSize` units holds with its terminating zero.
std::u16string CutToBuffer(std::u16string text, size_t bufferSize) {
  if (bufferSize == 0) return u"";
  size_t keep = bufferSize - 1;
  if (text.size() <= keep) return text;
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  text.resize(keep);
  return text;
}

bool HasLineBreakOrZero(std::u16string_view s) {
  return s.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path leads to through symbolic links (each relative to the folder of the link that
// names it), so that a save replaces that file where it lives and the link stays a link; the path
// itself when it is no link or names nothing yet; nullopt for links that go round in a loop.
std::optional<std::string> FileBehindLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<size_t>(length));
    path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
  }
  return std::nullopt;
}

// Holds an exclusive flock on the file's folder while one writer reads, changes and replaces the
// file. The folder, unlike the file, keeps its inode across the renames, so every writer, in this
// process or another, queues on the same lock and none starves.
int LockFolder(const std::string& path) {
  const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int rc;
  while ((rc = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<std::u16string> FindPrivateProfileValue(std::u16string_view section, std::u16string_view key,
                                                      std::u16string_view filePath) {
  const auto decoded = ReadDecoded(filePath);
  if (!decoded) return std::nullopt;
  const auto line = FindKeyLine(*decoded, Trim(section), Trim(key));
  if (!line) return std::nullopt;
  return ValueOf(decoded->lines[*line].text);
}

ProfileFileProblem FindProfileFileProblem(std::u16string_view filePath) {
  const LoadedProfile loaded = LoadProfile(U8(filePath));
  switch (loaded.status) {
    case LoadedProfile::kUnreadable: return {ProfileFileProblem::Kind::kUnreadable, loaded.problem};
    case LoadedProfile::kReadNotWritten: return {ProfileFileProblem::Kind::kNotWritten, loaded.problem};
    default: return {};
  }
}

std::optional<DecodedProfile> ReadProfileFile(std::u16string_view filePath) { return ReadDecoded(filePath); }

std::u16string GetPrivateProfileString(std::u16string_view section, std::u16string_view key,
                                       std::u16string_view defaultValue, size_t bufferSize,
                                       std::u16string_view filePath) {
  auto value = FindPrivateProfileValue(section, key, filePath);
  if (!value) value = TrimRight(defaultValue);
  return CutToBuffer(std::move(*value), bufferSize);
}

std::string GetPrivateProfileStringBytes(std::u16string_view section, std::u16string_view key,
                                         std::u16string_view defaultValue, size_t bufferSize,
                                         std::u16string_view filePath) {
  // An 8-bit file gives its bytes as they stand, even when they are not text; a UTF-16 file gives
  // the UTF-8 form of its text.
  std::optional<std::string> value;
  if (const auto decoded = ReadDecoded(filePath)) {
    if (const auto line = FindKeyLine(*decoded, Trim(section), Trim(key))) {
      const ProfileLine& found = decoded->lines[*line];
      value = IsEightBit(decoded->encoding) ? Unquote(ParseLine(std::string_view(found.bytes)).value)
                                            : U8(ValueOf(found.text));
    }
  }
  std::string result = value ? *value : U8(TrimRight(defaultValue));
  if (bufferSize == 0) return "";
  if (result.size() > bufferSize - 1) {
    size_t keep = bufferSize - 1;
    while (keep > 0 && (static_cast<unsigned char>(result[keep]) & 0xC0) == 0x80) --keep;  // whole characters
    result.resize(keep);
  }
  return result;
}

uint32_t ParseProfileInteger(std::u16string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  uint32_t base = 10;
  if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    uint32_t digit;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (base == 16 && c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (base == 16 && c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      break;
    }
    value = value * base + digit;  // wraps, as the 32-bit reader always did
  }
  return negative ? 0u - value : value;
}

uint32_t GetPrivateProfileUInt(std::u16string_view section, std::u16string_view key, uint32_t defaultValue,
                               std::u16string_view filePath) {
  const auto value = FindPrivateProfileValue(section, key, filePath);
  if (!value || value->empty()) return defaultValue;
  return ParseProfileInteger(*value);
}

int32_t GetPrivateProfileInt(std::u16string_view section, std::u16string_view key, int32_t defaultValue,
                             std::u16string_view filePath) {
  return static_cast<int32_t>(GetPrivateProfileUInt(section, key, static_cast<uint32_t>(defaultValue), filePath));
}

namespace {

bool WriteRefused(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  const std::u16string sectionName = Trim(section);
  const std::u16string keyName = Trim(key);
  return sectionName.empty() || keyName.empty() || HasLineBreakOrZero(section) || HasLineBreakOrZero(key) ||
         HasLineBreakOrZero(value) || sectionName.find(u']') != std::u16string::npos ||
         keyName.find(u'=') != std::u16string::npos || keyName[0] == u'[' || keyName[0] == u';';
}

// Gives the last line, which has none, the file's line end (as bytes of its own, so that the line's
// bytes stay as they were).
void EndLine(ProfileLine& line, const DecodedProfile& profile) {
  line.end = profile.lineEnd;
  line.endBytes = EncodeProfileText(line.end, profile.encoding).value_or("");
}

void InsertLine(DecodedProfile& profile, size_t at, std::u16string text) {
  if (at > 0 && profile.lines[at - 1].end.empty()) EndLine(profile.lines[at - 1], profile);
  ProfileLine line;
  line.text = std::move(text);
  line.end = profile.lineEnd;
  line.kept = false;
  profile.lines.insert(profile.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

// Puts key=value into the lines: in place, after the last line of its section, or in a new section.
// False when the key's line already reads as that value: it stays as it is, bytes and all.
bool SetKeyInLines(DecodedProfile& profile, const std::u16string& sectionName, const std::u16string& keyName,
                   std::u16string_view value) {
  std::vector<ProfileLine>& lines = profile.lines;
  const std::u16string newLine = keyName + u"=" + std::u16string(value);
  size_t sectionLine = lines.size(), keyLine = lines.size(), lastLine = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine<char16_t> line = ParseLine(std::u16string_view(lines[i].text));
    if (line.kind == ParsedLine<char16_t>::kSection) {
      if (sectionLine != lines.size()) break;
      if (EqualsNoCase(line.name, sectionName)) sectionLine = lastLine = i;
      continue;
    }
    if (sectionLine == lines.size()) continue;
    if (!Trim(lines[i].text).empty()) lastLine = i;
    if (line.kind == ParsedLine<char16_t>::kKey && EqualsNoCase(line.name, keyName)) {
      keyLine = i;
      break;
    }
  }
  if (keyLine != lines.size()) {
    if (ValueOf(lines[keyLine].text) == ValueOf(newLine)) return false;
    lines[keyLine].text = newLine;
    lines[keyLine].kept = false;
  } else if (sectionLine != lines.size()) {
    InsertLine(profile, lastLine + 1, newLine);
  } else {
    if (!lines.empty() && !Trim(lines.back().text).empty()) InsertLine(profile, lines.size(), u"");
    InsertLine(profile, lines.size(), u"[" + sectionName + u"]");
    InsertLine(profile, lines.size(), newLine);
  }
  return true;
}

// Whether the bytes read back as the lines: every line's text and end.
bool ReadsBackAs(std::string_view bytes, const DecodedProfile& profile) {
  const DecodedProfile again = DecodeProfileBytes(bytes);
  if (again.lines.size() != profile.lines.size() || !again.tail.empty()) return false;
  for (size_t i = 0; i < again.lines.size(); ++i) {
    if (again.lines[i].text != profile.lines[i].text || again.lines[i].end != profile.lines[i].end) return false;
  }
  return true;
}

// The bytes of the changed file: in its own encoding, or, when they would not read back as
// written, with a mark (an 8-bit file then becomes UTF-8, each of its lines encoded anew).
std::optional<std::string> EncodeChanged(DecodedProfile& profile, ProfileSaveEncoding& used) {
  used = {profile.encoding, profile.encoding};
  profile.mark = ProfileEncodingMark(profile.encoding);  // one mark, however many a tool had put
  if (auto bytes = EncodeProfile(profile); bytes && ReadsBackAs(*bytes, profile)) return bytes;
  used.to = MarkedFormOf(profile.encoding);
  if (used.from == ProfileEncoding::kWindows1252) {
    for (ProfileLine& line : profile.lines) line.kept = false;
  }
  profile.encoding = used.to;
  profile.mark = ProfileEncodingMark(used.to);
  return EncodeProfile(profile);
}

}  // namespace

bool WritePrivateProfileStrings(std::u16string_view section,
                                const std::vector<std::pair<std::u16string, std::u16string>>& entries,
                                std::u16string_view filePath, ProfileSaveEncoding* encoding) {
  for (const auto& [key, value] : entries) {
    if (WriteRefused(section, key, value)) return false;
  }
  const std::optional<std::string> path = FileBehindLinks(U8(filePath));
  if (!path) return false;
  const int lock = LockFolder(*path);
  if (lock < 0) return false;
  // A file that cannot be read whole, or that the user froze, is never written over.
  LoadedProfile loaded = LoadProfile(*path);
  if (loaded.status == LoadedProfile::kUnreadable || loaded.status == LoadedProfile::kReadNotWritten) {
    close(lock);
    return false;
  }
  DecodedProfile& profile = loaded.decoded;
  ProfileSaveEncoding used{profile.encoding, profile.encoding};
  const std::u16string sectionName = Trim(section);
  bool changed = false;
  for (const auto& [key, value] : entries) changed |= SetKeyInLines(profile, sectionName, Trim(key), value);
  bool ok = true;
  if (changed) {
    const std::optional<std::string> out = EncodeChanged(profile, used);
    ok = out && out->size() <= kProfileMaxFileBytes && ReplaceFileAtomically(*path, loaded.mode, *out);
  }
  close(lock);
  if (ok && encoding) *encoding = used;
  return ok;
}

bool WritePrivateProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                               std::u16string_view filePath) {
  return WritePrivateProfileStrings(section, {{std::u16string(key), std::u16string(value)}}, filePath);
}

}  // namespace qav
