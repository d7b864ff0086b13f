#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kr {

// Letter case changes touch only the ASCII letters; national letters stay.
char UpperAscii(char c);
char LowerAscii(char c);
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
