#pragma once

#include <QDialog>
#include <QPointer>

#include <QMenuBar>

namespace kr {

class TForm;

// The Qt window of a form: the menu bar on top, the client area below it. Every
// way of closing it (OK, Esc, the window's close command, Close()) ends in done(),
// where the form's close query may refuse.
class FormWindow : public QDialog {
public:
    explicit FormWindow(TForm* form);

    TForm* Form() const { return form_; }
    QWidget* Client() const { return client_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    void SetMenuBar(QMenuBar* bar);
    int MenuHeight() const;
    // Sizes the window so that its client area is width x height.
    void SetClientSize(int width, int height);
    void ForgetForm() { form_ = nullptr; }

    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LayOut();

    TForm* form_;
    QWidget* client_;
    QPointer<QMenuBar> menuBar_;
};

} // namespace kr
