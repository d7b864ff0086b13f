#pragma once

#include "Component.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace kr {

class TWinControl;

// How a control follows a change of its parent's size.
enum TAlign : int {
    alNone = 0,         // keeps its place measured from the lower left corner
    alClient = 6,       // keeps its distances to all four edges: grows with the parent
    alTopLeft = 11,     // keeps its distances to the left and top edges
    alBottomLeft = 12,  // keeps its distances to the left and bottom edges
    alBottomRight = 14  // keeps its distances to the right and bottom edges
};

// A visible component on a Qt widget. Its place is kept as the class library
// gives it: Left and Bottom of its lower left corner, measured from the lower left
// corner of the parent's client area, and Width x Height; Qt's top-left geometry
// is derived from that whenever either side changes.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    QWidget* Widget() const { return widget_; }
    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Bottom() const { return bottom_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int left, int bottom, int width, int height);
    void SetLeft(int v) { SetBounds(v, bottom_, width_, height_); }
    void SetBottom(int v) { SetBounds(left_, v, width_, height_); }
    virtual void SetWidth(int v) { SetBounds(left_, bottom_, v, height_); }
    virtual void SetHeight(int v) { SetBounds(left_, bottom_, width_, v); }

    int Align() const { return align_; }
    void SetAlign(int align);
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Colours as 0x00RRGGBB; a value with the top bit set is a system colour,
    // which leaves the desktop's own.
    void SetColor(std::uint32_t color);
    void SetPenColor(std::uint32_t color);
    void SetFocus();
    bool Focused() const;

    bool SetProperty(const std::string& name, const TPropValue& value) override;

    // The parent's client area changed by (dw, dh): follow the Align rule.
    void ParentResized(int dw, int dh);
    // Moves the widget to where Left and Bottom say in the parent's current size.
    virtual void Place();

protected:
    // Takes ownership of the control's widget; called once by the constructor.
    void SetWidget(QWidget* widget);

    int left_ = 0, bottom_ = 0, width_ = 0, height_ = 0;

private:
    friend class TWinControl;
    // Takes the control out of its parent's list of controls.
    void LeaveParentList();

    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    int align_ = alNone;
    int tabOrder_ = -1;
    std::string hint_;
    bool enabled_ = true;
    bool visible_ = true;
};

// A control that holds others (the form's client area, a group box).
class TWinControl : public TControl {
public:
    using TControl::TControl;
    ~TWinControl() override;

    // The widget the children are placed in.
    virtual QWidget* ClientWidget() const { return Widget(); }
    int ClientWidth() const;
    int ClientHeight() const;
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

    bool AcceptChild(TComponent* child) override;
    void Place() override;

    // The client area may have a new size: the children follow their Align rules
    // and are placed anew. Qt's resize events and our own size changes call this.
    void ClientResized();

protected:
    // The client area's size has changed (after the children followed).
    virtual void Resized() {}

private:
    friend class TControl;
    std::vector<TControl*> controls_;
    int lastWidth_ = -1, lastHeight_ = -1;
};

// A control owned by `owner` and placed in `parent` by its lower left corner: how
// dialogs built in code make their controls.
template <class T>
T* NewControl(TComponent* owner, TWinControl* parent, int left, int bottom, int width, int height) {
    T* control = new T(owner);
    control->SetParent(parent);
    control->SetBounds(left, bottom, width, height);
    return control;
}

} // namespace kr
