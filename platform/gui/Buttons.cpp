/*
 * Builds the push-button controls on Qt's QPushButton: TBitBtn wraps one button, tOKCancelButton
 * places three on a plain QWidget. User clicks run through Guarded, call the OnClick or OnOKClick
 * handler and then set the owning form's modal result through CloseWith. Form data reaches both
 * controls through SetProperty and BindEvent, which handle their own names and hand every other
 * name to TControl.
 */
#include "Buttons.h"

#include "Application.h"
#include "EventGuard.h"
#include "Form.h"
#include "WidgetText.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>

namespace kr {

namespace {
// A button without an owning form only runs its handler; nothing is closed.
void CloseWith(TComponent* button, TModalResult result) {
    if (TForm* form = OwnerForm(button)) form->SetModalResult(result);
}
} // namespace

TBitBtn::TBitBtn(TComponent* owner) : TControl(owner) {
    auto* button = new QPushButton();
    // Auto-default stays off until SetDefault, so focus alone does not make this button the one
    // Enter presses.
    button->setAutoDefault(false);
    SetWidget(button);
    SetBounds(0, 0, 75, 30);
    QObject::connect(button, &QPushButton::clicked, [this] { Guarded([this] { Click(); }); });
}

QPushButton* TBitBtn::Button() const { return static_cast<QPushButton*>(Widget()); }

void TBitBtn::Click() {
    if (OnClick) OnClick(this);
    // The result is read after OnClick, so the handler may still change it with SetModalResult;
    // mrNone leaves the form open.
    if (modalResult_ != mrNone) CloseWith(this, modalResult_);
}

void TBitBtn::SetCaption(const std::string& caption) {
    caption_ = caption;
    Button()->setText(CaptionToQt(caption));
}

void TBitBtn::SetKind(TBitBtnKind kind) {
    kind_ = kind;
    // Only bkOK changes anything; bkCustom keeps the caption, picture, result and default state as
    // they are.
    if (kind != bkOK) return;
    SetGlyph("Ok");
    SetCaption("~Ok");
    SetHint("Click here to accept");
    SetModalResult(mrOk);
    SetDefault(true);
}

void TBitBtn::SetDefault(bool isDefault) {
    // Both Qt flags follow isDefault, so false also removes the auto-default that bkOK set.
    Button()->setAutoDefault(isDefault);
    Button()->setDefault(isDefault);
}

void TBitBtn::SetGlyph(const std::string& name) {
    QStyle::StandardPixmap pixmap;
    if (name == "Ok") pixmap = QStyle::SP_DialogOkButton;
    else if (name == "Cancel") pixmap = QStyle::SP_DialogCancelButton;
    else if (name == "Folder") pixmap = QStyle::SP_DirIcon;
    else throw EFormDataError("unknown glyph " + name);
    Button()->setIcon(QApplication::style()->standardIcon(pixmap));
}

bool TBitBtn::SetProperty(const std::string& name, const TPropValue& value) {
    if (name == "Caption") SetCaption(PropString(value));
    else if (name == "Kind") {
        // Kind comes as an identifier, not a string; bkOK and bkCustom are the only ones known.
        const std::string& kind = PropIdent(value);
        if (kind == "bkOK") SetKind(bkOK);
        else if (kind == "bkCustom") SetKind(bkCustom);
        else throw EFormDataError("unknown button kind " + kind);
    } else if (name == "ModalResult") SetModalResult(static_cast<TModalResult>(PropInt(value)));
    else if (name == "Default") SetDefault(PropBool(value));
    else if (name == "Glyph") SetGlyph(PropString(value));
    else return TControl::SetProperty(name, value);
    return true;
}

bool TBitBtn::BindEvent(const std::string& name, const std::any& handler) {
    if (name != "OnClick") return TControl::BindEvent(name, handler);
    BindHandler(OnClick, handler, name);
    return true;
}

tOKCancelButton::tOKCancelButton(TComponent* owner) : TControl(owner) {
    auto* pair = new QWidget();
    ok_ = new QPushButton(QStringLiteral("Ok"), pair);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), pair);
    help_ = new QPushButton(QStringLiteral("Help"), pair);
    ok_->setGeometry(0, 0, 100, 30);
    cancel_->setGeometry(105, 0, 100, 30);
    help_->setGeometry(210, 0, 100, 30);
    // OK is the Enter button; Cancel and Help have auto-default off so focusing them does not take
    // Enter over.
    ok_->setDefault(true);
    cancel_->setAutoDefault(false);
    help_->setAutoDefault(false);
    SetWidget(pair);
    SetBounds(0, 0, 311, 30);
    // OnOKClick runs before mrOk is set, inside the same Guarded call, so an exception from the
    // handler skips the close.
    QObject::connect(ok_, &QPushButton::clicked, [this] {
        Guarded([this] {
            if (OnOKClick) OnOKClick(this);
            CloseWith(this, mrOk);
        });
    });
    QObject::connect(cancel_, &QPushButton::clicked, [this] { Guarded([this] { CloseWith(this, mrCancel); }); });
    // Help runs outside Guarded and does nothing before an application object exists.
    QObject::connect(help_, &QPushButton::clicked, [] {
        if (Application) Application->Help().Contents();
    });
}

void tOKCancelButton::SetShowHelpButton(bool show) { help_->setVisible(show); }

bool tOKCancelButton::SetProperty(const std::string& name, const TPropValue& value) {
    if (name != "ShowHelpButton") return TControl::SetProperty(name, value);
    SetShowHelpButton(PropBool(value));
    return true;
}

bool tOKCancelButton::BindEvent(const std::string& name, const std::any& handler) {
    if (name != "OnOKClick") return TControl::BindEvent(name, handler);
    BindHandler(OnOKClick, handler, name);
    return true;
}

} // namespace kr
