/*
 * Backs the label with a QLabel set to plain text, so markup in a caption shows literally. The
 * caption is stored exactly as given, whatever conversion the display uses.
 */
#include "Label.h"

#include "WidgetText.h"

#include <QLabel>

namespace kr {

TLabel::TLabel(TComponent* owner) : TControl(owner) {
    auto* label = new QLabel();
    label->setTextFormat(Qt::PlainText);
    SetWidget(label);
    SetBounds(0, 0, 65, 20);
}

void TLabel::SetCaption(const std::string& caption) {
    caption_ = caption;
    static_cast<QLabel*>(Widget())->setText(ToQt(caption));
}

// Stored unconverted like any caption; only the shown text takes the file-name conversion.
void TLabel::SetFileNameCaption(const std::string& fileName) {
    caption_ = fileName;
    static_cast<QLabel*>(Widget())->setText(FileNameToQt(fileName));
}

bool TLabel::SetProperty(const std::string& name, const TPropValue& value) {
    if (name != "Caption") return TControl::SetProperty(name, value);
    SetCaption(PropString(value));
    return true;
}

} // namespace kr
