#pragma once

#include "Component.h"
#include "KeyCodes.h"

#include <QMenuBar>  // MenuBar() converts its QPointer inline
#include <QPointer>

#include <string>
#include <vector>

class QAction;
class QMenu;

namespace kr {

// The class library's commands a menu entry may carry besides its handler.
// cmClose closes the form; the help commands go to the application's help and do
// nothing without a help file; cmNew, cmOpen, cmFile and cmHelp mark entries and
// cause nothing.
enum TMenuCommand { cmNone, cmClose, cmHelpContents, cmHelpIndex, cmHelpOnHelp, cmNew, cmOpen, cmFile, cmHelp };

// One menu entry; an entry with entries of its own opens a menu. Caption "-"
// makes a separator, "~" marks the mnemonic letter.
class TMenuItem : public TComponent {
public:
    static constexpr const char* kClassName = "TMenuItem";

    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    QAction* Action() const { return action_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    void Add(TMenuItem* item);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TKeyCode ShortCut() const { return shortCut_; }
    void SetShortCut(TKeyCode word);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    TMenuCommand Command() const { return command_; }
    void SetCommand(TMenuCommand command) { command_ = command; }

    // What choosing the entry does: the command, then OnClick.
    void Click();

    TNotifyEvent OnClick;

    bool SetProperty(const std::string& name, const TPropValue& value) override;
    bool BindEvent(const std::string& name, const std::any& handler) override;
    bool AcceptChild(TComponent* child) override;

private:
    QPointer<QAction> action_;
    QPointer<QMenu> menu_;
    std::vector<TMenuItem*> items_;
    TMenuItem* parentItem_ = nullptr;
    std::string caption_;
    TKeyCode shortCut_ = 0;
    bool checked_ = false;
    bool enabled_ = true;
    TMenuCommand command_ = cmNone;
};

// The menu bar of a form (the form's Menu property shows it).
class TMainMenu : public TComponent {
public:
    static constexpr const char* kClassName = "TMainMenu";

    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;

    QMenuBar* MenuBar() const { return bar_; }
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    void Add(TMenuItem* item);

    bool AcceptChild(TComponent* child) override;

private:
    QPointer<QMenuBar> bar_;
    std::vector<TMenuItem*> items_;
};

} // namespace kr
