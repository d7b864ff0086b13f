#pragma once

#include <QFont>

namespace kr {

// The program's font: the desktop's sans-serif, bold, 9 points.
QFont ProgramFont();
// The class library's own font for dialogs built in code: the same, not bold.
QFont DialogFont();

} // namespace kr
