/*
 * Translates between the 16-bit key words and Qt keys, turning shortcut words into QKeySequences
 * and key presses into words. Both directions share one table of virtual keys and treat F1 onward
 * as an unbroken run. Printable ASCII stands for itself.
 */
#include "KeyCodes.h"

#include <QKeyEvent>

namespace kr {

namespace {
struct VirtualKey {
    TKeyCode code;
    Qt::Key key;
};
// Both directions search this table linearly, and a code or key missing from it yields no key.
constexpr VirtualKey kVirtualKeys[] = {
    {vkBackspace, Qt::Key_Backspace}, {vkTab, Qt::Key_Tab},         {vkBacktab, Qt::Key_Backtab},
    {vkNewline, Qt::Key_Return},      {vkShift, Qt::Key_Shift},     {vkCtrl, Qt::Key_Control},
    {vkAlt, Qt::Key_Alt},             {vkPause, Qt::Key_Pause},     {vkCapsLock, Qt::Key_CapsLock},
    {vkEsc, Qt::Key_Escape},          {vkSpace, Qt::Key_Space},     {vkPageUp, Qt::Key_PageUp},
    {vkPageDown, Qt::Key_PageDown},   {vkEnd, Qt::Key_End},         {vkHome, Qt::Key_Home},
    {vkLeft, Qt::Key_Left},           {vkUp, Qt::Key_Up},           {vkRight, Qt::Key_Right},
    {vkDown, Qt::Key_Down},           {vkPrintScreen, Qt::Key_Print}, {vkInsert, Qt::Key_Insert},
    {vkDelete, Qt::Key_Delete},       {vkScrollLock, Qt::Key_ScrollLock}, {vkNumLock, Qt::Key_NumLock},
    {vkEnter, Qt::Key_Enter},
};
constexpr int kFunctionKeys = 24;
} // namespace

QKeySequence ShortCutToKeySequence(TKeyCode word) {
    // The low byte is the key and the high bits are flags. For 0x923 the code is 0x23, virtual,
    // with Alt; 0x23 - vkF1 is 3, so Qt::Key_F4 with ALT, i.e. Alt+F4.
    const TKeyCode code = word & 0xFF;
    int key = 0;
    if (word & kcVirtual) {
        if (code >= vkF1 && code < vkF1 + kFunctionKeys)
            key = Qt::Key_F1 + (code - vkF1);
        else
            for (const auto& v : kVirtualKeys)
                if (v.code == code) key = v.key;
    } else if (code >= 0x20 && code < 0x7F) {
        // Letters become upper case, so Ctrl+c (0x263) gives the same sequence as Ctrl+C (0x243).
        key = (code >= 'a' && code <= 'z') ? code - 'a' + 'A' : code;
    }
    if (key == 0) return {};
    int mods = 0;
    if (word & kcCtrl) mods |= Qt::CTRL;
    if (word & kcShift) mods |= Qt::SHIFT;
    if (word & kcAlt) mods |= Qt::ALT;
    return QKeySequence(key | mods);
}

TKeyCode KeyEventToKeyCode(const QKeyEvent& event) {
    TKeyCode word = 0;
    const int key = event.key();
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeys)
        word = kcVirtual | static_cast<TKeyCode>(vkF1 + (key - Qt::Key_F1));
    else
        for (const auto& v : kVirtualKeys)
            if (v.key == key) word = kcVirtual | v.code;
    // A character is taken only when no virtual key matched, so Space gives vkSpace, not 0x20. Qt
    // reports letters upper case, so pressing a gives 0x41.
    if (word == 0 && key >= 0x20 && key < 0x7F) word = static_cast<TKeyCode>(key);
    const auto mods = event.modifiers();
    if (mods & Qt::ControlModifier) word |= kcCtrl;
    if (mods & Qt::ShiftModifier) word |= kcShift;
    if (mods & Qt::AltModifier) word |= kcAlt;
    return word;
}

} // namespace kr
