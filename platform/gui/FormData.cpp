/*
 * Turns form data text into a tree of Object records (Parser) and applies that tree to a form
 * (Loader). Registration stores the raw text under the class named by its first header and checks
 * only that header; the whole text is parsed again on each LoadFormData. The Loader creates
 * components depth first, each owned by the form and placed by its enclosing object. It binds
 * "On…" identifiers to published handlers and defers identifiers that name components until all of
 * them exist. Finally it checks that every published field is filled and sets the tab order.
 */
#include "FormData.h"

#include "ClassRegistry.h"
#include "Form.h"

#include "platform/core/Codepage.h"
#include "platform/core/Text.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace kr {

namespace {

struct Property {
    std::string name;
    TPropValue value;
    // This is the 1-based source line, used in error messages.
    int line;
};

struct Object {
    std::string name;
    std::string className;
    int line = 0;
    std::vector<Property> properties;
    std::vector<Object> children;
};

// The map is built on first use, so it exists whenever RegisterFormData is first called.
std::map<std::string, std::string>& Texts() {
    static std::map<std::string, std::string> texts;
    return texts;
}

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// A '.' is allowed inside a name but not as its first character.
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Reads the form data text line by line into an object tree.
class Parser {
public:
    Parser(const std::string& text, std::string what) : what_(std::move(what)) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) lines_.push_back(Trim(line));
    }

    // The text must hold exactly one root object; any non-blank, non-comment line after its "end"
    // fails.
    Object ParseForm() {
        SkipBlank();
        if (pos_ >= lines_.size()) Fail("the text is empty");
        Object root = ParseObject();
        SkipBlank();
        if (pos_ < lines_.size()) Fail("text after the form's last \"end\"");
        return root;
    }

    // "object Name: Class" of the current line.
    void ParseHeader(Object& obj) {
        // A blank text has no line to read a header from.
        if (pos_ >= lines_.size()) Fail("expected \"object Name: Class\"");
        const std::string& l = lines_[pos_];
        obj.line = static_cast<int>(pos_) + 1;
        // For example, "object lbItems: TListBox" gives the name "lbItems" and the class
        // "TListBox". The 7-character "object " prefix has no colon, so the colon is found at
        // index 7 or later.
        if (l.rfind("object ", 0) != 0) Fail("expected \"object Name: Class\"");
        const auto colon = l.find(':');
        if (colon == std::string::npos) Fail("expected \"object Name: Class\"");
        obj.name = Trim(l.substr(7, colon - 7));
        obj.className = Trim(l.substr(colon + 1));
        if (!IsName(obj.name) || !IsName(obj.className)) Fail("expected \"object Name: Class\"");
    }

private:
    static bool IsName(const std::string& s) {
        if (s.empty() || !IsIdentStart(s[0])) return false;
        for (char c : s)
            if (!IsIdentChar(c)) return false;
        return true;
    }

    [[noreturn]] void Fail(const std::string& message) const {
        // The line reported is the line being read when the fault appears.
        throw EFormDataError("Form data of " + what_ + ", line " + std::to_string(pos_ + 1) + ": " + message);
    }

    void SkipBlank() {
        while (pos_ < lines_.size() && (lines_[pos_].empty() || lines_[pos_].rfind("//", 0) == 0)) ++pos_;
    }

    Object ParseObject() {
        Object obj;
        ParseHeader(obj);
        ++pos_;
        for (;;) {
            SkipBlank();
            if (pos_ >= lines_.size()) Fail("\"end\" missing for " + obj.name);
            const std::string& l = lines_[pos_];
            if (l == "end") {
                ++pos_;
                return obj;
            }
            if (l.rfind("object ", 0) == 0) {
                obj.children.push_back(ParseObject());
                continue;
            }
            // A property line after a nested object fails, keeping properties before children.
            if (!obj.children.empty()) Fail("properties come before the nested objects");
            obj.properties.push_back(ParseProperty());
        }
    }

    Property ParseProperty() {
        std::string l = lines_[pos_];
        Property p;
        p.line = static_cast<int>(pos_) + 1;
        const auto eq = l.find('=');
        if (eq == std::string::npos) Fail("expected \"Property = value\"");
        p.name = Trim(l.substr(0, eq));
        if (!IsName(p.name)) Fail("expected \"Property = value\"");
        std::string v = Trim(l.substr(eq + 1));
        // A list may go on over further lines up to its ")".
        if (!v.empty() && v[0] == '(')
            while (v.back() != ')' && pos_ + 1 < lines_.size()) v += " " + lines_[++pos_];
        ++pos_;
        p.value = ParseValue(v);
        return p;
    }

    // A quoted text from s[i]; i ends behind the closing quote.
    std::string ParseQuoted(const std::string& s, std::size_t& i) const {
        std::string out;
        ++i;
        for (;;) {
            if (i >= s.size()) Fail("a text is not closed with '");
            if (s[i] == '\'') {
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    out += '\'';
                    i += 2;
                    continue;
                }
                ++i;
                return Utf8ToCp850(out);
            }
            out += s[i++];
        }
    }

    // Tries the forms in this order: quoted text, list, True or False, identifier, number. "True"
    // and "False" are therefore never read as identifiers.
    TPropValue ParseValue(const std::string& s) const {
        if (s.empty()) Fail("a value is missing");
        std::size_t i = 0;
        if (s[0] == '\'') {
            std::string text = ParseQuoted(s, i);
            if (i != s.size()) Fail("unexpected text after the closing '");
            return text;
        }
        if (s[0] == '(') {
            std::vector<std::string> list;
            for (i = 1;;) {
                while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '\t')) ++i;
                if (i >= s.size()) Fail("a list is not closed with )");
                if (s[i] == ')') break;
                if (s[i] != '\'') Fail("a list holds quoted texts only");
                list.push_back(ParseQuoted(s, i));
            }
            // i points at the ")", so it must be the last character.
            if (i + 1 != s.size()) Fail("unexpected text after the list");
            return list;
        }
        if (s == "True") return true;
        if (s == "False") return false;
        if (IsIdentStart(s[0])) {
            if (!IsName(s)) Fail("not a value: " + s);
            return TPropIdent{s};
        }
        try {
            std::size_t used = 0;
            std::int64_t n;
            if (s[0] == '$') {
                // For example, "$0923" gives 2339 with 4 digits used, plus 1 for the "$", which
                // equals the size of 5. "12ab" stops after 2 of 4 characters and fails.
                n = std::stoll(s.substr(1), &used, 16);
                ++used;
            } else if (s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0) {
                n = std::stoll(s.substr(2), &used, 16);
                used += 2;
            } else {
                n = std::stoll(s, &used, 10);
            }
            if (used == s.size()) return n;
        } catch (const std::exception&) {
        }
        Fail("not a value: " + s);
    }

    std::string what_;
    std::vector<std::string> lines_;
    std::size_t pos_ = 0;
};

// Collects every object name, the form's included, so that identifier values naming a component
// can be recognised and deferred.
void CollectNames(const Object& obj, std::set<std::string>& names) {
    names.insert(obj.name);
    for (const auto& c : obj.children) CollectNames(c, names);
}

struct Deferred {
    // These pointers refer to the parsed tree, which LoadFormData keeps alive for the whole Load.
    TComponent* component;
    const Object* object;
    const Property* property;
};

class Loader {
public:
    explicit Loader(TForm& form) : form_(form) {}

    void Load(const Object& root) {
        CollectNames(root, names_);
        form_.SetName(root.name);
        ApplyProperties(form_, root);
        for (const auto& child : root.children) Build(child, form_);
        // Values that name components are set only now, when every component exists, so "Menu =
        // mnuMain" works even when mnuMain is declared later.
        for (const auto& d : deferred_)
            Guard(*d.object, *d.property, [&] { Set(*d.component, *d.property); });
        const auto missing = form_.UnassignedFields();
        if (!missing.empty())
            throw EFormDataError("Form data of " + root.className + ": no component for the published field " +
                                 missing.front());
        form_.ApplyTabOrder();
    }

private:
    template <class F>
    void Guard(const Object& obj, const Property& p, F f) {
        try {
            f();
        } catch (const std::exception& e) {
            throw EFormDataError("Form data of " + form_.ClassName() + ", line " + std::to_string(p.line) + ", " +
                                 obj.name + "." + p.name + ": " + e.what());
        }
    }

    void Set(TComponent& c, const Property& p) {
        if (!c.SetProperty(p.name, p.value)) throw EFormDataError("no such property");
    }

    void ApplyProperties(TComponent& c, const Object& obj) {
        for (const auto& p : obj.properties) {
            const auto* ident = std::get_if<TPropIdent>(&p.value);
            // An identifier under an "On…" name binds an event. An identifier naming a form
            // component is deferred. Everything else, including identifiers such as bkOK or
            // cmClose, is set at once.
            if (ident && p.name.rfind("On", 0) == 0) {
                Guard(obj, p, [&] {
                    const std::any* handler = form_.FindPublishedMethod(ident->name);
                    if (!handler) throw EFormDataError("the form has no published handler " + ident->name);
                    if (!c.BindEvent(p.name, *handler)) throw EFormDataError("no such event");
                });
            } else if (ident && names_.count(ident->name)) {
                deferred_.push_back({&c, &obj, &p});
            } else {
                Guard(obj, p, [&] { Set(c, p); });
            }
        }
    }

    void Build(const Object& obj, TComponent& parent) {
        TComponent* c = nullptr;
        try {
            // The owner is always the form, while parent is the enclosing object, whose
            // AcceptChild decides where the component goes.
            c = CreateRegisteredClass(obj.className, &form_);
            c->SetName(obj.name);
            if (!parent.AcceptChild(c))
                throw EFormDataError(parent.Name() + " cannot hold a " + obj.className);
            // The answer is ignored, because a component without a published field of its name is
            // allowed.
            form_.AssignPublishedField(obj.name, c);
        } catch (const std::exception& e) {
            throw EFormDataError("Form data of " + form_.ClassName() + ", line " + std::to_string(obj.line) + ", " +
                                 obj.name + ": " + e.what());
        }
        // Properties are applied after placement, and the children after the properties.
        ApplyProperties(*c, obj);
        for (const auto& child : obj.children) Build(child, *c);
    }

    TForm& form_;
    std::set<std::string> names_;
    std::vector<Deferred> deferred_;
};

} // namespace

void RegisterFormData(const std::string& text) {
    Object header;
    std::istringstream in(text);
    std::string first;
    // Skips blank and comment lines. If nothing else follows, getline leaves first empty and
    // ParseHeader fails.
    while (std::getline(in, first) && (Trim(first).empty() || Trim(first).rfind("//", 0) == 0)) {
    }
    Parser(Trim(first), "a form").ParseHeader(header);
    // A later text for the same class replaces this one.
    Texts()[header.className] = text;
}

bool HasFormData(const std::string& className) { return Texts().count(className) != 0; }

void LoadFormData(TForm& form) {
    const std::string className = form.ClassName();
    auto it = Texts().find(className);
    if (it == Texts().end()) throw EFormDataError("no form data for " + className);
    const Object root = Parser(it->second, className).ParseForm();
    if (root.className != className)
        throw EFormDataError("Form data of " + className + " declare a " + root.className);
    Loader(form).Load(root);
}

} // namespace kr
