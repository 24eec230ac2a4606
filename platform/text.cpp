/*
 * Provides UTF-16 text helpers: conversion to and from little-endian bytes, and a printf-style
 * formatter. FormatArgs parses each "%" spec into a Spec and passes it to AppendInteger,
 * AppendFloat or AppendText, which rebuild a narrow format for snprintf. The file also has
 * ASCII-only case mapping and comparison, trimming, splitting, replacing, and a backslash escape
 * for one-line values. Integer parsing comes in a strict form (ParseX) and a lenient form (AtoI),
 * both built on ReadMagnitude. Formatting takes arguments strictly in order; a spec with no
 * argument left prints nothing.
 */
#include "platform/text.h"

#include <cinttypes>
#include <cmath>
#include <climits>
#include <cstdio>
#include <limits>

namespace qav {

// Pairs are read low byte first. An odd final byte becomes one kReplacementCharacter, which is why
// one extra unit is reserved. For example, bytes 41 00 42 give "A" followed by the replacement
// character.
std::u16string Utf16LeBytesToText(const void* bytes, size_t byteCount) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  std::u16string out;
  out.reserve(byteCount / 2 + 1);
  for (size_t i = 0; i + 1 < byteCount; i += 2) out.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
  if (byteCount % 2) out.push_back(static_cast<char16_t>(kReplacementCharacter));
  return out;
}

// Writes each unit low byte first, with no terminator. Surrogates pass through as independent
// units.
std::string TextToUtf16LeBytes(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// ---- Formatting ------------------------------------------------------------------------------

namespace {

struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  // -1 means the width or precision was not given. readNumber caps given values at 4096.
  int width = -1;
  int precision = -1;
  enum class Length { kDefault, kChar, kShort, kLong, k64 } length = Length::kDefault;
  bool longDouble = false;
  char16_t conv = 0;
};

void Pad(std::u16string& out, size_t count, char16_t c) { out.append(count, c); }

// Pads with spaces only and never cuts a longer body. For example, with width 5, "ab" becomes "
// ab", or "ab   " with '-'.
void AppendJustified(std::u16string& out, std::u16string_view body, const Spec& spec) {
  const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
  if (body.size() >= width) {
    out.append(body);
  } else if (spec.left) {
    out.append(body);
    Pad(out, width - body.size(), u' ');
  } else {
    Pad(out, width - body.size(), u' ');
    out.append(body);
  }
}

// A double given to an integer conversion: cut towards zero and held to the range the conversion
// can show (an unsigned one takes up to 2^64 - 1); NaN is 0. A language file's format can pair any
// conversion with any argument, so every pairing needs a defined result.
uint64_t DoubleToIntegerBits(double value, bool isUnsigned) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  constexpr double kTwoTo64 = 18446744073709551616.0;
  if (std::isnan(value)) return 0;
  // For example, 1e19 becomes 10000000000000000000 for an unsigned conversion, but INT64_MAX for a
  // signed one.
  if (value >= kTwoTo63) {
    if (!isUnsigned) return static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return value >= kTwoTo64 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(value);
  }
  // Below -2^63 the result is INT64_MIN's bit pattern.
  if (value < -kTwoTo63) return static_cast<uint64_t>(std::numeric_limits<int64_t>::min());
  // In range, the value is cut towards zero through int64_t, so a negative keeps its
  // two's-complement bits. For example, -1.5 becomes -1, which is all ones.
  return static_cast<uint64_t>(static_cast<int64_t>(value));
}

// Integer conversions go through the C library on a narrow format rebuilt from the parsed flags, so the
// flag interplay (precision versus zero padding, "#" with 0, ...) is exactly C's.
void AppendInteger(std::u16string& out, const Spec& spec, const FormatArg& arg) {
  const bool isSigned = spec.conv == u'd' || spec.conv == u'i';
  uint64_t bits = arg.kind == FormatArg::Kind::kDouble ? DoubleToIntegerBits(arg.d, !isSigned) : arg.u;
  if (arg.kind == FormatArg::Kind::kPointer) bits = reinterpret_cast<uintptr_t>(arg.pointer);
  if (arg.kind == FormatArg::Kind::kText16 || arg.kind == FormatArg::Kind::kText8 ||
      arg.kind == FormatArg::Kind::kNullText) {
    // A text argument given to an integer conversion prints as 0.
    bits = 0;
  }
  std::string fmt = "%";
  if (spec.left) fmt += '-';
  if (spec.plus) fmt += '+';
  if (spec.space) fmt += ' ';
  if (spec.alt) fmt += '#';
  if (spec.zero) fmt += '0';
  if (spec.width >= 0) fmt += std::to_string(spec.width);
  if (spec.precision >= 0) {
    fmt += '.';
    fmt += std::to_string(spec.precision);
  }
  char buffer[160];
  const char conv = static_cast<char>(spec.conv);
  // The length decides the cast, so the bits are cut to the conversion's size. For example, "%hhd"
  // with 300 (0x12C) keeps the low byte 0x2C and prints 44.
  switch (spec.length) {
    case Spec::Length::kChar:
      if (isSigned) {
        std::snprintf(buffer, sizeof buffer, (fmt + "hh" + conv).c_str(), static_cast<signed char>(bits));
      } else {
        std::snprintf(buffer, sizeof buffer, (fmt + "hh" + conv).c_str(), static_cast<unsigned char>(bits));
      }
      break;
    case Spec::Length::kShort:
      if (isSigned) {
        std::snprintf(buffer, sizeof buffer, (fmt + "h" + conv).c_str(), static_cast<short>(bits));
      } else {
        std::snprintf(buffer, sizeof buffer, (fmt + "h" + conv).c_str(), static_cast<unsigned short>(bits));
      }
      break;
    case Spec::Length::k64:
      if (isSigned) {
        std::snprintf(buffer, sizeof buffer, (fmt + "ll" + conv).c_str(), static_cast<long long>(bits));
      } else {
        std::snprintf(buffer, sizeof buffer, (fmt + "ll" + conv).c_str(), static_cast<unsigned long long>(bits));
      }
      break;
    case Spec::Length::kDefault:
    case Spec::Length::kLong:  // long is 32 bits in the programs these formats were written for
      if (isSigned) {
        std::snprintf(buffer, sizeof buffer, (fmt + conv).c_str(), static_cast<int32_t>(bits));
      } else {
        std::snprintf(buffer, sizeof buffer, (fmt + conv).c_str(), static_cast<uint32_t>(bits));
      }
      break;
  }
  // snprintf's output is ASCII, so each byte becomes one unit.
  for (const char* p = buffer; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
}

void AppendFloat(std::u16string& out, const Spec& spec, const FormatArg& arg) {
  // Signed and unsigned arguments are converted to double. Every other kind uses `d` as it stands.
  double value = arg.d;
  if (arg.kind == FormatArg::Kind::kSigned) value = static_cast<double>(arg.i);
  if (arg.kind == FormatArg::Kind::kUnsigned) value = static_cast<double>(arg.u);
  std::string fmt = "%";
  if (spec.left) fmt += '-';
  if (spec.plus) fmt += '+';
  if (spec.space) fmt += ' ';
  if (spec.alt) fmt += '#';
  if (spec.zero) fmt += '0';
  // Width and precision are capped here at 100, lower than the 4096 that readNumber allows.
  if (spec.width >= 0) fmt += std::to_string(std::min(spec.width, 100));
  if (spec.precision >= 0) {
    fmt += '.';
    fmt += std::to_string(std::min(spec.precision, 100));
  }
  fmt += static_cast<char>(spec.conv);
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, fmt.c_str(), value);
  for (const char* p = buffer; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
}

// Precision cuts the body to that many UTF-16 units before justifying. For example, a null text
// with "%.3s" prints "(nu".
void AppendText(std::u16string& out, const Spec& spec, const FormatArg& arg) {
  std::u16string converted;
  std::u16string_view body;
  switch (arg.kind) {
    case FormatArg::Kind::kText16:
      body = arg.text16;
      break;
    case FormatArg::Kind::kText8:
      converted = Utf8ToUtf16(arg.text8);
      body = converted;
      break;
    case FormatArg::Kind::kNullText:
      body = u"(null)";
      break;
    case FormatArg::Kind::kSigned:
    case FormatArg::Kind::kUnsigned:
    case FormatArg::Kind::kDouble:
    case FormatArg::Kind::kPointer: {
      // A number given for "%s": print it rather than guess at memory.
      Spec numeric;
      // The inner numeric spec has no width or precision. The outer spec's precision and width
      // then apply to the printed digits as text.
      numeric.conv = arg.kind == FormatArg::Kind::kDouble ? u'g' : (arg.kind == FormatArg::Kind::kSigned ? u'd' : u'u');
      if (arg.kind == FormatArg::Kind::kPointer) numeric.conv = u'p';
      numeric.length = Spec::Length::k64;
      if (numeric.conv == u'g') {
        AppendFloat(converted, numeric, arg);
      } else if (numeric.conv == u'p') {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%p", arg.pointer);
        for (const char* p = buffer; *p; ++p) converted.push_back(static_cast<unsigned char>(*p));
      } else {
        AppendInteger(converted, numeric, arg);
      }
      body = converted;
      break;
    }
  }
  if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < body.size()) {
    body = body.substr(0, static_cast<size_t>(spec.precision));
  }
  AppendJustified(out, body, spec);
}

}  // namespace

// Text is copied unit by unit, and "%%" becomes "%". A spec reads flags, width, precision, length
// and conversion, in that order. Each conversion takes one argument, and each '*' takes one more
// before it.
std::u16string FormatArgs(std::u16string_view format, const FormatArg* args, size_t count) {
  std::u16string out;
  out.reserve(format.size() + 16 * count);
  size_t next = 0;
  // Returns null once the arguments run out, so a spec without an argument prints nothing.
  auto take = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    const char16_t c = format[i];
    if (c != u'%') {
      out.push_back(c);
      ++i;
      continue;
    }
    const size_t start = i++;
    if (i < n && format[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    Spec spec;
    for (; i < n; ++i) {
      const char16_t f = format[i];
      if (f == u'-') spec.left = true;
      else if (f == u'+') spec.plus = true;
      else if (f == u' ') spec.space = true;
      else if (f == u'#') spec.alt = true;
      else if (f == u'0') spec.zero = true;
      else break;
    }
    // A '*' reads the next argument's `i`. A negative width turns on left justification and uses
    // its magnitude. A negative precision becomes -1, as if none were given. Typed digits are
    // capped at 4096 while being read, so "%99999d" gets width 4096.
    auto readNumber = [&](int& target) {
      if (i < n && format[i] == u'*') {
        ++i;
        const FormatArg* a = take();
        int64_t v = a ? a->i : 0;
        if (v < 0 && &target == &spec.width) {
          // A negative width means "left-justified"; the most negative value has no positive twin
          // and is capped like every other large width below.
          spec.left = true;
          v = v < -4096 ? 4096 : -v;
        }
        target = v < 0 ? -1 : static_cast<int>(std::min<int64_t>(v, 4096));
        return;
      }
      if (i < n && format[i] >= u'0' && format[i] <= u'9') {
        int64_t v = 0;
        while (i < n && format[i] >= u'0' && format[i] <= u'9') {
          v = std::min<int64_t>(v * 10 + (format[i] - u'0'), 4096);
          ++i;
        }
        target = static_cast<int>(v);
      }
    };
    readNumber(spec.width);
    if (i < n && format[i] == u'.') {
      ++i;
      // A '.' with no digits after it means precision 0, as in C: "%.f" prints no decimals.
      spec.precision = 0;
      readNumber(spec.precision);
    }
    // Length modifiers.
    if (i < n) {
      const std::u16string_view rest = format.substr(i);
      // "I64", "ll", "j", "z", "t", "q" and a bare "I" mean 64 bits. "I32" means the default 32
      // bits. 'l' is also treated as 32 bits.
      if (rest.starts_with(u"I64")) spec.length = Spec::Length::k64, i += 3;
      else if (rest.starts_with(u"I32")) spec.length = Spec::Length::kDefault, i += 3;
      else if (rest.starts_with(u"hh")) spec.length = Spec::Length::kChar, i += 2;
      else if (rest.starts_with(u"ll")) spec.length = Spec::Length::k64, i += 2;
      else if (rest[0] == u'h') spec.length = Spec::Length::kShort, ++i;
      else if (rest[0] == u'l') spec.length = Spec::Length::kLong, ++i;
      else if (rest[0] == u'j' || rest[0] == u'z' || rest[0] == u't' || rest[0] == u'q' || rest[0] == u'I')
        spec.length = Spec::Length::k64, ++i;
      else if (rest[0] == u'L') spec.longDouble = true, ++i;
    }
    // For example, "50%" or a trailing "%-5" is copied unchanged.
    if (i >= n) {
      out.append(format.substr(start));  // a dangling "%" is kept as written
      break;
    }
    spec.conv = format[i++];
    switch (spec.conv) {
      case u'd':
      case u'i':
      case u'u':
      case u'o':
      case u'x':
      case u'X': {
        const FormatArg* a = take();
        if (a) AppendInteger(out, spec, *a);
        break;
      }
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        const FormatArg* a = take();
        if (a) AppendFloat(out, spec, *a);
        break;
      }
      case u'c':
      case u'C': {
        const FormatArg* a = take();
        if (a) {
          // Prints the low 16 bits of `u` as a single unit.
          const char16_t ch = static_cast<char16_t>(a->u & 0xFFFF);
          AppendJustified(out, std::u16string_view(&ch, 1), spec);
        }
        break;
      }
      case u's':
      case u'S': {
        const FormatArg* a = take();
        if (a) AppendText(out, spec, *a);
        break;
      }
      case u'p': {
        const FormatArg* a = take();
        if (a) {
          char buffer[32];
          const uintptr_t v = a->kind == FormatArg::Kind::kPointer ? reinterpret_cast<uintptr_t>(a->pointer)
                                                                   : static_cast<uintptr_t>(a->u);
          // Fixed-width upper-case hex, as the program's traces have always shown pointers.
          std::snprintf(buffer, sizeof buffer, "%0*" PRIXPTR, static_cast<int>(sizeof(void*) * 2), v);
          std::u16string body;
          for (const char* p = buffer; *p; ++p) body.push_back(static_cast<unsigned char>(*p));
          AppendJustified(out, body, spec);
        }
        break;
      }
      case u'n':
        take();  // never written through
        break;
      default:
        // For example, "%y" or "%5k" is copied whole, flags included. The argument is not
        // consumed.
        out.append(format.substr(start, i - start));  // unknown conversion: kept as written
        break;
    }
  }
  return out;
}

// ---- Case and trimming ----------------------------------------------------------------------

char16_t ToLowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
char16_t ToUpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Only A–Z and a–z change; every other unit is copied unchanged.
std::u16string ToLowerAscii(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = ToLowerAscii(c);
  return r;
}
std::u16string ToUpperAscii(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = ToUpperAscii(c);
  return r;
}
std::string ToLowerAscii(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return r;
}
std::string ToUpperAscii(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return r;
}

// Compares units after lowering ASCII letters. As a result '_' (0x5F) sorts before every letter,
// and a prefix sorts before the longer string: "ab" < "abc".
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = ToLowerAscii(a[i]);
    const char16_t y = ToLowerAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Bytes above 0x7F, such as parts of UTF-8 sequences, must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(static_cast<char16_t>(static_cast<unsigned char>(a[i]))) !=
        ToLowerAscii(static_cast<char16_t>(static_cast<unsigned char>(b[i])))) {
      return false;
    }
  }
  return true;
}

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Matches the six ASCII whitespace characters only; no other Unicode space counts.
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

std::u16string TrimLeft(std::u16string_view s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return std::u16string(s.substr(b));
}

std::u16string TrimRight(std::u16string_view s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return std::u16string(s.substr(0, e));
}

std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  // Each byte is widened as unsigned, so UTF-8 lead and continuation bytes are never taken as
  // blanks.
  auto blank = [](char c) { return IsBlank(static_cast<unsigned char>(c)); };
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Replaces non-overlapping matches from left to right, and never rescans inserted text. For
// example, replacing "aa" in "aaa" gives `to` followed by "a". An empty `from` returns a copy.
std::u16string ReplaceAll(std::u16string_view s, std::u16string_view from, std::u16string_view to) {
  if (from.empty()) return std::u16string(s);
  std::u16string out;
  size_t pos = 0;
  while (true) {
    const size_t hit = s.find(from, pos);
    if (hit == std::u16string_view::npos) break;
    out.append(s.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

// n separators give n + 1 parts, with empty parts kept. For example, "a,,b" gives ["a", "", "b"],
// and "" gives [""].
std::vector<std::u16string> Split(std::u16string_view s, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t pos = 0;
  while (true) {
    const size_t hit = s.find(separator, pos);
    if (hit == std::u16string_view::npos) {
      parts.emplace_back(s.substr(pos));
      break;
    }
    parts.emplace_back(s.substr(pos, hit - pos));
    pos = hit + 1;
  }
  return parts;
}

// Escapes only backslash, tab, LF and CR, so the value fits on one line and can be unescaped by
// UnescapeLineValue.
std::string EscapeLineValue(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\t': escaped += "\\t"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// An unknown escape yields its character, so "\\q" gives "q". A lone backslash at the end is kept.
std::string UnescapeLineValue(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char next = text[++i];
    plain += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return plain;
}

// ---- Numbers ---------------------------------------------------------------------------------

namespace {

// Widens to char16_t. A negative `char` becomes a large unit, which is never blank.
template <typename Char>
bool IsSpace(Char c) {
  return IsBlank(static_cast<char16_t>(c));
}

// Reads sign and magnitude; `strict` refuses anything but trailing blanks after the digits.
template <typename Char>
bool ReadMagnitude(std::basic_string_view<Char> s, int base, bool strict, bool& negative, uint64_t& magnitude,
                   bool& overflow, bool& anyDigit) {
  // Skips leading blanks, then reads one optional sign, then digits of the base. No "0x" prefix is
  // read. After overflow the magnitude stops growing but the digits are still consumed. For
  // example, "12 " passes the strict check, while "12a" fails it and reads as 12 in lenient mode.
  size_t i = 0;
  negative = false;
  magnitude = 0;
  overflow = false;
  anyDigit = false;
  while (i < s.size() && IsSpace(s[i])) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  for (; i < s.size(); ++i) {
    const auto c = s[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    anyDigit = true;
    if (magnitude > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
      overflow = true;
    } else {
      magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
  }
  if (strict) {
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i != s.size()) return false;
  }
  return anyDigit;
}

template <typename T, typename Char>
std::optional<T> StrictParse(std::basic_string_view<Char> s, int base = 10) {
  bool negative, overflow, anyDigit;
  uint64_t magnitude;
  if (!ReadMagnitude(s, base, true, negative, magnitude, overflow, anyDigit) || overflow) return std::nullopt;
  if constexpr (std::is_signed_v<T>) {
    // The negative limit is max + 1. For example, "-2147483648" gives 2147483648, which becomes
    // -(2147483647) - 1, avoiding a negation of max + 1 in T.
    const uint64_t limit = negative ? static_cast<uint64_t>(std::numeric_limits<T>::max()) + 1
                                    : static_cast<uint64_t>(std::numeric_limits<T>::max());
    if (magnitude > limit) return std::nullopt;
    if (negative) return static_cast<T>(-static_cast<int64_t>(magnitude - 1) - 1);
    return static_cast<T>(magnitude);
  } else {
    // "-0" is accepted as 0 for unsigned types, but "-1" is refused.
    if (negative && magnitude != 0) return std::nullopt;
    if (magnitude > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(magnitude);
  }
}

template <typename T, typename Char>
T LenientParse(std::basic_string_view<Char> s) {
  bool negative, overflow, anyDigit;
  uint64_t magnitude;
  ReadMagnitude(s, 10, false, negative, magnitude, overflow, anyDigit);
  if (!anyDigit) return 0;
  if (negative) {
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + 1;
    if (overflow || magnitude >= limit) return std::numeric_limits<T>::min();
    return static_cast<T>(-static_cast<int64_t>(magnitude));
  }
  if (overflow || magnitude > static_cast<uint64_t>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(magnitude);
}

}  // namespace

std::optional<int32_t> ParseInt32(std::u16string_view s) { return StrictParse<int32_t>(s); }
std::optional<int64_t> ParseInt64(std::u16string_view s) { return StrictParse<int64_t>(s); }
std::optional<uint32_t> ParseUInt32(std::u16string_view s) { return StrictParse<uint32_t>(s); }
std::optional<uint64_t> ParseUInt64(std::u16string_view s) { return StrictParse<uint64_t>(s); }
std::optional<int32_t> ParseInt32(std::string_view s) { return StrictParse<int32_t>(s); }
std::optional<int64_t> ParseInt64(std::string_view s) { return StrictParse<int64_t>(s); }
std::optional<uint32_t> ParseUInt32(std::string_view s) { return StrictParse<uint32_t>(s); }
// Parses base 16 with no prefix, in either case, so "ff" gives 255. The strict rules of
// StrictParse apply.
std::optional<uint64_t> ParseHex(std::u16string_view s) { return StrictParse<uint64_t>(s, 16); }

// Leading blanks and a sign are read, and parsing stops at the first non-digit.
int32_t AtoI(std::u16string_view s) { return LenientParse<int32_t>(s); }
int64_t AtoI64(std::u16string_view s) { return LenientParse<int64_t>(s); }
int32_t AtoI(std::string_view s) { return LenientParse<int32_t>(s); }

}  // namespace qav
