#pragma once

#include "Control.h"

#include "platform/core/StringList.h"

#include <memory>

class QListView;

namespace kr {

class TListBox;

// The list box's items with their objects. Adding to a sorted list box puts the
// item at its sorted place (after equal texts) and answers that place. The
// search for a text is exact. Changing the items raises no OnItemFocus; deleting
// the selected item leaves no item selected.
class TListBoxItems : public TStrings {
public:
    explicit TListBoxItems(TListBox& box) : box_(box) {}

    int Count() const override;
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObjectRef GetObject(int index) const override;
    void PutObject(int index, TObjectRef obj) override;
    int AddObject(const std::string& s, TObjectRef obj) override;
    void Insert(int index, const std::string& s, TObjectRef obj = 0) override;
    void Delete(int index) override;
    void Clear() override;
    int IndexOf(const std::string& s) const override;
    void AddObjects(TStringItems items) override;
    bool Sorted() const override;
    std::uint64_t ChangeCount() const override { return changes_; }
    void Unselect() override;

protected:
    void SetUpdateState(bool updating) override;

private:
    QListView* List() const;
    void CheckIndex(int index) const;
    // Counts the change and lets the list remember what it showed before it.
    void Changing();
    TListBox& box_;
    std::uint64_t changes_ = 1;
};

// A list of texts with one selected item. OnItemFocus runs for the item that
// becomes the selected one, whether the user picks it or code sets ItemIndex to
// another index (then before the setting returns). The same index, or one where
// no item is, runs nothing.
class TListBox : public TControl {
public:
    static constexpr const char* kClassName = "TListBox";

    explicit TListBox(TComponent* owner);

    TStrings& Items() { return *items_; }
    const TStrings& Items() const { return *items_; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    void Clear() { items_->Clear(); }

    TItemFocusEvent OnItemFocus;

    bool SetProperty(const std::string& name, const TPropValue& value) override;
    bool BindEvent(const std::string& name, const std::any& handler) override;

private:
    friend class TListBoxItems;
    QListView* List() const;
    std::unique_ptr<TListBoxItems> items_;
    bool sorted_ = false;
    int itemHeight_ = 16;
};

} // namespace kr
