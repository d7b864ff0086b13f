#pragma once

#include <functional>
#include <string>
#include <typeindex>

namespace kr {

class TComponent;

// The class registry: form data names component classes, the loader creates them
// by that name. Each class to be named in form data is registered first.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;

void RegisterClass(const std::string& name, std::type_index type, TComponentFactory factory);

// RegisterClasses<TfrmKeyroll, TListBox, ...>(): every class gives its kClassName.
template <class... T>
void RegisterClasses() {
    (RegisterClass(T::kClassName, typeid(T), [](TComponent* owner) -> TComponent* { return new T(owner); }), ...);
}

bool IsClassRegistered(const std::string& name);
// Raises EFormDataError for a class that is not registered.
TComponent* CreateRegisteredClass(const std::string& name, TComponent* owner);
// Empty for a class that is not registered.
std::string RegisteredClassName(std::type_index type);

} // namespace kr
