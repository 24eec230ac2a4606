/*
 * Turns a profile file's bytes into lines of UTF-16 text and back. DecodeProfileBytes chooses the
 * encoding from a leading mark (kept with any repeats), else from the zero-byte pattern of UTF-16,
 * else from whether the lines are valid UTF-8. For each line it keeps both the decoded text and
 * the original bytes and line end. EncodeProfile rebuilds the file from that: lines flagged kept
 * go out as their original bytes, the others are encoded afresh through EncodeProfileText, with
 * the mark before them and the tail after. If any line cannot be held by the encoding, the whole
 * encode gives nullopt.
 */
#include "platform/profile_encoding.h"

#include <array>
#include <cstdint>

#include "platform/utf8.h"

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

// Bytes outside 0x80–0x9F give the character of the same number, so 0xE9 decodes to U+00E9.
char16_t FromWindows1252(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
}

// Reverses FromWindows1252: ASCII and U+00A0–U+00FF map straight back, and anything else is looked
// up in the table by linear search. A character found nowhere gives nullopt, which makes
// EncodeProfileText fail for the whole text.
std::optional<char> ToWindows1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (size_t i = 0; i < kWindows1252High.size(); ++i) {
    if (kWindows1252High[i] == c) return static_cast<char>(0x80 + i);
  }
  return std::nullopt;
}

std::u16string DecodeWindows1252(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char b : bytes) out.push_back(FromWindows1252(static_cast<unsigned char>(b)));
  return out;
}

bool IsBigEndian(ProfileEncoding e) {
  return e == ProfileEncoding::kUtf16Be || e == ProfileEncoding::kUtf16BeWithMark;
}

bool IsLineEndByte(unsigned char b) { return b == '\r' || b == '\n'; }

// UTF-16 without a mark, known by its pattern (see the header): which byte of each pair is zero,
// in how many pairs, and in how many line ends.
std::optional<ProfileEncoding> Utf16ByItsPattern(std::string_view bytes) {
  // Pairs that are entirely zero are left out of `units`, so runs of zero bytes cannot tip the
  // vote either way.
  size_t units = 0, zeroSecond = 0, zeroFirst = 0, lineEndsLe = 0, lineEndsBe = 0, lineEndBytes = 0;
  for (const char b : bytes) lineEndBytes += IsLineEndByte(static_cast<unsigned char>(b));
  // Only whole pairs are counted; an odd last byte is ignored here.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (first == 0 && second == 0) continue;  // U+0000 is no text in either order
    ++units;
    if (second == 0) {
      ++zeroSecond;
      lineEndsLe += IsLineEndByte(first);
    } else if (first == 0) {
      ++zeroFirst;
      lineEndsBe += IsLineEndByte(second);
    }
  }
  // A byte order fits when its zero byte is strictly more common than the other order's, and
  // either zeros fill over half the counted units, or at least two CR/LF units sit in that order
  // and make up at least half of all CR and LF bytes. For "a\0\r\0\n\0": units 3, zeroSecond 3,
  // zeroFirst 0, so it is little-endian.
  const auto fits = [&](size_t zeros, size_t otherZeros, size_t lineEnds) {
    return zeros > otherZeros && (2 * zeros > units || (lineEnds >= 2 && 2 * lineEnds >= lineEndBytes));
  };
  // Because `zeros > otherZeros` is strict, at most one of the two orders can fit, so testing
  // little-endian first decides nothing.
  if (fits(zeroSecond, zeroFirst, lineEndsLe)) return ProfileEncoding::kUtf16Le;
  if (fits(zeroFirst, zeroSecond, lineEndsBe)) return ProfileEncoding::kUtf16Be;
  return std::nullopt;
}

// Where each line of `length` units (bytes of an 8-bit file, or UTF-16 units) starts and how long
// its content and its end are.
struct LineSpan {
  size_t start, length, endLength;
};

// CR LF is one two-unit end, and a lone CR or LF is a one-unit end. For "a\r\nb" this gives
// {0,1,2} and {3,1,0}; empty input gives no spans.
template <typename At>
std::vector<LineSpan> SplitLines(size_t length, At at) {
  std::vector<LineSpan> spans;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    const char32_t c = at(i);
    if (c != '\n' && c != '\r') continue;
    const size_t endLength = c == '\r' && i + 1 < length && at(i + 1) == '\n' ? 2 : 1;
    spans.push_back({start, i - start, endLength});
    // Steps past the LF of a CR LF pair so it does not start another line.
    i += endLength - 1;
    start = i + 1;
  }
  // Text after the last line end becomes a line with endLength 0. A file that ends in a line end
  // gets no empty last line.
  if (start < length) spans.push_back({start, length - start, 0});
  return spans;
}

void DecodeUtf16Lines(std::string_view body, bool bigEndian, DecodedProfile& decoded) {
  // Builds each unit from its two bytes in the file's byte order.
  const auto unitAt = [&](size_t k) -> char16_t {
    const auto first = static_cast<unsigned char>(body[2 * k]);
    const auto second = static_cast<unsigned char>(body[2 * k + 1]);
    return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  // An odd last byte belongs to no unit; it is kept as `tail` so that EncodeProfile writes it back
  // unchanged.
  const size_t units = body.size() / 2;
  for (const LineSpan& span : SplitLines(units, unitAt)) {
    ProfileLine line;
    for (size_t k = span.start; k < span.start + span.length; ++k) line.text.push_back(unitAt(k));
    for (size_t k = 0; k < span.endLength; ++k) line.end.push_back(unitAt(span.start + span.length + k));
    // The raw bytes are kept so that an unchanged line can be written back exactly as found.
    line.bytes = body.substr(2 * span.start, 2 * span.length);
    line.endBytes = body.substr(2 * (span.start + span.length), 2 * span.endLength);
    decoded.lines.push_back(std::move(line));
  }
  decoded.tail = body.substr(units * 2);
}

bool HasNonAscii(std::string_view bytes) {
  for (const char b : bytes) {
    if (static_cast<unsigned char>(b) >= 0x80) return true;
  }
  return false;
}

// An 8-bit file: each line's bytes, then the file's encoding from them all, then each line's text.
void Decode8BitLines(std::string_view body, bool marked, DecodedProfile& decoded) {
  bool anyNotUtf8 = false, anyUtf8Letter = false;
  std::vector<bool> lineIsUtf8;
  for (const LineSpan& span : SplitLines(body.size(), [&](size_t k) { return static_cast<char32_t>(body[k]); })) {
    ProfileLine line;
    line.bytes = body.substr(span.start, span.length);
    line.endBytes = body.substr(span.start + span.length, span.endLength);
    // Line ends are only CR and LF bytes, so this decoding just widens them.
    line.end = DecodeWindows1252(line.endBytes);
    const bool utf8 = IsValidUtf8(line.bytes);
    anyNotUtf8 |= !utf8;
    anyUtf8Letter |= utf8 && HasNonAscii(line.bytes);
    lineIsUtf8.push_back(utf8);
    decoded.lines.push_back(std::move(line));
  }
  if (marked) {
    decoded.encoding = ProfileEncoding::kUtf8WithMark;
  } else {
    // An unmarked file is UTF-8 when every line is valid UTF-8 (all-ASCII included), or when some
    // valid line holds non-ASCII bytes. Only a file with an invalid line and no non-ASCII valid
    // line is Windows-1252.
    decoded.encoding = !anyNotUtf8 || anyUtf8Letter ? ProfileEncoding::kUtf8 : ProfileEncoding::kWindows1252;
  }
  const bool utf8File = decoded.encoding != ProfileEncoding::kWindows1252;
  for (size_t i = 0; i < decoded.lines.size(); ++i) {
    ProfileLine& line = decoded.lines[i];
    // Even in a UTF-8 file, a line that is not valid UTF-8 is decoded as Windows-1252. For
    // example, a lone 0xE9 beside a UTF-8 "café" line reads as "é".
    line.text = utf8File && lineIsUtf8[i] ? Utf8ToUtf16(line.bytes) : DecodeWindows1252(line.bytes);
  }
}

// The marks at the start: one, or the same one repeated by a tool that adds its own.
size_t MarksLength(std::string_view bytes, std::string_view mark) {
  size_t length = 0;
  while (bytes.substr(length).starts_with(mark)) length += mark.size();
  return length;
}

}  // namespace

bool IsUtf16(ProfileEncoding e) {
  return e == ProfileEncoding::kUtf16Le || e == ProfileEncoding::kUtf16LeWithMark ||
         e == ProfileEncoding::kUtf16Be || e == ProfileEncoding::kUtf16BeWithMark;
}

DecodedProfile DecodeProfileBytes(std::string_view bytes) {
  DecodedProfile decoded;
  // The mark checks come before the pattern test, so a marked file is never judged by its pattern.
  if (bytes.starts_with(kUtf8Mark)) {
    decoded.mark = bytes.substr(0, MarksLength(bytes, kUtf8Mark));
    // Passing `true` sets the UTF-8-with-mark encoding even if some lines are not valid UTF-8.
    Decode8BitLines(bytes.substr(decoded.mark.size()), true, decoded);
  } else if (bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) {
    const bool bigEndian = bytes.starts_with(kUtf16BeMark);
    decoded.encoding = bigEndian ? ProfileEncoding::kUtf16BeWithMark : ProfileEncoding::kUtf16LeWithMark;
    decoded.mark = bytes.substr(0, MarksLength(bytes, bigEndian ? kUtf16BeMark : kUtf16LeMark));
    DecodeUtf16Lines(bytes.substr(decoded.mark.size()), bigEndian, decoded);
  } else if (const auto utf16 = Utf16ByItsPattern(bytes)) {
    decoded.encoding = *utf16;
    DecodeUtf16Lines(bytes, IsBigEndian(*utf16), decoded);
  } else {
    Decode8BitLines(bytes, false, decoded);
  }
  // New lines copy the first line end found. With no line end anywhere, `lineEnd` keeps its
  // default.
  for (const ProfileLine& line : decoded.lines) {
    if (!line.end.empty()) {
      decoded.lineEnd = line.end;
      break;
    }
  }
  return decoded;
}

std::optional<std::string> EncodeProfile(const DecodedProfile& profile) {
  // The mark goes out as it was found, repeats included.
  std::string out = profile.mark;
  for (const ProfileLine& line : profile.lines) {
    if (line.kept) {
      out += line.bytes;
      out += line.endBytes;
      continue;
    }
    // Text and end are encoded together, so a rebuilt line's end follows the file's encoding.
    const auto bytes = EncodeProfileText(line.text + line.end, profile.encoding);
    if (!bytes) return std::nullopt;
    out += *bytes;
  }
  // Holds the odd byte of a UTF-16 body; the 8-bit decoder never sets it.
  out += profile.tail;
  return out;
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
    case ProfileEncoding::kUtf8:
      // A lone surrogate, which only a UTF-16 file can hold, becomes U+FFFD.
      return Utf16ToUtf8(text);
    case ProfileEncoding::kUtf16LeWithMark:
    case ProfileEncoding::kUtf16BeWithMark:
    case ProfileEncoding::kUtf16Le:
    case ProfileEncoding::kUtf16Be: {
      const bool bigEndian = IsBigEndian(encoding);
      out.reserve(text.size() * 2);
      for (const char16_t c : text) {
        // Each UTF-16 unit is written as two bytes in the encoding's order. Surrogates pass
        // through unit by unit, so pairs and lone halves stay as they are.
        out.push_back(static_cast<char>(bigEndian ? c >> 8 : c & 0xFF));
        out.push_back(static_cast<char>(bigEndian ? c & 0xFF : c >> 8));
      }
      return out;
    }
  }
  // Reached only for a value outside the enumeration.
  return std::nullopt;
}

// Encodings without a mark give an empty view.
std::string_view ProfileEncodingMark(ProfileEncoding encoding) {
  switch (encoding) {
    case ProfileEncoding::kUtf8WithMark: return kUtf8Mark;
    case ProfileEncoding::kUtf16LeWithMark: return kUtf16LeMark;
    case ProfileEncoding::kUtf16BeWithMark: return kUtf16BeMark;
    default: return "";
  }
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
