#include "FileDialogs.h"

#include "Form.h"
#include "WidgetText.h"

#include "platform/core/FileUtils.h"
#include "platform/core/Text.h"

#include <QFileDialog>

namespace kr {

namespace {
// "Keyroll-DB|*.KYRDB" becomes Qt's "Keyroll-DB (*.KYRDB)".
QStringList QtFilters(const std::string& filter) {
    QStringList out;
    const auto parts = SplitString(filter, '|');
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
        out << ToQt(parts[i]) + QStringLiteral(" (") + FileNameToQt(parts[i + 1]) + QStringLiteral(")");
    return out;
}
} // namespace

bool TOpenDialog::Execute() {
    TForm* form = OwnerForm(this);
    QFileDialog dialog(form ? form->Widget() : nullptr, ToQt(Title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (ForSaving()) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The program asks about replacing a file itself.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (!Filter.empty()) dialog.setNameFilters(QtFilters(Filter));
    if (!FileName.empty()) {
        const std::string dir = ExtractFilePath(FileName);
        if (!dir.empty()) dialog.setDirectory(FileNameToQt(dir));
        dialog.selectFile(FileNameToQt(ExtractFileName(FileName)));
    }
    // The name as accepted: asking the dialog afterwards may answer what its
    // directory model, still loading in the background, has selected since.
    QString chosen;
    QObject::connect(&dialog, &QFileDialog::fileSelected, [&chosen](const QString& file) { chosen = file; });
    if (dialog.exec() != QDialog::Accepted || chosen.isEmpty()) return false;
    FileName = FileNameFromQt(chosen);
    return true;
}

bool TOpenDialog::SetProperty(const std::string& name, const TPropValue& value) {
    if (name == "Title") Title = PropString(value);
    else if (name == "Filter") Filter = PropString(value);
    else if (name == "FileName") FileName = PropString(value);
    else return TComponent::SetProperty(name, value);
    return true;
}

} // namespace kr
