#pragma once

#include "Events.h"

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace kr {

// The root of every component: a name, an owner that frees it, and the hooks
// through which form data sets properties, binds events and nests components.
//
// Create components with CreateComponent<T>(owner) (it runs AfterConstruction, where
// forms load their form data and dialogs build their controls) and end them with
// Free(), which runs BeforeDestruction (OnDestroy) while the object is still whole.
// An owner frees what it still owns, last created first.
class TComponent {
public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }
    // Among the owned components, by exact name; nullptr when none.
    TComponent* FindComponent(const std::string& name) const;
    // The registered class name ("TListBox"), else the C++ name.
    std::string ClassName() const;

    void Free();
    virtual void AfterConstruction() {}
    virtual void BeforeDestruction() {}

    // Form data: false when the class has no property or event of that name.
    virtual bool SetProperty(const std::string& name, const TPropValue& value);
    virtual bool BindEvent(const std::string& name, const std::any& handler);
    // Form data: a component nested in this one's object; false when it cannot hold it.
    virtual bool AcceptChild(TComponent* child);

protected:
    // Frees every owned component now, last created first.
    void FreeComponents();

private:
    TComponent* owner_;
    std::string name_;
    std::vector<TComponent*> components_;
    bool freeing_ = false;
};

template <class T>
T* CreateComponent(TComponent* owner) {
    T* c = new T(owner);
    try {
        c->AfterConstruction();
    } catch (...) {
        delete c;
        throw;
    }
    return c;
}

struct TComponentFree {
    void operator()(TComponent* c) const { c->Free(); }
};
template <class T>
using TOwnedPtr = std::unique_ptr<T, TComponentFree>;

} // namespace kr
