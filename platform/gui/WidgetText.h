#pragma once

#include <QString>

#include <string>

class QDropEvent;
class QObject;

namespace kr {

// Texts cross the widget boundary here: the program keeps them as code page 850
// bytes, Qt as Unicode. A character that code page 850 lacks (such as "€")
// becomes "?" on the way in.
QString ToQt(const std::string& cp850);
std::string FromQt(const QString& text);
// The first character of `text` that code page 850 cannot hold (such as "€"),
// or an empty string when it holds every one: what the edits refuse.
QString FirstUnstorable(const QString& text);
// Why a pasted or dropped text is refused: it holds such a character (named in
// the message); empty when every character can be stored.
QString UnstorableReason(const QString& text);
// Refuses a pasted text that holds such a character and says which one: true
// when refused.
bool RefuseUnstorablePaste(const QString& text);
// Refuses a drop: it is not taken, so a move leaves the text where it came from,
// and `reason` is told once the drop has been answered (a message box inside the
// drop would keep the program it came from waiting).
void RefuseDrop(QDropEvent* drop, QObject* context, const QString& reason);

// A caption with "~" before the mnemonic letter, as Qt wants it ("&" before the
// letter, a literal "&" doubled).
QString CaptionToQt(const std::string& cp850);

// File names stay the bytes of the file system; only the locale's encoding applies.
QString FileNameToQt(const std::string& name);
std::string FileNameFromQt(const QString& name);

} // namespace kr
