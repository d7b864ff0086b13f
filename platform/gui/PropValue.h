#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace kr {

// A fault in a form's data: syntax, an unknown class, property or handler, a
// value of the wrong kind. Raised while the form is created.
class EFormDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An identifier value: True/False are read as Booleans, anything else stays a
// name (a component of the form, or a constant such as bkOK or cmClose).
struct TPropIdent {
    std::string name;
};

// One property value of the form data. Strings are code page 850 bytes.
using TPropValue = std::variant<std::int64_t, bool, std::string, TPropIdent, std::vector<std::string>>;

std::int64_t PropInt(const TPropValue& v);
bool PropBool(const TPropValue& v);
const std::string& PropString(const TPropValue& v);
const std::string& PropIdent(const TPropValue& v);
const std::vector<std::string>& PropStrings(const TPropValue& v);

} // namespace kr
