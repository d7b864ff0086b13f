/*
 * Backs the group box with a QGroupBox. The caption is stored as given and shown through
 * CaptionToQt, and Caption is the one property it handles itself.
 */
#include "GroupBox.h"

#include "WidgetText.h"

#include <QGroupBox>

namespace kr {

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
    SetWidget(new QGroupBox());
    SetBounds(0, 0, 185, 105);
}

void TGroupBox::SetCaption(const std::string& caption) {
    caption_ = caption;
    static_cast<QGroupBox*>(Widget())->setTitle(CaptionToQt(caption));
}

bool TGroupBox::SetProperty(const std::string& name, const TPropValue& value) {
    if (name != "Caption") return TWinControl::SetProperty(name, value);
    SetCaption(PropString(value));
    return true;
}

} // namespace kr
