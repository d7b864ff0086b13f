#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kr {

// Letter case changes touch only the ASCII letters; national letters stay.
// Inline: sorting many thousand names compares them a character at a time.
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
std::string UpperCaseAscii(std::string s);
bool SameTextAscii(const std::string& a, const std::string& b);

// Trim and TrimRight remove characters with the codes 0 to 32.
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

std::string IntToStr(std::int64_t v);
// Decimal integer with optional sign and surrounding blanks; EConvertError otherwise.
std::int64_t StrToInt64(const std::string& s);

// Splits at every occurrence of sep (an empty text gives one empty part).
std::vector<std::string> SplitString(const std::string& s, char sep);
std::string ReplaceChar(std::string s, char from, char to);

// The class library's wildcard match: the whole text against the whole pattern,
// "*" any run (also empty), "?" one character, letter case counting.
bool WildcardMatch(const std::string& text, const std::string& pattern, char any = '*', char one = '?');

} // namespace kr
