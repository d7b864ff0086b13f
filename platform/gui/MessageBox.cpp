/*
 * Shows modal message boxes through QMessageBox. MessageBox converts its code-page text with ToQt
 * and hands it to ShowMessageBox.
 */
#include "MessageBox.h"

#include "Application.h"
#include "WidgetText.h"

#include "platform/core/AppIdentity.h"

#include <QApplication>
#include <QMessageBox>

namespace kr {

TModalResult MessageBox(const std::string& text, TMsgKind kind, TMsgButtons buttons) {
    return ShowMessageBox(ToQt(text), kind, buttons);
}

TModalResult ShowMessageBox(const QString& text, TMsgKind kind, TMsgButtons buttons) {
    // Without a display no box can be shown: it answers as one closed unanswered.
    if (Application && Application->DisplayLost()) return buttons == mbOk ? mrOk : mrNo;
    QMessageBox box(QApplication::activeWindow());
    // The title falls back to kProgramTitle when there is no Application.
    box.setWindowTitle(ToQt(Application ? Application->Title : std::string(kProgramTitle)));
    box.setText(text);
    switch (kind) {
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    }
    if (buttons != mbOk) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Escape and closing the window both answer No, whichever button is the default.
        box.setEscapeButton(QMessageBox::No);
        if (buttons == mbYesNoDefaultNo) box.setDefaultButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int answer = box.exec();
    // An Ok box always answers mrOk. In a Yes/No box, anything but Yes answers mrNo.
    if (buttons == mbOk) return mrOk;
    return answer == QMessageBox::Yes ? mrYes : mrNo;
}

} // namespace kr
