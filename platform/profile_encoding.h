// The encodings a private-profile file is found in, line by line, and the bytes it is written in.
//
// A file is read in whatever encoding a person or a tool left it: UTF-8 with or without its mark,
// UTF-16 in either byte order with or without its mark, or an 8-bit file (Windows-1252, which holds
// Latin-1's letters, as the profile functions of older desktops and Latin-1 editors write them).
//
// What decides the file's encoding:
// 1. A mark (UTF-8, UTF-16LE, UTF-16BE; a mark repeated by a tool is a mark too).
// 2. Without one, UTF-16's pattern: taken two bytes at a time, the bytes of one place (the second
//    for little-endian, the first for big-endian) are zero in more pairs than those of the other,
//    and either in most pairs (text mostly of Latin letters, digits and signs, as settings are) or
//    in at least two line ends, which are then at least half of the file's CR and LF bytes (text
//    mostly in another script). A zero byte anywhere else (a crashed editor, a bad copy, a block a
//    disk left zeroed) is a damaged byte of an 8-bit file, read as the character U+0000.
// 3. Otherwise the file is 8-bit: UTF-8 when it is valid UTF-8 throughout or any of its lines is
//    valid UTF-8 holding a character beyond ASCII; else Windows-1252 (whose five unassigned bytes
//    stand for the control characters of their value, so that every byte reads as one character
//    and writes back as that byte).
// In a UTF-8 file each line is decided on its own: a line whose bytes are not UTF-8 (a stray
// Latin-1 byte an editor left) is read as Windows-1252, every other line as UTF-8.
//
// Each line keeps the bytes it was found in, its line end apart, so that a save writes again
// exactly the bytes of every line it does not change; only changed and new lines are encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct ProfileLine {
  std::u16string text;  // the line without its end
  std::u16string end;   // "\r\n", "\n", "\r", or "" for a last line without one
  // The line's bytes as found and its end's; a line whose text a save changes is encoded again
  // instead (kept false), and an end a save gives the last line is encoded on its own.
  std::string bytes, endBytes;
  bool kept = true;
};

struct DecodedProfile {
  ProfileEncoding encoding = ProfileEncoding::kUtf8;
  std::string mark;  // the bytes before the first line: the marks as found, or nothing
  std::vector<ProfileLine> lines;
  // UTF-16 with an odd number of bytes: the last byte, which is no character.
  std::string tail;
  // The file's first line end ("\n" for a file without one), which new lines take.
  std::u16string lineEnd = u"\n";
};

DecodedProfile DecodeProfileBytes(std::string_view bytes);

// The file's bytes again: its mark, each kept line's own bytes and each other line encoded, then
// its tail. nullopt when a changed line has a character the encoding cannot hold (only an 8-bit
// encoding can lack one). Of a file as decoded, these are its bytes exactly.
std::optional<std::string> EncodeProfile(const DecodedProfile& profile);

// The text in the encoding, without a mark; nullopt when a character has no place in it.
std::optional<std::string> EncodeProfileText(std::u16string_view text, ProfileEncoding encoding);

// The mark the encoding writes ("" for UTF-8 without one and Windows-1252).
std::string_view ProfileEncodingMark(ProfileEncoding encoding);

bool IsUtf16(ProfileEncoding encoding);

// "UTF-8", "UTF-16LE with its mark", "Windows-1252" and so on, for the log.
std::u16string_view ProfileEncodingName(ProfileEncoding encoding);

}  // namespace qav
