/*
 * Implements the form as a FormWindow that wraps the Qt window. Sizes are kept as outer sizes, the
 * client size plus a frame allowance, and positions are counted from the screen's lower left
 * corner. Show and ShowModal first run the one-time setup. A modal result comes either from
 * SetModalResult or from the window closing through WindowClosed. After construction, the form
 * data build the components and bind the handlers before OnCreate runs. OnDestroy runs once,
 * guarded against re-entry by the destroying_ and destroyed_ flags.
 */
#include "Form.h"

#include "Application.h"
#include "EventGuard.h"
#include "FormData.h"
#include "FormWindow.h"
#include "Menus.h"
#include "ProgramFont.h"
#include "WidgetText.h"

#include <QGuiApplication>
#include <QApplication>
#include <QScreen>

#include <algorithm>
#include <climits>

namespace kr {

QFont ProgramFont() {
    QFont f(QStringLiteral("sans-serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(9);
    f.setBold(true);
    return f;
}

QFont DialogFont() {
    QFont f = ProgramFont();
    f.setBold(false);
    return f;
}

// Walks up the owner chain, starting with the component itself, and answers the first TForm it
// meets.
TForm* OwnerForm(TComponent* component) {
    for (; component; component = component->Owner())
        if (auto* form = dynamic_cast<TForm*>(component)) return form;
    return nullptr;
}

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    // With Qt::Window the form stays a separate top-level window even when it is a child of the
    // owner form's widget.
    auto* window = new FormWindow(this);
    if (TForm* parent = OwnerForm(owner)) window->setParent(parent->Widget(), Qt::Window);
    window->setWindowFlags(Qt::Window);
    window->setFont(ProgramFont());
    SetWidget(window);
    // The default 300 by 200 client area plus the default frame of 8 by 30 gives an outer size of
    // 308 by 230.
    SetBounds(0, 0, 300 + frameWidth_, 200 + frameHeight_);
}

TForm::~TForm() {
    FreeComponents();
    if (Window()) Window()->ForgetForm();
}

// Relies on the constructor having set a FormWindow as the widget.
FormWindow* TForm::Window() const { return static_cast<FormWindow*>(Widget()); }

QWidget* TForm::ClientWidget() const { return Window() ? Window()->Client() : nullptr; }

void TForm::MakeDialogWindow() {
    Window()->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void TForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    Window()->setWindowTitle(ToQt(caption));
}

void TForm::SetClientSize(int width, int height) {
    // Negative sizes count as 0; the stored value is the outer size, so the frame is added back.
    width_ = std::max(0, width) + frameWidth_;
    height_ = std::max(0, height) + frameHeight_;
    Place();
}

// For example, on a 1024 by 768 screen a window 308 by 230 with left_ 900 and bottom_ 0 moves to x
// = min(900, 716) = 716 and y = 768 − 0 − 230 = 538. A negative bottom_ is clamped to the screen's
// bottom edge.
void TForm::Place() {
    FormWindow* w = Window();
    if (!w) return;
    w->SetClientSize(std::max(0, width_ - frameWidth_), std::max(0, height_ - frameHeight_));
    // The screen's lower left corner is the origin of a window's Left and Bottom.
    int screenWidth = 800, screenHeight = 600;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        screenWidth = s->availableGeometry().width();
        screenHeight = s->availableGeometry().height();
    }
    // Kept on a screen smaller than the one the positions were made for.
    const int x = std::max(0, std::min(left_, screenWidth - width_));
    const int y = std::max(0, std::min(screenHeight - bottom_ - height_, screenHeight - height_));
    w->move(x, y);
    ClientResized();
}

void TForm::SetMenu(TMainMenu* menu) {
    menu_ = menu;
    Window()->SetMenuBar(menu ? menu->MenuBar() : nullptr);
    // A menu bar takes height from the client area, so the controls are laid out again.
    ClientResized();
}

void TForm::WindowResized() {
    // Keeps the frame allowance and rebuilds the outer size from the client size the window now
    // has.
    width_ = ClientWidth() + frameWidth_;
    height_ = ClientHeight() + frameHeight_;
    ClientResized();
}

void TForm::Resized() {
    // Resizes made while the form data are still loading, before created_ is set, do not reach the
    // handler.
    if (created_ && OnResize) OnResize(this);
}

void TForm::SetupShowOnce() {
    if (shown_) return;
    shown_ = true;
    if (OnSetupShow) OnSetupShow(this);
    // The window's first size, as the handler sees it at every later change.
    if (OnResize) OnResize(this);
}

void TForm::Show() {
    SetupShowOnce();
    Window()->show();
}

// Resets the result, so a value from an earlier showing cannot leak into this one.
TModalResult TForm::ShowModal() {
    SetupShowOnce();
    modalResult_ = mrNone;
    modal_ = true;
    // A dialog without a position of its own (those built in code) opens centred over
    // the window that is active, as desktop dialogs do, not in the screen's corner.
    if (left_ == 0 && bottom_ == 0) {
        // Left and Bottom both 0 count as no position. For example, over an active window whose
        // centre is (512, 384), a 308 by 230 frame moves to (358, 269).
        QWidget* w = Window();
        QWidget* over = QApplication::activeWindow();
        QRect area = over && over != w ? over->frameGeometry() : QRect();
        if (area.isEmpty())
            if (QScreen* sc = QGuiApplication::primaryScreen()) area = sc->availableGeometry();
        if (!area.isEmpty()) {
            const QSize size = w->frameGeometry().size();
            w->move(std::max(0, area.center().x() - size.width() / 2),
                    std::max(0, area.center().y() - size.height() / 2));
        }
    }
    Window()->setWindowModality(Qt::ApplicationModal);
    // Blocks in a nested event loop until SetModalResult or a close ends the dialog.
    Window()->exec();
    modal_ = false;
    return modalResult_;
}

bool TForm::Close() {
    // A hidden form has no window to close, so only the close query is asked.
    if (!Window()->isVisible()) return QueryClose();
    return Window()->close();
}

void TForm::SetModalResult(TModalResult result) {
    modalResult_ = result;
    // mrNone, and any result on a form that is not modal, is only stored.
    if (result == mrNone || !modal_) return;
    // Every result other than mrOk leaves as Rejected. modalResult_ still holds the exact value,
    // for example mrYes, because WindowClosed only derives a result when it is mrNone.
    Window()->done(result == mrOk ? QDialog::Accepted : QDialog::Rejected);
}

bool TForm::QueryClose() {
    bool canClose = true;
    if (OnCloseQuery) Guarded([&] { OnCloseQuery(this, canClose); });
    // A refused close also drops a result set by SetModalResult, so the modal form stays open with
    // no result.
    if (!canClose) modalResult_ = mrNone;
    return canClose;
}

void TForm::WindowClosed(int qtResult) {
    if (modalResult_ == mrNone) modalResult_ = qtResult == QDialog::Accepted ? mrOk : mrCancel;
    // Closing the main form ends the application.
    if (Application && Application->MainForm() == this) Application->Terminate();
}

void TForm::WindowDeactivated() {
    if (OnDeactivate) Guarded([&] { OnDeactivate(this); });
}

const std::any* TForm::FindPublishedMethod(const std::string& name) const {
    auto it = publishedMethods_.find(name);
    return it == publishedMethods_.end() ? nullptr : &it->second;
}

bool TForm::AssignPublishedField(const std::string& name, TComponent* component) {
    auto it = publishedFields_.find(name);
    if (it == publishedFields_.end()) return false;
    // The stored setter's dynamic_cast fails when the component's class does not fit the field's
    // type.
    if (!it->second(component))
        throw EFormDataError("the published field " + name + " cannot hold a " + component->ClassName());
    // This marks the name for UnassignedFields, which reports the fields that no component has
    // filled.
    assigned_[name] = true;
    return true;
}

std::vector<std::string> TForm::UnassignedFields() const {
    std::vector<std::string> names;
    for (const auto& [name, setter] : publishedFields_)
        if (!assigned_.count(name)) names.push_back(name);
    return names;
}

bool TForm::SetProperty(const std::string& name, const TPropValue& value) {
    if (name == "Caption") SetCaption(PropString(value));
    else if (name == "ClientWidth") {
        const int v = static_cast<int>(PropInt(value));
        // If the outer width is already larger, the difference becomes the frame allowance; for
        // example, Width 308 with ClientWidth 300 gives a frame of 8. Otherwise the outer width
        // grows to fit, so the order of Width and ClientWidth in the data matters.
        if (width_ > v) frameWidth_ = width_ - v;
        else width_ = v + frameWidth_;
        Place();
    } else if (name == "ClientHeight") {
        const int v = static_cast<int>(PropInt(value));
        if (height_ > v) frameHeight_ = height_ - v;
        else height_ = v + frameHeight_;
        Place();
    } else if (name == "Menu") {
        // The loader defers this name until every component of the form exists.
        auto* menu = dynamic_cast<TMainMenu*>(FindComponent(PropIdent(value)));
        if (!menu) throw EFormDataError("Menu names no main menu of the form");
        SetMenu(menu);
    } else return TWinControl::SetProperty(name, value);
    return true;
}

bool TForm::BindEvent(const std::string& name, const std::any& handler) {
    if (name == "OnCreate") BindHandler(OnCreate, handler, name);
    else if (name == "OnDestroy") BindHandler(OnDestroy, handler, name);
    else if (name == "OnResize") BindHandler(OnResize, handler, name);
    else if (name == "OnSetupShow") BindHandler(OnSetupShow, handler, name);
    else if (name == "OnCloseQuery") BindHandler(OnCloseQuery, handler, name);
    else return TWinControl::BindEvent(name, handler);
    return true;
}

bool TForm::AcceptChild(TComponent* child) {
    // Controls are placed on the form; non-visual components (menus, file dialogs)
    // sit on it without a place.
    TWinControl::AcceptChild(child);
    return true;
}

void TForm::AfterConstruction() {
    // The components are built and the handlers bound before created_ is set and OnCreate runs.
    if (HasFormData(ClassName())) LoadFormData(*this);
    created_ = true;
    if (OnCreate) OnCreate(this);
}

void TForm::BeforeDestruction() {
    // Skips when OnDestroy has already begun, for example through an earlier FinishDestruction.
    if (destroying_) return;
    FinishDestruction();
}

void TForm::FinishDestruction() {
    if (destroyed_) return;
    destroying_ = true;
    if (OnDestroy) Guarded([&] { OnDestroy(this); });
    // This flag is set only after the handler returns, so a run still waiting in a nested loop
    // does not block a later FinishDestruction.
    destroyed_ = true;
}

namespace {
// Builds the chain depth first, with a container's widget before its children. A stable sort puts
// negative TabOrders last, in their original order; for example, 2, −1, 0 become 0, 2, −1.
void CollectTabChain(const TWinControl& container, std::vector<QWidget*>& chain) {
    std::vector<TControl*> kids;
    for (int i = 0; i < container.ControlCount(); ++i) kids.push_back(container.Controls(i));
    std::stable_sort(kids.begin(), kids.end(), [](const TControl* a, const TControl* b) {
        const int ka = a->TabOrder() < 0 ? INT_MAX : a->TabOrder();
        const int kb = b->TabOrder() < 0 ? INT_MAX : b->TabOrder();
        return ka < kb;
    });
    for (TControl* k : kids) {
        if (k->Widget()) chain.push_back(k->Widget());
        if (auto* w = dynamic_cast<TWinControl*>(k)) CollectTabChain(*w, chain);
    }
}
} // namespace

void TForm::ApplyTabOrder() {
    std::vector<QWidget*> chain;
    CollectTabChain(*this, chain);
    // Links each widget to the next, in pairs.
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

} // namespace kr
