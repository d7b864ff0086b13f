/*
 * Maps the class library's lower-left placement onto Qt widgets and keeps each container's list of
 * controls in step with the widget parents. A control stores Left, Bottom, Width and Height, and
 * Place derives Qt's top edge from the parent's current client height. A container remembers its
 * last client size; when that size changes, it passes the difference to each child's Align rule
 * and then places the child again. SetProperty maps form-data names onto the setters.
 */
#include "Control.h"

#include "EventHook.h"
#include "WidgetText.h"

#include <QPalette>

#include <algorithm>

namespace kr {

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    // Leaving the parent's list first means that a later ClientResized of the parent no longer
    // reaches this control.
    LeaveParentList();
    // widget_ is a QPointer, so it reads null when Qt has already deleted the widget, for instance
    // together with a parent widget, and the widget is not deleted twice.
    if (QWidget* widget = widget_.data()) {
        // A focused widget that goes loses its focus as it goes; the hooks would pass
        // that on to handlers of a control, and a form, that are freed by now.
        const QObjectList children = widget->children();
        // Iterates over a copy, because deleting a hook removes it from the widget's children.
        for (QObject* child : children)
            if (auto* hook = dynamic_cast<EventHook*>(child)) delete hook;
        delete widget;
    }
}

void TControl::LeaveParentList() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TControl::SetWidget(QWidget* widget) {
    widget_ = widget;
    // The widget stays hidden until SetParent applies Visible, so it does not appear as a window
    // of its own.
    widget_->hide();
}

void TControl::SetParent(TWinControl* parent) {
    // Setting the same parent again returns here, so the control is not listed twice.
    if (parent_ == parent) return;
    LeaveParentList();
    parent_ = parent;
    // Without a widget, only parent_ changes and the control joins no list.
    if (!widget_) return;
    if (parent_) {
        parent_->controls_.push_back(this);
        widget_->setParent(parent_->ClientWidget());
        // Places the widget before showing it, so it appears at its derived geometry.
        Place();
        widget_->setVisible(visible_);
    } else {
        widget_->hide();
        widget_->setParent(nullptr);
    }
}

void TControl::SetBounds(int left, int bottom, int width, int height) {
    left_ = left;
    bottom_ = bottom;
    // Negative sizes clamp to 0, so SetBounds(5, 5, -3, 10) keeps a width of 0.
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    Place();
}

void TControl::Place() {
    if (!widget_) return;
    // Converts to top-left coordinates: in a client area 300 high, Bottom 10 and Height 20 give
    // top 300 - 10 - 20 = 270. Without a parent, top is 0.
    const int top = parent_ ? parent_->ClientHeight() - bottom_ - height_ : 0;
    widget_->setGeometry(left_, top, width_, height_);
}

// Only the stored bounds change here; ClientResized calls Place afterwards.
void TControl::ParentResized(int dw, int dh) {
    switch (align_) {
    case alClient:
        width_ = std::max(0, width_ + dw);
        height_ = std::max(0, height_ + dh);
        break;
    case alTopLeft:
        // Raising Bottom by the growth keeps the top distance: a parent 50 taller moves Bottom up
        // by 50.
        bottom_ += dh;
        break;
    case alBottomRight:
        // Moving Left by the change in width keeps the distance to the right edge.
        left_ += dw;
        break;
    default:  // alNone and alBottomLeft: the lower left corner is the origin already
        break;
    }
}

void TControl::SetAlign(int align) {
    // Any value outside the five TAlign values is a form-data error, and align_ stays as it was.
    if (align != alNone && align != alClient && align != alTopLeft && align != alBottomLeft && align != alBottomRight)
        throw EFormDataError("Align " + std::to_string(align) + " is not supported");
    align_ = align;
}

void TControl::SetHint(const std::string& hint) {
    hint_ = hint;
    if (widget_) widget_->setToolTip(ToQt(hint));
}

void TControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (widget_) widget_->setEnabled(enabled);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    // Showing is applied only when the control has a parent, while hiding applies at once;
    // SetParent applies the stored value later.
    if (widget_ && (parent_ || !visible)) widget_->setVisible(visible);
}

namespace {
void SetRole(QWidget* w, QPalette::ColorRole role, std::uint32_t color) {
    // A value with the top bit set, such as the dialog's 0x8000001A, leaves the palette alone;
    // 0x00FF8000 gives red 255, green 128, blue 0.
    if (!w || (color & 0x80000000u)) return;
    QPalette p = w->palette();
    p.setColor(role, QColor(static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                            static_cast<int>(color & 0xFF)));
    w->setPalette(p);
    // Without autoFillBackground, Qt does not paint the Window colour behind the widget.
    if (role == QPalette::Window) w->setAutoFillBackground(true);
}
} // namespace

void TControl::SetColor(std::uint32_t color) { SetRole(widget_, QPalette::Window, color); }

void TControl::SetPenColor(std::uint32_t color) { SetRole(widget_, QPalette::WindowText, color); }

void TControl::SetFocus() {
    if (widget_) widget_->setFocus(Qt::OtherFocusReason);
}

bool TControl::Focused() const { return widget_ && widget_->hasFocus(); }

// Names not matched here go to TComponent, which handles Name and returns false for anything else.
bool TControl::SetProperty(const std::string& name, const TPropValue& value) {
    if (name == "Left") SetLeft(static_cast<int>(PropInt(value)));
    else if (name == "Bottom") SetBottom(static_cast<int>(PropInt(value)));
    else if (name == "Width") SetWidth(static_cast<int>(PropInt(value)));
    else if (name == "Height") SetHeight(static_cast<int>(PropInt(value)));
    else if (name == "Align") SetAlign(static_cast<int>(PropInt(value)));
    else if (name == "TabOrder") SetTabOrder(static_cast<int>(PropInt(value)));
    else if (name == "Hint") SetHint(PropString(value));
    else if (name == "Enabled") SetEnabled(PropBool(value));
    else if (name == "Visible") SetVisible(PropBool(value));
    else if (name == "Color") SetColor(static_cast<std::uint32_t>(PropInt(value)));
    else if (name == "PenColor") SetPenColor(static_cast<std::uint32_t>(PropInt(value)));
    // The program's font is the desktop's sans-serif, bold, 9 pt whatever the data name.
    else if (name == "Font") (void)PropString(value);
    else return TComponent::SetProperty(name, value);
    return true;
}

TWinControl::~TWinControl() {
    // Owned children can outlive this container; clearing parent_ keeps their later
    // LeaveParentList away from this freed list.
    for (TControl* c : controls_) c->parent_ = nullptr;
}

int TWinControl::ClientWidth() const { return ClientWidget() ? ClientWidget()->width() : 0; }

int TWinControl::ClientHeight() const { return ClientWidget() ? ClientWidget()->height() : 0; }

bool TWinControl::AcceptChild(TComponent* child) {
    auto* control = dynamic_cast<TControl*>(child);
    if (!control) return false;
    control->SetParent(this);
    return true;
}

void TWinControl::Place() {
    // After the container's own geometry changes, its children follow the new client size.
    TControl::Place();
    ClientResized();
}

void TWinControl::ClientResized() {
    const int w = ClientWidth(), h = ClientHeight();
    // An unchanged size does nothing, so repeated calls do not place the children again.
    if (w == lastWidth_ && h == lastHeight_) return;
    // The first call, with lastWidth_ still -1, only records the size and places the children. For
    // example, going from 400x300 to 450x280 gives dw 50 and dh -20.
    const bool known = lastWidth_ >= 0;
    const int dw = w - lastWidth_, dh = h - lastHeight_;
    lastWidth_ = w;
    lastHeight_ = h;
    for (TControl* c : controls_) {
        if (known) c->ParentResized(dw, dh);
        c->Place();
    }
    // Resized runs only after the children have followed, and not for the first recorded size.
    if (known) Resized();
}

} // namespace kr
