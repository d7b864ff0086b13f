#pragma once

#include "Control.h"

#include <any>
#include <functional>
#include <map>
#include <string>

namespace kr {

class TMainMenu;
class FormWindow;

// A window: the form's client area holds its controls, the menu bar sits above
// it. A form class publishes the fields and handlers that its form data name:
//
//   class TfrmSample : public TForm {
//   public:
//       static constexpr const char* kClassName = "TfrmSample";
//       TListBox* lbItems = nullptr;
//       explicit TfrmSample(TComponent* owner) : TForm(owner) {
//           Publish("lbItems", lbItems);
//           Publish("lbItemsOnItemFocus", &TfrmSample::lbItemsOnItemFocus);
//       }
//       void lbItemsOnItemFocus(TComponent* Sender, std::int32_t Index);
//   };
//
// CreateComponent<TfrmSample>(owner) then loads the form data registered for
// "TfrmSample" (FormData.h), fills the published fields, binds the handlers and
// runs OnCreate.
class TForm : public TWinControl {
public:
    static constexpr const char* kClassName = "TForm";

    explicit TForm(TComponent* owner);
    ~TForm() override;

    QWidget* ClientWidget() const override;
    FormWindow* Window() const;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    void SetClientSize(int width, int height);
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);

    void Show();
    // Shows the form modally and answers how it was closed; mrNone when it never
    // closed itself (the application ended while it was open).
    TModalResult ShowModal();
    // Asks OnCloseQuery; answers whether the form closed.
    bool Close();
    TModalResult ModalResult() const { return modalResult_; }
    // A result other than mrNone closes a modal form (if its close query agrees).
    void SetModalResult(TModalResult result);
    bool IsModal() const { return modal_; }
    // OnSetupShow has run: the form was shown at least once.
    bool WasShown() const { return shown_; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnResize;
    TNotifyEvent OnSetupShow;
    TCloseQueryEvent OnCloseQuery;
    // The form is no longer the active window because a window that is not the
    // application's own modal dialog, message box or menu took over (the user
    // went to another program).
    TNotifyEvent OnDeactivate;
    // Runs before the command of any entry of the form's menus (Sender: the entry),
    // shortcuts included.
    TNotifyEvent OnMenuCommand;

    // Published members, found by name when the form data are loaded.
    template <class T>
    void Publish(const std::string& name, T*& field) {
        publishedFields_[name] = [&field](TComponent* c) {
            T* t = dynamic_cast<T*>(c);
            if (t) field = t;
            return t != nullptr;
        };
    }
    template <class C, class... A>
    void Publish(const std::string& name, void (C::*method)(A...)) {
        C* self = static_cast<C*>(this);
        publishedMethods_[name] = std::function<void(A...)>([self, method](A... a) { (self->*method)(a...); });
    }
    // nullptr when no handler of that name is published.
    const std::any* FindPublishedMethod(const std::string& name) const;
    // Raises EFormDataError when the field's class does not fit; false when no such field.
    bool AssignPublishedField(const std::string& name, TComponent* component);
    // Names of published fields that no component of the form data has filled.
    std::vector<std::string> UnassignedFields() const;

    bool SetProperty(const std::string& name, const TPropValue& value) override;
    bool BindEvent(const std::string& name, const std::any& handler) override;
    bool AcceptChild(TComponent* child) override;
    void Place() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;
    // Runs OnDestroy to its end now, unless a run of it has ended. A run that waits
    // in a nested loop (a box that asks) is left behind: it must never resume, so
    // this is the last thing the process does before it ends.
    void FinishDestruction();

    // Called by the window (FormWindow), not by form code.
    bool QueryClose();
    void WindowClosed(int qtResult);
    void WindowResized();
    void WindowDeactivated();
    void ApplyTabOrder();

protected:
    void Resized() override;
    // Window kind: a dialog gets a dialog's frame.
    void MakeDialogWindow();

private:
    void SetupShowOnce();

    std::string caption_;
    TMainMenu* menu_ = nullptr;
    int frameWidth_ = 8, frameHeight_ = 30;  // outer size minus client size
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    bool created_ = false;
    bool shown_ = false;
    bool destroying_ = false;  // OnDestroy has begun
    bool destroyed_ = false;   // a run of it has ended
    std::map<std::string, std::function<bool(TComponent*)>> publishedFields_;
    std::map<std::string, std::any> publishedMethods_;
    std::map<std::string, bool> assigned_;
};

// The form that owns `component` (or is it); nullptr when none.
TForm* OwnerForm(TComponent* component);

} // namespace kr
