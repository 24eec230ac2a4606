#include "platform/profile_encoding.h"

#include <array>
#include <cstdint>

#include "platform/text.h"

namespace qav {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// Windows-1252 from 0x80 to 0x9F; the bytes it leaves unassigned stand for themselves.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t FromWindows1252(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
}

std::optional<char> ToWindows1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < kWindows1252High.size(); ++i) {
    if (kWindows1252High[i] == c) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

// The length of the valid UTF-8 sequence at `i` (no overlong forms, no surrogates, nothing past
// U+10FFFF), or 0 when there is none; its code point in `code`.
size_t Utf8SequenceAt(std::string_view bytes, size_t i, char32_t* code) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char b0 = at(i);
  if (b0 < 0x80) {
    *code = b0;
    return 1;
  }
  size_t length;
  char32_t value;
  char32_t least;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F, least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F, least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (at(i + k) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

void AppendCodePoint(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

// UTF-8 where the bytes are valid UTF-8, each other byte as its Windows-1252 character; `valid`
// tells whether there was no other byte.
std::u16string DecodeUtf8OrWindows1252(std::string_view bytes, bool* valid) {
  std::u16string out;
  out.reserve(bytes.size());
  *valid = true;
  for (size_t i = 0; i < bytes.size();) {
    char32_t code;
    if (const size_t length = Utf8SequenceAt(bytes, i, &code)) {
      AppendCodePoint(out, code);
      i += length;
    } else {
      *valid = false;
      out.push_back(FromWindows1252(static_cast<unsigned char>(bytes[i++])));
    }
  }
  return out;
}

std::u16string DecodeWindows1252(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char b : bytes) out.push_back(FromWindows1252(static_cast<unsigned char>(b)));
  return out;
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
  }
  return out;
}

// UTF-16 without a mark: text with zero bytes is no 8-bit text. ASCII, which every section and
// key name is, has its zero byte second in little-endian order and first in big-endian order.
std::optional<ProfileEncoding> UnmarkedUtf16(std::string_view bytes) {
  size_t zerosAtEven = 0, zerosAtOdd = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\0') ++(i % 2 ? zerosAtOdd : zerosAtEven);
  }
  if (zerosAtEven + zerosAtOdd == 0) return std::nullopt;
  return zerosAtOdd >= zerosAtEven ? ProfileEncoding::kUtf16Le : ProfileEncoding::kUtf16Be;
}

std::u16string FirstLineEnd(std::u16string_view text) {
  const size_t at = text.find_first_of(u"\r\n");
  if (at == std::u16string_view::npos || text[at] == u'\n') return u"\n";
  return at + 1 < text.size() && text[at + 1] == u'\n' ? u"\r\n" : u"\r";
}

bool IsUtf16(ProfileEncoding e) {
  return e == ProfileEncoding::kUtf16Le || e == ProfileEncoding::kUtf16LeWithMark ||
         e == ProfileEncoding::kUtf16Be || e == ProfileEncoding::kUtf16BeWithMark;
}

}  // namespace

DecodedProfile DecodeProfileBytes(std::string_view bytes) {
  DecodedProfile decoded;
  bool valid = true;
  if (bytes.starts_with(kUtf8Mark)) {
    decoded.encoding = ProfileEncoding::kUtf8WithMark;
    decoded.text = DecodeUtf8OrWindows1252(bytes.substr(kUtf8Mark.size()), &valid);
  } else if (bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) {
    const bool bigEndian = bytes.starts_with(kUtf16BeMark);
    decoded.encoding = bigEndian ? ProfileEncoding::kUtf16BeWithMark : ProfileEncoding::kUtf16LeWithMark;
    decoded.text = DecodeUtf16(bytes.substr(2), bigEndian);
  } else if (const auto utf16 = UnmarkedUtf16(bytes)) {
    decoded.encoding = *utf16;
    decoded.text = DecodeUtf16(bytes, *utf16 == ProfileEncoding::kUtf16Be);
  } else {
    decoded.text = DecodeUtf8OrWindows1252(bytes, &valid);
    if (!valid) {
      decoded.encoding = ProfileEncoding::kWindows1252;
      decoded.text = DecodeWindows1252(bytes);
    }
  }
  if (IsUtf16(decoded.encoding) && bytes.size() % 2 != 0) decoded.whole = false;
  // A mark repeated at the start (a tool that adds one to a file that has one) is still no text:
  // left in, it would hide the first section from the reader while the writer added a second one.
  const size_t firstText = decoded.text.find_first_not_of(u'\uFEFF');
  decoded.text.erase(0, firstText == std::u16string::npos ? decoded.text.size() : firstText);
  decoded.lineEnd = FirstLineEnd(decoded.text);
  return decoded;
}

std::optional<std::string> EncodeProfileText(std::u16string_view text, ProfileEncoding encoding) {
  std::string out;
  switch (encoding) {
    case ProfileEncoding::kWindows1252:
      out.reserve(text.size());
      for (const char16_t c : text) {
        const auto byte = ToWindows1252(c);
        if (!byte) return std::nullopt;
        out.push_back(*byte);
      }
      return out;
    case ProfileEncoding::kUtf8WithMark:
      out = kUtf8Mark;
      [[fallthrough]];
    case ProfileEncoding::kUtf8:
      // A lone surrogate, which only a UTF-16 file can hold, becomes U+FFFD.
      out += Utf16ToUtf8(text);
      return out;
    case ProfileEncoding::kUtf16LeWithMark:
    case ProfileEncoding::kUtf16BeWithMark:
    case ProfileEncoding::kUtf16Le:
    case ProfileEncoding::kUtf16Be: {
      const bool bigEndian = encoding == ProfileEncoding::kUtf16Be || encoding == ProfileEncoding::kUtf16BeWithMark;
      const bool mark = encoding == ProfileEncoding::kUtf16LeWithMark || encoding == ProfileEncoding::kUtf16BeWithMark;
      out.reserve(text.size() * 2 + 2);
      const auto put = [&](char16_t c) {
        out.push_back(static_cast<char>(bigEndian ? c >> 8 : c & 0xFF));
        out.push_back(static_cast<char>(bigEndian ? c & 0xFF : c >> 8));
      };
      if (mark) put(u'\uFEFF');
      for (const char16_t c : text) put(c);
      return out;
    }
  }
  return std::nullopt;
}

std::u16string_view ProfileEncodingName(ProfileEncoding encoding) {
  switch (encoding) {
    case ProfileEncoding::kUtf8: return u"UTF-8";
    case ProfileEncoding::kUtf8WithMark: return u"UTF-8 with its mark";
    case ProfileEncoding::kUtf16Le: return u"UTF-16LE";
    case ProfileEncoding::kUtf16LeWithMark: return u"UTF-16LE with its mark";
    case ProfileEncoding::kUtf16Be: return u"UTF-16BE";
    case ProfileEncoding::kUtf16BeWithMark: return u"UTF-16BE with its mark";
    case ProfileEncoding::kWindows1252: return u"Windows-1252";
  }
  return u"";
}

}  // namespace qav
