/*
 * Builds, writes and reads a simple XML tree held in CXmlDocument's root CXmlElement. AddElement
 * and its numeric variants add elements whose values have characters XML cannot hold replaced, and
 * are then escaped. GetXml and SaveFile serialize the tree through WriteElement behind a
 * declaration; SaveFile writes UTF-16LE after a byte-order mark. LoadFile reads UTF-16LE with a
 * mark, or else UTF-8, removes line breaks and tabs, and hands the text to Parse. Parse rebuilds
 * the tree from the tags and keeps element text as it appears, entities included.
 */
#include "foundation/xml_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/fd/fd_write.h"
#include "platform/fd/regular_file.h"
#include "platform/text.h"

namespace {

// 16 MiB, passed to ReadRegularFile as the most bytes LoadFile accepts.
constexpr size_t kMaxFileBytes = 16u << 20;

std::u16string Escape(std::u16string_view value) {
  // '&' is replaced first, so the '&' of a later &lt; or &gt; is not escaped again; "a<b&c"
  // becomes "a&lt;b&amp;c". Attributes never pass through here.
  std::u16string text = qav::ReplaceAll(XmlCharactersOnly(value), u"&", u"&amp;");
  text = qav::ReplaceAll(text, u"<", u"&lt;");
  return qav::ReplaceAll(text, u">", u"&gt;");
}

void WriteElement(const CXmlElement& root, std::u16string& out) {
  // Iterative, one frame per open element: (element, depth, next child to write).
  struct Frame {
    const CXmlElement* element;
    size_t depth;
    size_t nextChild;
  };
  // The root's open tag is written before the loop, so every frame on the stack already has its
  // open tag in out.
  std::vector<Frame> stack{{&root, 0, 0}};
  auto openTag = [&out](const CXmlElement& e, size_t depth) {
    out.append(2 * depth, u' ');
    out += u"<";
    out += e.GetName();
    if (!e.GetAttributes().empty()) {
      out += u" ";
      out += e.GetAttributes();
    }
    out += u">";
    // An element without a value puts its children on the following lines, while an element with a
    // value keeps the value and its end tag on one line.
    out += e.GetValue().empty() ? std::u16string(u"\r\n") : e.GetValue();
  };
  openTag(root, 0);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.nextChild < frame.element->GetChildCount()) {
      const CXmlElement* child = frame.element->GetChild(frame.nextChild++);
      const size_t depth = frame.depth + 1;
      openTag(*child, depth);
      // The frame reference above is not used after this push, which may move the vector's
      // elements.
      stack.push_back({child, depth, 0});
      continue;
    }
    // For example, root a with child b of value 1 gives "<a>\r\n  <b>1</b>\r\n</a>\r\n", because
    // only a value-less element's end tag is indented.
    if (frame.element->GetValue().empty()) out.append(2 * frame.depth, u' ');
    out += u"</";
    out += frame.element->GetName();
    out += u">\r\n";
    stack.pop_back();
  }
}

}  // namespace

std::u16string XmlCharactersOnly(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    // A high surrogate followed by a low one is a valid pair, so both units are copied and the
    // index skips past the low one.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      out += c;
      out += text[++i];
    } else if (high || low || c == 0xFFFE || c == 0xFFFF || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')) {
      out += u'\uFFFD';
    } else {
      out += c;
    }
  }
  return out;
}

CXmlElement* CXmlDocument::AddElement(CXmlElement* parent, std::u16string_view name, std::u16string_view value,
                                      std::u16string_view attributes) {
  std::u16string trimmedName = qav::Trim(name);
  std::u16string escaped = Escape(value);
  // A null parent sets the root's own name, value and attributes, replacing any it had and keeping
  // its children.
  if (parent == nullptr) {
    m_root.m_name = std::move(trimmedName);
    m_root.m_value = std::move(escaped);
    m_root.m_attributes = attributes;
    return &m_root;
  }
  return parent->AddChild(std::move(trimmedName), std::move(escaped), std::u16string(attributes));
}

CXmlElement* CXmlDocument::AddElementLong(CXmlElement* parent, std::u16string_view name, int32_t value,
                                          std::u16string_view attributes) {
  return AddElement(parent, name, qav::Format(u"%ld", value), attributes);
}

CXmlElement* CXmlDocument::AddElementULong(CXmlElement* parent, std::u16string_view name, uint32_t value,
                                           std::u16string_view attributes) {
  return AddElement(parent, name, qav::Format(u"%lu", value), attributes);
}

CXmlElement* CXmlDocument::AddElementInt64(CXmlElement* parent, std::u16string_view name, int64_t value,
                                           std::u16string_view attributes) {
  return AddElement(parent, name, qav::Format(u"%I64d", value), attributes);
}

CXmlElement* CXmlDocument::AddElementUInt64(CXmlElement* parent, std::u16string_view name, uint64_t value,
                                            std::u16string_view attributes) {
  return AddElement(parent, name, qav::Format(u"%I64u", value), attributes);
}

// After the children are cleared, the root's own fields are emptied too, which leaves an unnamed
// root that Parse treats as not yet started.
void CXmlDocument::Clear() {
  m_root.Clear();
  m_root.m_name.clear();
  m_root.m_value.clear();
  m_root.m_attributes.clear();
}

std::u16string CXmlDocument::GetXml() const { return TextDeclaredAs(u"UTF-8"); }

std::u16string CXmlDocument::TextDeclaredAs(std::u16string_view encoding) const {
  std::u16string out = u"<?xml version=\"1.0\" encoding=\"";
  out += encoding;
  out += u"\"?>\r\n";
  WriteElement(m_root, out);
  return out;
}

int CXmlDocument::SaveFile(std::u16string_view path) const {
  // The file is UTF-16LE, so its declaration says so: a strict reader refuses a UTF-16 file that
  // calls itself UTF-8. The text sent elsewhere (GetXml) keeps its UTF-8 declaration.
  const std::string bytes = "\xFF\xFE" + qav::TextToUtf16LeBytes(TextDeclaredAs(u"UTF-16"));
  const std::string file = qav::Utf16ToUtf8(path);
  // The 0666 mode is still narrowed by the process umask.
  const int fd = qav::OpenRegularFile(file, O_WRONLY | O_CREAT | O_TRUNC, nullptr, 0666);
  if (fd < 0) return 0;
  const bool written = qav::WriteAllToFd(fd, bytes);
  // close is checked as well, because a write error may only show when the file is closed.
  const bool closed = close(fd) == 0;
  return written && closed ? 1 : 0;
}

int CXmlDocument::LoadFile(std::u16string_view path) {
  const std::optional<std::string> read = qav::ReadRegularFile(qav::Utf16ToUtf8(path), kMaxFileBytes);
  // An unreadable file, or one under two bytes, returns 0 and leaves the current tree untouched.
  if (!read || read->size() < 2) return 0;
  const std::string& bytes = *read;
  std::u16string text;
  if (static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    text = qav::Utf16LeBytesToText(bytes.data() + 2, bytes.size() - 2);
  } else {
    text = qav::Utf8ToUtf16(bytes);
  }
  std::u16string cleaned;
  cleaned.reserve(text.size());
  // Removing breaks and tabs drops the \r\n that WriteElement adds, and its indentation spaces are
  // trimmed later in Parse. A tab inside a tag or a value is removed as well, not turned into a
  // blank.
  for (char16_t c : text) {
    if (c != u'\n' && c != u'\r' && c != u'\t') cleaned.push_back(c);
  }
  return Parse(cleaned);
}

int CXmlDocument::Parse(std::u16string_view text) {
  Clear();
  m_text = text;
  CXmlElement* current = &m_root;
  size_t depth = 0;  // elements open below the root
  std::u16string collected;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'<') {
      collected.push_back(text[i++]);
      continue;
    }
    // Text before a tag belongs to the current element. Only text that is there counts, so the
    // empty gap after a child's end tag does not wipe out text written before the child.
    const std::u16string value = qav::Trim(collected);
    if (!value.empty()) current->m_value += value;
    collected.clear();

    const size_t close = text.find(u'>', i + 1);
    if (close == std::u16string_view::npos) break;  // an unfinished tag at the end is dropped
    std::u16string_view tag = text.substr(i + 1, close - i - 1);
    i = close + 1;
    // Comments, declarations such as <?xml ...?>, other <! tags and an empty <> are skipped.
    if (tag.empty() || tag[0] == u'!' || tag[0] == u'?') continue;

    const bool endTag = tag[0] == u'/';
    // A tag like <b/> opens b and then, falling through below, closes it again at once.
    const bool emptyTag = !endTag && tag.back() == u'/';
    if (endTag) tag.remove_prefix(1);
    if (emptyTag) tag.remove_suffix(1);

    if (!endTag) {
      const size_t space = tag.find_first_of(u" \t\r\n");
      std::u16string name(tag.substr(0, space));
      std::u16string attributes = space == std::u16string_view::npos ? std::u16string() : qav::Trim(tag.substr(space + 1));
      // The first start tag names the root itself; every later one, including a second top-level
      // tag, becomes a child of the current element.
      if (m_root.m_name.empty() && current == &m_root) {
        m_root.m_name = std::move(name);
        m_root.m_attributes = std::move(attributes);
      } else {
        // Nesting more than kMaxDepth levels below the root empties the document and returns 0.
        if (depth + 1 > kMaxDepth) {
          Clear();
          return 0;
        }
        current = current->AddChild(std::move(name), {}, std::move(attributes));
        ++depth;
      }
      if (!emptyTag) continue;
    }
    // An end tag moves up one level; at the root it changes nothing, so surplus end tags are
    // ignored.
    if (current->m_parent != nullptr) {
      current = current->m_parent;
      --depth;
    }
  }
  return 1;
}
