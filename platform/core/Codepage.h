#pragma once

#include <cstdint>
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
// UTF-8 text to code page 850, each character judged by itself (iconv drops some
// characters without a trace, such as the tags U+E0000 to U+E007F). Answers the
// first character that code page 850 lacks, or 0 when every one converted; a byte
// that begins no UTF-8 sequence counts as U+FFFD.
std::uint32_t Utf8ToCp850Exact(const std::string& utf8, std::string& out);
// Text in the locale's encoding (command-line arguments) to code page 850.
std::string LocaleToCp850(const std::string& s);

} // namespace kr
