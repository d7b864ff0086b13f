#include "FormWindow.h"

#include "EventGuard.h"
#include "Form.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>

namespace kr {

FormWindow::FormWindow(TForm* form) : form_(form), client_(new QWidget(this)) {}

void FormWindow::SetMenuBar(QMenuBar* bar) {
    const QSize client = client_->size();
    if (menuBar_ && menuBar_ != bar) menuBar_->setParent(nullptr);
    menuBar_ = bar;
    if (bar) {
        bar->setParent(this);
        bar->show();
    }
    SetClientSize(client.width(), client.height());
}

int FormWindow::MenuHeight() const { return menuBar_ ? menuBar_->sizeHint().height() : 0; }

void FormWindow::SetClientSize(int width, int height) {
    resize(width, height + MenuHeight());
    LayOut();
}

void FormWindow::LayOut() {
    const int mh = MenuHeight();
    if (menuBar_) menuBar_->setGeometry(0, 0, width(), mh);
    client_->setGeometry(0, mh, width(), std::max(0, height() - mh));
}

bool FormWindow::event(QEvent* event) {
    // The application's own modal windows and menus open over the form while one
    // of its commands runs; only another window taking over is a deactivation.
    if (event->type() == QEvent::WindowDeactivate && form_ && isVisible() && !QApplication::activeModalWidget() &&
        !QApplication::activePopupWidget())
        form_->WindowDeactivated();
    return QDialog::event(event);
}

void FormWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOut();
    if (form_) form_->WindowResized();
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
    // Esc closes a modal form only; a main window stays.
    if (event->key() == Qt::Key_Escape && form_ && !form_->IsModal()) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FormWindow::done(int result) {
    if (form_ && !form_->QueryClose()) return;
    QDialog::done(result);
    if (form_) form_->WindowClosed(result);
}

} // namespace kr
