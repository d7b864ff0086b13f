#pragma once

#include "Control.h"

#include "platform/core/StringList.h"

#include <memory>

class QButtonGroup;

namespace kr {

class TRadioGroup;

// The radio group's item texts; every change rebuilds the buttons.
class TRadioItems : public TStringList {
public:
    explicit TRadioItems(TRadioGroup& group) : group_(group) {}
    void Put(int index, const std::string& s) override;
    int AddObject(const std::string& s, TObjectRef obj) override;
    void Insert(int index, const std::string& s, TObjectRef obj = 0) override;
    void Delete(int index) override;
    void Clear() override;

private:
    TRadioGroup& group_;
};

// A framed group of radio buttons, one per item. A user's click selects the item
// and then raises OnClick; setting ItemIndex from code raises nothing.
class TRadioGroup : public TControl {
public:
    static constexpr const char* kClassName = "TRadioGroup";

    explicit TRadioGroup(TComponent* owner);

    TStrings& Items() { return *items_; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    TNotifyEvent OnClick;

    bool SetProperty(const std::string& name, const TPropValue& value) override;
    bool BindEvent(const std::string& name, const std::any& handler) override;

private:
    friend class TRadioItems;
    void RebuildButtons();
    std::unique_ptr<TRadioItems> items_;
    QButtonGroup* buttons_;
    std::string caption_;
};

} // namespace kr
