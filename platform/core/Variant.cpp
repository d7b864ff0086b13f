/*
 * Converts and compares the tagged values of Variant. Each conversion switches on the kind, which
 * is the index of the active alternative, and reads that alternative with std::get by the same
 * index, so the Kind enumeration and the Storage alternatives must stay in the same order. Text
 * kinds are parsed on demand through Trim with StrToInt64 or strtold and raise EConvertError when
 * the text is no number; reals are written through RealToStr.
 */
#include "Variant.h"

#include "Exceptions.h"
#include "Text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kr {

bool Variant::IsInteger() const {
    switch (GetKind()) {
    case Kind::Int8: case Kind::Int16: case Kind::Int32: case Kind::Int64:
    case Kind::UInt8: case Kind::UInt16: case Kind::UInt32:
        return true;
    default:
        return false;
    }
}

bool Variant::IsUnsigned() const {
    const Kind k = GetKind();
    return k == Kind::UInt8 || k == Kind::UInt16 || k == Kind::UInt32;
}

bool Variant::IsReal() const {
    const Kind k = GetKind();
    return k == Kind::Real32 || k == Kind::Real64 || k == Kind::Real80 || k == Kind::Currency;
}

std::string RealToStr(long double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    char buf[64];
    // %.15Lg gives at most 15 significant digits without trailing zeros and uses exponent form
    // when the decimal exponent is below -4 or at least 15.
    std::snprintf(buf, sizeof buf, "%.15Lg", v);
    std::string s(buf);
    // Exponent as the class library writes it: "E+", at least two digits dropped to the minimum.
    const auto e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        // Example: 1.5e-07 comes out of snprintf as "1.5e-07" and leaves as "1.5E-7"; 1e+20
        // becomes "1E+20".
        const char sign = exp[0] == '-' ? '-' : '+';
        if (exp[0] == '-' || exp[0] == '+') exp.erase(0, 1);
        while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
        s = mant + "E" + sign + exp;
    }
    return s;
}

std::string Variant::ToString() const {
    switch (GetKind()) {
    case Kind::Empty: return {};
    case Kind::Int8: return IntToStr(std::get<1>(v_));
    case Kind::Int16: return IntToStr(std::get<2>(v_));
    case Kind::Int32: return IntToStr(std::get<3>(v_));
    case Kind::Int64: return IntToStr(std::get<4>(v_));
    case Kind::UInt8: return IntToStr(std::get<5>(v_));
    case Kind::UInt16: return IntToStr(std::get<6>(v_));
    case Kind::UInt32: return IntToStr(std::get<7>(v_));
    // A count of ten-thousandths: 12345 is written as 1.2345.
    case Kind::Currency: return RealToStr(static_cast<long double>(std::get<8>(v_).value) / 10000.0L);
    case Kind::Real32: return RealToStr(std::get<9>(v_));
    case Kind::Real64: return RealToStr(std::get<10>(v_));
    case Kind::Real80: return RealToStr(std::get<11>(v_).value);
    case Kind::Boolean: return std::get<12>(v_) ? "TRUE" : "FALSE";
    case Kind::Char: return std::string(1, std::get<13>(v_));
    case Kind::String: return std::get<14>(v_);
    }
    return {};
}

long double Variant::ToReal() const {
    switch (GetKind()) {
    case Kind::Empty: return 0;
    case Kind::Int8: return std::get<1>(v_);
    case Kind::Int16: return std::get<2>(v_);
    case Kind::Int32: return std::get<3>(v_);
    case Kind::Int64: return static_cast<long double>(std::get<4>(v_));
    case Kind::UInt8: return std::get<5>(v_);
    case Kind::UInt16: return std::get<6>(v_);
    case Kind::UInt32: return std::get<7>(v_);
    case Kind::Currency: return static_cast<long double>(std::get<8>(v_).value) / 10000.0L;
    case Kind::Real32: return std::get<9>(v_);
    case Kind::Real64: return std::get<10>(v_);
    case Kind::Real80: return std::get<11>(v_).value;
    // True reads as -1, so ToInt64 and ToBool of a Boolean go through this value.
    case Kind::Boolean: return std::get<12>(v_) ? -1 : 0;
    case Kind::Char:
    case Kind::String: {
        // Blanks are trimmed, then strtold, which reads the decimal point of the current
        // LC_NUMERIC locale, must consume all the rest: " 1.5 " gives 1.5, "1.5x" or "" raises
        // EConvertError.
        const std::string t = Trim(ToString());
        char* end = nullptr;
        const long double r = std::strtold(t.c_str(), &end);
        if (t.empty() || end == nullptr || *end != '\0')
            throw EConvertError("'" + ToString() + "' is not a valid floating point value");
        return r;
    }
    }
    return 0;
}

std::int64_t Variant::ToInt64() const {
    switch (GetKind()) {
    case Kind::Int8: return std::get<1>(v_);
    case Kind::Int16: return std::get<2>(v_);
    case Kind::Int32: return std::get<3>(v_);
    case Kind::Int64: return std::get<4>(v_);
    case Kind::UInt8: return std::get<5>(v_);
    case Kind::UInt16: return std::get<6>(v_);
    case Kind::UInt32: return std::get<7>(v_);
    case Kind::Char:
    // Text goes through StrToInt64, so "2.5" raises EConvertError here although ToReal accepts it.
    case Kind::String: return StrToInt64(ToString());
    // Empty, Currency, reals and Boolean: ToReal rounded half away from zero, so 2.5 gives 3, -2.5
    // gives -3, Empty gives 0 and true gives -1.
    default: return static_cast<std::int64_t>(std::llroundl(ToReal()));
    }
}

bool Variant::ToBool() const {
    switch (GetKind()) {
    case Kind::Empty: return false;
    case Kind::Boolean: return std::get<12>(v_);
    case Kind::Char:
    case Kind::String: {
        // The word is matched after trimming and in any letter case; any other text must parse as
        // a number through ToReal, which raises EConvertError otherwise.
        const std::string t = UpperCaseAscii(Trim(ToString()));
        if (t == "TRUE") return true;
        if (t == "FALSE") return false;
        return ToReal() != 0;
    }
    default: return ToReal() != 0;
    }
}

bool Variant::Equals(const Variant& other) const {
    // Every integer kind fits in int64, so integers of different kinds compare exactly, without
    // going through long double.
    if (IsInteger() && other.IsInteger()) return ToInt64() == other.ToInt64();
    // Mixed numeric kinds compare through long double: FromInt32(1), FromReal64(1.0) and
    // FromCurrency(10000) are all equal.
    if (IsNumeric() && other.IsNumeric()) return ToReal() == other.ToReal();
    const Kind a = GetKind();
    const Kind b = other.GetKind();
    const bool textA = a == Kind::String || a == Kind::Char;
    const bool textB = b == Kind::String || b == Kind::Char;
    // A Char equals a one-character String holding the same byte.
    if (textA && textB) return ToString() == other.ToString();
    // Remaining mixes compare the storage, where different alternatives are never equal: the
    // String "1" does not equal Int32 1, a Boolean equals only a Boolean, and two Empty values are
    // equal.
    return v_ == other.v_;
}

} // namespace kr
