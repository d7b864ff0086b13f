#pragma once

#include <QFont>

namespace kr {

// The program's font: the desktop's sans-serif, bold, 9 points.
QFont ProgramFont();

} // namespace kr
