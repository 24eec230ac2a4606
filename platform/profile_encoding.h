// The encodings a private-profile file is found in, and the one it is written back in.
//
// A file is read in whatever encoding a person or a tool left it: UTF-8 with or without its mark,
// UTF-16 in either byte order with or without its mark, or an 8-bit file (Windows-1252, which holds
// Latin-1's letters, as the profile functions of older desktops and Latin-1 editors write them).
// What decides: a mark first; then zero bytes, which only UTF-16 text has, their places giving the
// byte order; then text that is valid UTF-8 throughout; everything else is 8-bit. Every byte of an
// 8-bit file decodes to one character and encodes back to the same byte (the five bytes Windows-1252
// leaves unassigned stand for the control characters of their value), so no file loses a byte by
// being read and written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qav {

enum class ProfileEncoding {
  kUtf8,
  kUtf8WithMark,
  kUtf16Le,
  kUtf16LeWithMark,
  kUtf16Be,
  kUtf16BeWithMark,
  kWindows1252,
};

struct DecodedProfile {
  std::u16string text;  // without any mark
  ProfileEncoding encoding = ProfileEncoding::kUtf8;
  // False for UTF-16 with an odd number of bytes: the last byte is no character, and a rewrite
  // would lose it.
  bool whole = true;
  // The file's first line end ("\n" for a file without one), which its rewrites keep.
  std::u16string lineEnd = u"\n";
};

DecodedProfile DecodeProfileBytes(std::string_view bytes);

// The text in the encoding, its mark first; nullopt when a character has no place in it (only an
// 8-bit encoding can lack one).
std::optional<std::string> EncodeProfileText(std::u16string_view text, ProfileEncoding encoding);

// "UTF-8", "UTF-16LE with its mark", "Windows-1252" and so on, for the log.
std::u16string_view ProfileEncodingName(ProfileEncoding encoding);

}  // namespace qav
