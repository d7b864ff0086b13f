/*
 * Reads typed values from a form property. Each reader succeeds only when the variant holds
 * exactly that alternative; otherwise it throws EFormDataError naming the expected kind.
 */
#include "PropValue.h"

namespace kr {

namespace {
template <class T>
const T& Get(const TPropValue& v, const char* kind) {
    // Example: PropInt on a string throws "expects a number". The returned reference points into
    // v, so it is valid only while v lives.
    if (const T* p = std::get_if<T>(&v)) return *p;
    throw EFormDataError(std::string("expects ") + kind);
}
} // namespace

std::int64_t PropInt(const TPropValue& v) { return Get<std::int64_t>(v, "a number"); }
bool PropBool(const TPropValue& v) { return Get<bool>(v, "True or False"); }
const std::string& PropString(const TPropValue& v) { return Get<std::string>(v, "a quoted text"); }
const std::string& PropIdent(const TPropValue& v) { return Get<TPropIdent>(v, "a name").name; }
const std::vector<std::string>& PropStrings(const TPropValue& v) {
    return Get<std::vector<std::string>>(v, "a list of texts in parentheses");
}

} // namespace kr
