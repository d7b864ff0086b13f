#pragma once

#include "Control.h"

#include <QPointer>

#include <QPushButton>

namespace kr {

enum TBitBtnKind { bkCustom, bkOK };

// A push button with an optional picture. A button with a modal result closes its
// form with that result after OnClick has run. Kind bkOK gives the library's OK
// button: its picture, caption "~Ok", hint "Click here to accept", result mrOk,
// and it is the default button (Enter) of its dialog.
class TBitBtn : public TControl {
public:
    static constexpr const char* kClassName = "TBitBtn";

    explicit TBitBtn(TComponent* owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind kind);
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }
    void SetDefault(bool isDefault);
    // A picture from the desktop's standard set: "Ok", "Cancel" or "Folder".
    void SetGlyph(const std::string& name);
    // As a user's click does.
    void Click();

    TNotifyEvent OnClick;

    bool SetProperty(const std::string& name, const TPropValue& value) override;
    bool BindEvent(const std::string& name, const std::any& handler) override;

private:
    QPushButton* Button() const;
    std::string caption_;
    TBitBtnKind kind_ = bkCustom;
    TModalResult modalResult_ = mrNone;
};

// The library's button pair: OK (the default button, closes with mrOk after
// OnOKClick) and Cancel (the cancel button, closes with mrCancel), each 100 x 30,
// at 0 and 105 from the pair's left edge; a Help button at 210 unless hidden.
class tOKCancelButton : public TControl {
public:
    static constexpr const char* kClassName = "tOKCancelButton";

    explicit tOKCancelButton(TComponent* owner);

    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    void SetShowHelpButton(bool show);

    TNotifyEvent OnOKClick;

    bool SetProperty(const std::string& name, const TPropValue& value) override;
    bool BindEvent(const std::string& name, const std::any& handler) override;

private:
    QPointer<QPushButton> ok_, cancel_, help_;
};

} // namespace kr
