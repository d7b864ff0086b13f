/*
 * Plain text helpers used across the program: ASCII-only case changes and comparison, trimming of
 * the codes 0 to 32, decimal integer conversion that raises EConvertError on bad text, splitting
 * at one separator, replacing one character and a wildcard match. Every function works on a copy
 * or a const reference and keeps no state between calls.
 */
#include "Text.h"

#include "Exceptions.h"

#include <cerrno>
#include <cstdlib>

namespace kr {

std::string UpperCaseAscii(std::string s) {
    for (char& c : s) c = UpperAscii(c);
    return s;
}

bool SameTextAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// The byte is read as unsigned, so bytes above 127 (national letters) are never taken for blanks;
// only control codes and the space are.
static bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string TrimLeft(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && IsTrimmed(s[i])) ++i;
    return s.substr(i);
}

std::string TrimRight(const std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && IsTrimmed(s[n - 1])) --n;
    return s.substr(0, n);
}

// Right side first, then left: "  ab\t" gives "ab", and a text of blanks only gives "".
std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string IntToStr(std::int64_t v) { return std::to_string(v); }

std::int64_t StrToInt64(const std::string& s) {
    const std::string t = Trim(s);
    // An empty or all-blank text is refused here, since strtoll would answer 0 for it without
    // setting an error.
    if (t.empty()) throw EConvertError("'" + s + "' is not a valid integer value");
    // errno is cleared so that only an ERANGE from this very call, a value outside the range of
    // long long, raises the error.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    // The whole text, not only up to a zero byte inside it.
    if (errno != 0 || end != t.c_str() + t.size())
        throw EConvertError("'" + s + "' is not a valid integer value");
    return v;
}

std::vector<std::string> SplitString(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The part after the last separator is always pushed, so n separators give n+1 parts: "a,,b"
    // gives "a", "", "b" and "a," gives "a", "".
    parts.push_back(cur);
    return parts;
}

std::string ReplaceChar(std::string s, char from, char to) {
    for (char& c : s)
        if (c == from) c = to;
    return s;
}

bool WildcardMatch(const std::string& text, const std::string& pattern, char any, char one) {
    // Iterative match with backtracking to the last "*": linear in practice.
    std::size_t t = 0, p = 0, starP = std::string::npos, starT = 0;
    while (t < text.size()) {
        // A "*" records its pattern position and the text position it started at, and is first
        // tried as an empty run.
        if (p < pattern.size() && pattern[p] == any) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == one || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == any) ++p;
    return p == pattern.size();
}

} // namespace kr
