/*
 * Keeps the ownership tree. A component adds itself to its owner's list when built, and when
 * destroyed it first frees its own components and then takes itself out of that list. Free runs
 * BeforeDestruction and then deletes. ClassName prefers the registered name and falls back to the
 * demangled C++ type name.
 */
#include "Component.h"

#include "ClassRegistry.h"

#include <algorithm>
#include <cxxabi.h>
#include <cstdlib>
#include <typeindex>

namespace kr {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    FreeComponents();
    if (owner_) {
        auto& list = owner_->components_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// Each Free deletes the last entry, and that destructor erases it from this list, so the vector
// shrinks until it is empty.
void TComponent::FreeComponents() {
    while (!components_.empty()) components_.back()->Free();
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    for (TComponent* c : components_)
        if (c->name_ == name) return c;
    return nullptr;
}

std::string TComponent::ClassName() const {
    std::string name = RegisteredClassName(typeid(*this));
    if (!name.empty()) return name;
    int status = 0;
    char* d = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    name = (status == 0 && d) ? d : typeid(*this).name();
    std::free(d);
    // Drops the namespace prefix, so kr::TEdit becomes TEdit.
    if (name.rfind("kr::", 0) == 0) name.erase(0, 4);
    return name;
}

void TComponent::Free() {
    // A Free reached again from BeforeDestruction or from the destructor returns here, so the
    // object is deleted only once.
    if (freeing_) return;
    freeing_ = true;
    BeforeDestruction();
    delete this;
}

bool TComponent::SetProperty(const std::string& name, const TPropValue& value) {
    if (name == "Name") {
        name_ = PropString(value);
        return true;
    }
    return false;
}

bool TComponent::BindEvent(const std::string&, const std::any&) { return false; }

bool TComponent::AcceptChild(TComponent*) { return false; }

} // namespace kr
