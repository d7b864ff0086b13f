/*
 * Keeps the class registry in one function-local static that is built on first use, whichever call
 * comes first. Factories are found by the name form data uses; a second map gives each C++ type
 * back its registered name.
 */
#include "ClassRegistry.h"

#include "PropValue.h"

#include <map>

namespace kr {

namespace {
struct Registry {
    std::map<std::string, TComponentFactory> factories;
    std::map<std::type_index, std::string> names;
};
Registry& TheRegistry() {
    static Registry r;
    return r;
}
} // namespace

void RegisterClass(const std::string& name, std::type_index type, TComponentFactory factory) {
    auto& r = TheRegistry();
    // Registering a name or a type again replaces the earlier entry.
    r.factories[name] = std::move(factory);
    r.names.insert_or_assign(type, name);
}

bool IsClassRegistered(const std::string& name) { return TheRegistry().factories.count(name) != 0; }

TComponent* CreateRegisteredClass(const std::string& name, TComponent* owner) {
    auto& r = TheRegistry();
    auto it = r.factories.find(name);
    if (it == r.factories.end()) throw EFormDataError("class " + name + " is not registered");
    return it->second(owner);
}

std::string RegisteredClassName(std::type_index type) {
    auto& r = TheRegistry();
    auto it = r.names.find(type);
    return it == r.names.end() ? std::string() : it->second;
}

} // namespace kr
