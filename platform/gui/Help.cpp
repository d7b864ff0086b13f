#include "Help.h"

#include "WidgetText.h"

#include "platform/core/FileUtils.h"

#include <QDesktopServices>
#include <QUrl>

namespace kr {

bool THelp::Install(const std::string& fileName) {
    fileName_ = FileExists(fileName) && !DirectoryExists(fileName) ? fileName : std::string();
    return Installed();
}

// The help file goes to the desktop's viewer for its type; contents, index and
// help on help all open it, as there is no help viewer of our own.
bool THelp::Open() {
    if (!Installed()) return false;
    QDesktopServices::openUrl(QUrl::fromLocalFile(FileNameToQt(fileName_)));
    return true;
}

bool THelp::Contents() { return Open(); }
bool THelp::Index() { return Open(); }
bool THelp::HelpOnHelp() { return Open(); }

} // namespace kr
