#include "Codepage.h"

#include "Exceptions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>
#include <string>
#include <vector>

namespace kr {

const char* const kProgramCodepage = "IBM850";

namespace {

// Opening a converter costs more than converting a short text, and the dBase stream
// converts every field; so each pair is opened once per thread and kept.
iconv_t Converter(const char* from, const char* to) {
    struct Entry {
        std::string from, to;
        iconv_t cd;
    };
    struct Cache {
        std::vector<Entry> entries;
        ~Cache() {
            for (auto& e : entries) ::iconv_close(e.cd);
        }
    };
    thread_local Cache cache;
    for (auto& e : cache.entries)
        if (e.from == from && e.to == to) {
            ::iconv(e.cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
            return e.cd;
        }
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw EConvertError(std::string("No conversion from ") + from + " to " + to);
    cache.entries.push_back({from, to, cd});
    return cd;
}

} // namespace

std::string ConvertCodepage(const std::string& text, const char* from, const char* to, char substitute, bool lenient) {
    if (text.empty()) return {};
    iconv_t cd = Converter(from, to);
    std::string out;
    out.reserve(text.size() * 2);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buf[1024];
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        const std::size_t r = ::iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno == EILSEQ || errno == EINVAL) {
            // EILSEQ is also what glibc reports for a valid character the target lacks.
            // Skip one source character: a whole UTF-8 sequence, or one byte.
            std::size_t skip = 1;
            const unsigned char c = static_cast<unsigned char>(*in);
            const bool utf8 = std::string(from) == "UTF-8";
            if (utf8) {
                if (c >= 0xF0) skip = 4;
                else if (c >= 0xE0) skip = 3;
                else if (c >= 0xC0) skip = 2;
                if (skip > inLeft) skip = inLeft;
                bool valid = c < 0x80 || (c >= 0xC2 && c <= 0xF4);
                for (std::size_t k = 1; valid && k < skip; ++k)
                    valid = (static_cast<unsigned char>(in[k]) & 0xC0) == 0x80;
                if (!valid) skip = 1;
                if (!valid && !lenient) {
                    throw EConvertError("Invalid character in the text");
                }
            }
            in += skip;
            inLeft -= skip;
            out += substitute;
            continue;
        }
        throw EConvertError("Code page conversion failed");
    }
    return out;
}

std::string Cp850ToUtf8(const std::string& s) { return ConvertCodepage(s, kProgramCodepage, "UTF-8"); }

std::string Utf8ToCp850(const std::string& s) { return ConvertCodepage(s, "UTF-8", kProgramCodepage); }

namespace {

// The code point of the UTF-8 sequence at `i`, and i past it; U+FFFD and one byte
// on for a sequence that is not whole.
std::uint32_t NextCodePoint(const std::string& s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    const std::size_t n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (n == 0 || i + n > s.size()) return 0xFFFD;
    std::uint32_t cp = c & (0x3F >> n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    i += n;
    return cp;
}

// The characters of code page 850's upper half with their bytes, by code point.
struct tHighHalf {
    std::array<std::pair<std::uint32_t, unsigned char>, 128> chars;
    tHighHalf() {
        for (int b = 0x80; b <= 0xFF; ++b) {
            const std::string utf8 = Cp850ToUtf8(std::string(1, static_cast<char>(b)));
            std::size_t i = 0;
            chars[b - 0x80] = {utf8.empty() ? 0xFFFD : NextCodePoint(utf8, i), static_cast<unsigned char>(b)};
        }
        std::sort(chars.begin(), chars.end());
    }
};

} // namespace

std::uint32_t Utf8ToCp850Exact(const std::string& utf8, std::string& out) {
    static const tHighHalf high;
    out.clear();
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::uint32_t cp = NextCodePoint(utf8, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        const auto at = std::lower_bound(high.chars.begin(), high.chars.end(), std::pair{cp, static_cast<unsigned char>(0)});
        if (at == high.chars.end() || at->first != cp || cp == 0xFFFD) return cp;
        out += static_cast<char>(at->second);
    }
    return 0;
}

std::string LocaleToCp850(const std::string& s) {
    std::setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    const std::string from = (cs && *cs && std::string(cs) != "ANSI_X3.4-1968") ? cs : "UTF-8";
    return ConvertCodepage(s, from.c_str(), kProgramCodepage);
}

} // namespace kr
