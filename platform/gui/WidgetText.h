#pragma once

#include <QString>

#include <functional>

#include <string>

class QDragMoveEvent;
class QDropEvent;
class QInputMethodEvent;
class QObject;
class QTextDocument;

namespace kr {

// Texts cross the widget boundary here: the program keeps them as code page 850
// bytes, Qt as Unicode. A character that code page 850 lacks (such as "€")
// becomes "?" on the way in.
QString ToQt(const std::string& cp850);
std::string FromQt(const QString& text);
// The first character of `text` that code page 850 cannot hold (such as "€"),
// or an empty string when it holds every one: what the edits refuse.
QString FirstUnstorable(const QString& text);
// How many characters `text` takes in an entry: each counts once, a Tab and other
// control characters too, and a CR LF is the one line break it becomes.
qsizetype EntryLength(const QString& text);
// Whether an entry of at most `maxLength` characters (0: no limit) that holds
// `length` now takes `text` in place of `replaced` of them: every character one
// that code page 850 has, and the whole text within the limit. Typed keys and an
// input method's committed text (dead keys, Compose) are judged here alike; what
// is refused goes in not at all.
bool EntryTakes(const QString& text, qsizetype length, qsizetype replaced, int maxLength);
// Why such an entry does not take a pasted or dropped `text`: a character that
// code page 850 lacks, or more than the room left (cut, a pasted key would lose
// its end unseen); empty when it takes it.
QString PasteRefusal(const QString& text, qsizetype length, qsizetype replaced, int maxLength);
// A one-line entry holds no line break: CR LF, CR, LF and the Unicode line and
// paragraph separators each become the one space it shows.
QString OneLine(const QString& text);
// Dead keys, Compose and other input methods commit their text past the key
// handling: `pass` gets the event when the entry takes its commit (`selected`: the
// characters a commit replaces besides the event's own replacement); a refused
// commit goes in not at all, and only the composition shown is ended.
void JudgeInputMethodEvent(QInputMethodEvent* event, qsizetype length, qsizetype selected, int maxLength,
                           const std::function<void(QInputMethodEvent*)>& pass);
// The text of a multi-line entry as it holds it, a no-break space included
// (Qt's plain text makes that an ordinary space); paragraph and line separators
// become "\n".
QString RawPlainText(const QTextDocument& document);
QString RawPlainText(QString raw);
// Why a pasted or dropped text is refused: it holds such a character (named in
// the message); empty when every character can be stored.
QString UnstorableReason(const QString& text);
// Refuses a drop: it is not taken, so a move leaves the text where it came from,
// and `reason` is told once the drop has been answered (a message box inside the
// drop would keep the program it came from waiting).
void RefuseDrop(QDropEvent* drop, QObject* context, const QString& reason);
// A drag over an entry that will refuse its text is not answered as a move: a
// source in another process takes its action from this answer, not from the
// refused drop, and would delete its text. Where the source lets it copy, the
// drop still comes and says why; else the drag is ignored here.
void KeepDragSource(QDragMoveEvent* drag);

// A caption with "~" before the mnemonic letter, as Qt wants it ("&" before the
// letter, a literal "&" doubled).
QString CaptionToQt(const std::string& cp850);

// File names stay the bytes of the file system; only the locale's encoding applies.
QString FileNameToQt(const std::string& name);
std::string FileNameFromQt(const QString& name);

} // namespace kr
