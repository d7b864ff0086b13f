/*
 * Builds a radio group from a QGroupBox with a vertical layout and a QButtonGroup whose button ids
 * equal the item indexes. TRadioItems calls RebuildButtons after each change to the list, and
 * RebuildButtons deletes and recreates every button. Only user clicks raise idClicked and so
 * OnClick.
 */
#include "RadioGroup.h"

#include "EventGuard.h"
#include "WidgetText.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kr {

TRadioGroup::TRadioGroup(TComponent* owner) : TControl(owner), items_(std::make_unique<TRadioItems>(*this)) {
    auto* box = new QGroupBox();
    new QVBoxLayout(box);
    buttons_ = new QButtonGroup(box);
    SetWidget(box);
    SetBounds(0, 0, 185, 100);
    QObject::connect(buttons_, &QButtonGroup::idClicked, [this](int) {
        if (OnClick) Guarded([this] { OnClick(this); });
    });
}

void TRadioGroup::RebuildButtons() {
    // The selection is read before the buttons are deleted, since checkedId() becomes -1 once they
    // are gone.
    const int selected = ItemIndex();
    for (QAbstractButton* b : buttons_->buttons()) delete b;
    auto* layout = Widget()->layout();
    for (int i = 0; i < items_->Count(); ++i) {
        auto* b = new QRadioButton(CaptionToQt(items_->Get(i)));
        buttons_->addButton(b, i);
        layout->addWidget(b);
    }
    // Example: with item 3 selected, shrinking to 2 items gives -1 and no button is checked; with
    // item 1 selected, the new button 1 is checked.
    SetItemIndex(selected < items_->Count() ? selected : -1);
}

int TRadioGroup::ItemIndex() const { return buttons_->checkedId(); }

// An index with no button clears the selection, for example -1. An exclusive group will not
// uncheck its checked button, so exclusivity is off for that one step.
void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* b = buttons_->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton* c = buttons_->checkedButton()) {
        buttons_->setExclusive(false);
        c->setChecked(false);
        buttons_->setExclusive(true);
    }
}

void TRadioGroup::SetCaption(const std::string& caption) {
    caption_ = caption;
    static_cast<QGroupBox*>(Widget())->setTitle(CaptionToQt(caption));
}

bool TRadioGroup::SetProperty(const std::string& name, const TPropValue& value) {
    if (name == "Caption") SetCaption(PropString(value));
    else if (name == "ItemIndex") SetItemIndex(static_cast<int>(PropInt(value)));
    else if (name == "Items") {
        // Clear and each Add rebuild all buttons, so n items cause n+1 rebuilds.
        items_->Clear();
        for (const auto& s : PropStrings(value)) items_->Add(s);
    } else return TControl::SetProperty(name, value);
    return true;
}

bool TRadioGroup::BindEvent(const std::string& name, const std::any& handler) {
    if (name != "OnClick") return TControl::BindEvent(name, handler);
    BindHandler(OnClick, handler, name);
    return true;
}

// Each override changes the list first, so RebuildButtons sees the new texts and count.
void TRadioItems::Put(int index, const std::string& s) {
    TStringList::Put(index, s);
    group_.RebuildButtons();
}

int TRadioItems::AddObject(const std::string& s, TObjectRef obj) {
    const int index = TStringList::AddObject(s, obj);
    group_.RebuildButtons();
    return index;
}

void TRadioItems::Insert(int index, const std::string& s, TObjectRef obj) {
    TStringList::Insert(index, s, obj);
    group_.RebuildButtons();
}

void TRadioItems::Delete(int index) {
    TStringList::Delete(index);
    group_.RebuildButtons();
}

void TRadioItems::Clear() {
    TStringList::Clear();
    group_.RebuildButtons();
}

} // namespace kr
