#pragma once

#include "Events.h"

#include <QKeySequence>

class QKeyEvent;

namespace kr {

// A key as one 16-bit word: the key code, plus 0x100 for a virtual key (a key
// without a character: F1, cursor keys, ...), 0x200 with Ctrl, 0x400 with Shift
// and 0x800 with Alt. Alt+F4 is 0x923, F1 0x120, Shift+F1 0x520, Ctrl+C 0x243.
enum : TKeyCode { kcVirtual = 0x100, kcCtrl = 0x200, kcShift = 0x400, kcAlt = 0x800 };

// Virtual key codes of the low byte.
enum : TKeyCode {
    vkBackspace = 0x05, vkTab = 0x06, vkBacktab = 0x07, vkNewline = 0x08, vkShift = 0x09, vkCtrl = 0x0A,
    vkAlt = 0x0B, vkPause = 0x0D, vkCapsLock = 0x0E, vkEsc = 0x0F, vkSpace = 0x10, vkPageUp = 0x11,
    vkPageDown = 0x12, vkEnd = 0x13, vkHome = 0x14, vkLeft = 0x15, vkUp = 0x16, vkRight = 0x17,
    vkDown = 0x18, vkPrintScreen = 0x19, vkInsert = 0x1A, vkDelete = 0x1B, vkScrollLock = 0x1C,
    vkNumLock = 0x1D, vkEnter = 0x1E, vkF1 = 0x20  // F2 to F24 follow in order
};

// The Qt key sequence of a shortcut word; empty for 0 or an unknown key.
QKeySequence ShortCutToKeySequence(TKeyCode word);
// The word of a key press (for OnScan).
TKeyCode KeyEventToKeyCode(const QKeyEvent& event);

} // namespace kr
