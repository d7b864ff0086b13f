#pragma once

#include <string>

namespace kr {

// Code-page conversion (iconv). Characters that the target cannot hold become
// `substitute`; bytes that are not valid in the source raise EConvertError unless
// `lenient`, in which case they become `substitute` too.
std::string ConvertCodepage(const std::string& text, const char* from, const char* to,
                            char substitute = '?', bool lenient = true);

// The program's 8-bit character set is code page 850.
extern const char* const kProgramCodepage;  // "IBM850"

std::string Cp850ToUtf8(const std::string& s);
std::string Utf8ToCp850(const std::string& s);  // unmappable characters become '?'
// Text in the locale's encoding (command-line arguments) to code page 850.
std::string LocaleToCp850(const std::string& s);

} // namespace kr
