/*
 * Builds the bytes a test writes for a text in each settings-file encoding, and reads such bytes
 * back through the iconv command as a check apart from the product's own reader. EncodedText
 * encodes by hand, while IconvToUtf8 names the encoding to iconv and hands it the bytes in a
 * temporary file.
 */
#include "tests/support/encoded_text.h"


#include "platform/text.h"
#include "tests/support/command_output.h"
#include "tests/support/temp_dir.h"

namespace qav::test {
namespace {

// Windows-1252 from 0x80 to 0x9F, the letters and signs a test writes there.
char Windows1252Byte(char16_t c) {
  switch (c) {
    case u'\u20ac': return '\x80';
    case u'\u201c': return '\x93';
    case u'\u201d': return '\x94';
    // Any other code unit keeps only its low byte, so a letter up to U+00FF, such as é at 0xE9,
    // comes out as itself.
    default: return static_cast<char>(c);  // Latin-1
  }
}

std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes = TextToUtf16LeBytes(text);
  // Swaps each pair of the little-endian bytes, so 'A', 41 00, becomes 00 41.
  for (size_t i = 0; bigEndian && i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

}  // namespace

std::string EncodedText(std::u16string_view text, TextEncoding encoding) {
  std::string bytes;
  switch (encoding) {
    case TextEncoding::kWindows1252:
      for (const char16_t c : text) bytes.push_back(Windows1252Byte(c));
      return bytes;
    case TextEncoding::kUtf8: return U8(text);
    case TextEncoding::kUtf8WithMark: return "\xEF\xBB\xBF" + U8(text);
    case TextEncoding::kUtf16Le: return Utf16(text, false);
    case TextEncoding::kUtf16LeWithMark: return "\xFF\xFE" + Utf16(text, false);
    case TextEncoding::kUtf16Be: return Utf16(text, true);
    case TextEncoding::kUtf16BeWithMark: return "\xFE\xFF" + Utf16(text, true);
  }
  // Reached only for a value outside the enumerators, and gives an empty string.
  return bytes;
}

std::string IconvToUtf8(const std::string& bytes, TextEncoding encoding, int* status) {
  const char* name = "UTF-8";
  size_t mark = 0;
  switch (encoding) {
    case TextEncoding::kWindows1252: name = "WINDOWS-1252"; break;
    case TextEncoding::kUtf8: break;
    // Drops the three mark bytes only when they open the text, and passes other text whole.
    case TextEncoding::kUtf8WithMark: mark = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0; break;
    case TextEncoding::kUtf16Le: name = "UTF-16LE"; break;
    // Plain UTF-16 leaves iconv to take the byte order from the mark.
    case TextEncoding::kUtf16LeWithMark: name = "UTF-16"; break;
    case TextEncoding::kUtf16Be: name = "UTF-16BE"; break;
    case TextEncoding::kUtf16BeWithMark: name = "UTF-16"; break;
  }
  TempDir dir;
  WriteFileBytes(dir.File("text"), bytes.substr(mark));
  return CommandOutput(std::string("iconv -f ") + name + " -t UTF-8 '" + dir.File("text") + "'", status);
}

}  // namespace qav::test
