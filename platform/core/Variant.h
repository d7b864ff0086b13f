#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace kr {

// Currency: a signed 64-bit count of ten-thousandths.
struct Currency {
    std::int64_t value = 0;
    bool operator==(const Currency&) const = default;
};

// An 80-bit real held in memory as long double; files use the explicit 10-byte
// encoding of Extended80.h.
struct Real80 {
    long double value = 0;
    bool operator==(const Real80&) const = default;
};

// A value tagged with its kind, carrying single field values between tables or
// streams and their callers.
class Variant {
public:
    enum class Kind {
        Empty, Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32,
        Currency, Real32, Real64, Real80, Boolean, Char, String
    };

    Variant() = default;
    static Variant FromInt8(std::int8_t v) { return Variant(Storage(std::in_place_index<1>, v)); }
    static Variant FromInt16(std::int16_t v) { return Variant(Storage(std::in_place_index<2>, v)); }
    static Variant FromInt32(std::int32_t v) { return Variant(Storage(std::in_place_index<3>, v)); }
    static Variant FromInt64(std::int64_t v) { return Variant(Storage(std::in_place_index<4>, v)); }
    static Variant FromUInt8(std::uint8_t v) { return Variant(Storage(std::in_place_index<5>, v)); }
    static Variant FromUInt16(std::uint16_t v) { return Variant(Storage(std::in_place_index<6>, v)); }
    static Variant FromUInt32(std::uint32_t v) { return Variant(Storage(std::in_place_index<7>, v)); }
    static Variant FromCurrency(std::int64_t tenThousandths) { return Variant(Storage(std::in_place_index<8>, Currency{tenThousandths})); }
    static Variant FromReal32(float v) { return Variant(Storage(std::in_place_index<9>, v)); }
    static Variant FromReal64(double v) { return Variant(Storage(std::in_place_index<10>, v)); }
    static Variant FromReal80(long double v) { return Variant(Storage(std::in_place_index<11>, Real80{v})); }
    static Variant FromBool(bool v) { return Variant(Storage(std::in_place_index<12>, v)); }
    static Variant FromChar(char v) { return Variant(Storage(std::in_place_index<13>, v)); }
    static Variant FromString(std::string v) { return Variant(Storage(std::in_place_index<14>, std::move(v))); }

    Kind GetKind() const { return static_cast<Kind>(v_.index()); }
    bool IsEmpty() const { return GetKind() == Kind::Empty; }
    bool IsInteger() const;   // the signed and unsigned integer kinds
    bool IsUnsigned() const;  // UInt8, UInt16, UInt32
    bool IsReal() const;      // Real32, Real64, Real80, Currency
    bool IsNumeric() const { return IsInteger() || IsReal(); }

    // Conversions of the class library: integers in decimal, a Boolean as "TRUE"
    // or "FALSE", a character as itself, a string unchanged, reals in their
    // shortest general form; empty gives "".
    std::string ToString() const;
    // The text of a String, where it stands; null for any other kind.
    const std::string* StringValue() const { return std::get_if<std::string>(&v_); }
    // Numbers: non-zero is true; strings "TRUE"/"FALSE" (any case) or a number;
    // EConvertError for anything else.
    bool ToBool() const;
    // Integers and reals (reals rounded); strings parsed; EConvertError otherwise.
    std::int64_t ToInt64() const;
    long double ToReal() const;

    // Numbers by numeric value across kinds; texts exactly; otherwise kinds and values.
    bool Equals(const Variant& other) const;
    bool operator==(const Variant& other) const { return Equals(other); }

private:
    using Storage = std::variant<std::monostate, std::int8_t, std::int16_t, std::int32_t, std::int64_t,
                                 std::uint8_t, std::uint16_t, std::uint32_t, Currency, float, double,
                                 Real80, bool, char, std::string>;
    explicit Variant(Storage s) : v_(std::move(s)) {}
    Storage v_;
};

// Real to text as the class library writes it: up to 15 significant digits, no
// trailing zeros, "." as the decimal separator, exponent form for very large or
// small magnitudes.
std::string RealToStr(long double v);

} // namespace kr
