/*
 * Builds menu entries and the menu bar on Qt actions. Each TMenuItem owns one QAction, and it gets
 * a QMenu only when its first child is added, which turns the action into a submenu. Parent and
 * child are linked both ways (items_ and parentItem_), so whichever is destroyed first unlinks
 * itself from the other. A triggered action restores the program's check state and then runs
 * Click, which calls the form's OnMenuCommand, then the command, then OnClick. Form data reaches
 * these classes through SetProperty, BindEvent and AcceptChild.
 */
#include "Menus.h"

#include "Application.h"
#include "EventGuard.h"
#include "Form.h"
#include "WidgetText.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace kr {

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), action_(new QAction()) {
    QObject::connect(action_, &QAction::triggered, [this] {
        // The check mark is the program's to set, not Qt's.
        action_->setChecked(checked_);
        Guarded([this] { Click(); });
    });
}

// Removes itself from the parent's list so the parent never holds a dangling pointer, and clears
// each child's parentItem_ so a child destroyed later does not touch this object. If Qt has
// already destroyed the action or menu, QPointer::data() gives null, and deleting null does
// nothing.
TMenuItem::~TMenuItem() {
    if (parentItem_) {
        auto& list = parentItem_->items_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    for (TMenuItem* i : items_) i->parentItem_ = nullptr;
    delete action_.data();
    delete menu_.data();
}

void TMenuItem::Add(TMenuItem* item) {
    // The submenu is created on the first child only; setMenu makes choosing this entry open it.
    if (!menu_) {
        menu_ = new QMenu();
        action_->setMenu(menu_.data());
    }
    items_.push_back(item);
    item->parentItem_ = this;
    menu_->addAction(item->Action());
}

void TMenuItem::SetCaption(const std::string& caption) {
    caption_ = caption;
    // A separator draws its text in some styles; it has none.
    const bool separator = caption == "-";
    action_->setSeparator(separator);
    action_->setText(separator ? QString() : CaptionToQt(caption));
}

void TMenuItem::SetShortCut(TKeyCode word) {
    shortCut_ = word;
    action_->setShortcut(ShortCutToKeySequence(word));
    // The key works only while the window the action belongs to is active.
    action_->setShortcutContext(Qt::WindowShortcut);
}

void TMenuItem::SetChecked(bool checked) {
    checked_ = checked;
    // An entry becomes checkable only once Checked has been set, even if it was set to false.
    action_->setCheckable(true);
    action_->setChecked(checked);
}

void TMenuItem::SetEnabled(bool enabled) {
    enabled_ = enabled;
    action_->setEnabled(enabled);
}

void TMenuItem::Click() {
    // OnMenuCommand runs before the command, and OnClick still runs after cmClose has closed the
    // form. The help commands need Application; cmNone, cmNew, cmOpen, cmFile and cmHelp fall to
    // the default case and do nothing.
    if (TForm* form = OwnerForm(this); form && form->OnMenuCommand) form->OnMenuCommand(this);
    switch (command_) {
    case cmClose:
        if (TForm* form = OwnerForm(this)) form->Close();
        break;
    case cmHelpContents:
        if (Application) Application->Help().Contents();
        break;
    case cmHelpIndex:
        if (Application) Application->Help().Index();
        break;
    case cmHelpOnHelp:
        if (Application) Application->Help().HelpOnHelp();
        break;
    default:
        break;
    }
    if (OnClick) OnClick(this);
}

bool TMenuItem::SetProperty(const std::string& name, const TPropValue& value) {
    if (name == "Caption") SetCaption(PropString(value));
    else if (name == "ShortCut") SetShortCut(static_cast<TKeyCode>(PropInt(value)));
    else if (name == "Checked") SetChecked(PropBool(value));
    else if (name == "Enabled") SetEnabled(PropBool(value));
    else if (name == "Hint") action_->setStatusTip(ToQt(PropString(value)));
    else if (name == "Command") {
        static const std::pair<const char*, TMenuCommand> kCommands[] = {
            {"cmNone", cmNone}, {"cmClose", cmClose}, {"cmHelpContents", cmHelpContents},
            {"cmHelpIndex", cmHelpIndex}, {"cmHelpOnHelp", cmHelpOnHelp}, {"cmNew", cmNew},
            {"cmOpen", cmOpen}, {"cmFile", cmFile}, {"cmHelp", cmHelp}};
        // The identifier is matched exactly against the table. For example, "cmSave" throws
        // "unknown command cmSave".
        const std::string& id = PropIdent(value);
        auto it = std::find_if(std::begin(kCommands), std::end(kCommands), [&](const auto& c) { return id == c.first; });
        if (it == std::end(kCommands)) throw EFormDataError("unknown command " + id);
        SetCommand(it->second);
    } else return TComponent::SetProperty(name, value);
    return true;
}

bool TMenuItem::BindEvent(const std::string& name, const std::any& handler) {
    if (name != "OnClick") return TComponent::BindEvent(name, handler);
    BindHandler(OnClick, handler, name);
    return true;
}

// Only menu items are taken as children; any other component returns false.
bool TMenuItem::AcceptChild(TComponent* child) {
    auto* item = dynamic_cast<TMenuItem*>(child);
    if (item) Add(item);
    return item != nullptr;
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), bar_(new QMenuBar()) {}

TMainMenu::~TMainMenu() { delete bar_.data(); }

// The action goes straight onto the bar. Top-level items keep a null parentItem_, so their
// destructor leaves this items_ untouched.
void TMainMenu::Add(TMenuItem* item) {
    items_.push_back(item);
    bar_->addAction(item->Action());
}

bool TMainMenu::AcceptChild(TComponent* child) {
    auto* item = dynamic_cast<TMenuItem*>(child);
    if (item) Add(item);
    return item != nullptr;
}

} // namespace kr
