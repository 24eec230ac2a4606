// The program's one UTF-8 decoder and encoder.
//
// Header-only, so that the registry store, which the webcam control library compiles in on its
// own, uses it without the rest of the platform layer. Every reader of UTF-8 goes through
// Utf8SequenceAt: the text module's conversions, the settings files' encodings (which decide line
// by line whether bytes are UTF-8) and the registry store's file.
//
// Valid UTF-8 has no overlong form, no surrogate and nothing past U+10FFFF. Conversion never fails:
// each bad sequence (a lead byte and the continuation bytes after it) becomes one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qav {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The sequence that starts at `at` (which must be inside `bytes`).
struct Utf8Sequence {
  char32_t code = kReplacementCharacter;  // its code point when valid
  size_t length = 1;                      // its bytes; when not valid, those one U+FFFD replaces
  bool valid = false;
};

inline Utf8Sequence Utf8SequenceAt(std::string_view bytes, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  size_t extra;
  char32_t code;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, code = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  size_t taken = 0;
  while (taken < extra && at + 1 + taken < bytes.size() && (byte(at + 1 + taken) & 0xC0) == 0x80) {
    code = (code << 6) | (byte(at + 1 + taken) & 0x3F);
    ++taken;
  }
  if (taken < extra || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return {kReplacementCharacter, 1 + taken, false};
  }
  return {code, 1 + extra, true};
}

inline bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Sequence s = Utf8SequenceAt(bytes, i);
    if (!s.valid) return false;
    i += s.length;
  }
  return true;
}

// Appends the code point as UTF-8; a lone surrogate is written as U+FFFD.
inline void AppendUtf8(std::string& out, char32_t code) {
  if (code >= 0xD800 && code <= 0xDFFF) code = kReplacementCharacter;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Appends the code point as one UTF-16 unit or a surrogate pair.
inline void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

inline std::u16string Utf8ToUtf16(std::string_view utf8) {
  // Every byte gives at most one unit (a four-byte sequence gives two, a bad sequence one
  // replacement), so room is made once: the call client's lines are decoded here, one by one, at
  // thousands a second.
  std::u16string out(utf8.size(), u'\0');
  char16_t* const begin = out.data();
  char16_t* o = begin;
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      *o++ = byte;
      ++i;
      continue;
    }
    const Utf8Sequence s = Utf8SequenceAt(utf8, i);
    if (s.code < 0x10000) {
      *o++ = static_cast<char16_t>(s.code);
    } else {
      *o++ = static_cast<char16_t>(0xD800 + ((s.code - 0x10000) >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + ((s.code - 0x10000) & 0x3FF));
    }
    i += s.length;
  }
  out.resize(static_cast<size_t>(o - begin));
  return out;
}

inline std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace qav
