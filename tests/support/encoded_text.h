// Text in each encoding a settings file may be found in, for the tests that make such files, and
// what iconv (a reader of their own) makes of such bytes.
#pragma once

#include <string>
#include <string_view>

#include "platform/profile_encoding.h"

namespace qav::test {

// The encodings are the settings files' own names for them; the bytes are made here, apart from the
// code that reads and writes such files.
using TextEncoding = ProfileEncoding;

std::string EncodedText(std::u16string_view text, TextEncoding encoding);

// The bytes read by iconv as the encoding, in UTF-8 (a mark dropped); `status` is iconv's exit
// status (0 when every byte was text of the encoding).
std::string IconvToUtf8(const std::string& bytes, TextEncoding encoding, int* status);

}  // namespace qav::test
