/*
 * Holds one program-wide clipboard, a function-local static returned by Clipboard(), whose Open
 * and Close only record an owner while text goes straight to Qt's clipboard through ToQt and
 * FromQt.
 */
#include "Clipboard.h"

#include "WidgetText.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kr {

bool TClipboard::Open(TComponent* owner) {
    // A second Open fails until Close, even for the same owner, and Open also fails when Qt offers
    // no clipboard.
    if (owner_ || !QGuiApplication::clipboard()) return false;
    owner_ = owner;
    return true;
}

void TClipboard::Empty() { QGuiApplication::clipboard()->clear(); }

void TClipboard::SetText(const std::string& text) { QGuiApplication::clipboard()->setText(ToQt(text)); }

std::string TClipboard::GetText() const { return FromQt(QGuiApplication::clipboard()->text()); }

void TClipboard::Close() { owner_ = nullptr; }

TClipboard& Clipboard() {
    static TClipboard clipboard;
    return clipboard;
}

} // namespace kr
