/*
 * Converts text between the program's code page 850 byte strings and Qt's Unicode strings, and
 * decides what an entry takes. Paste, drop and input-method handlers call PasteRefusal or
 * EntryTakes. These reject a character that code page 850 lacks before they check the length
 * against the room left. A refused drop is ignored and its message is shown later, while a refused
 * commit is swallowed. Captions and file names use their own conversions.
 */
#include "WidgetText.h"

#include "MessageBox.h"

#include "platform/core/Codepage.h"

#include <QDropEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace kr {

QString ToQt(const std::string& cp850) {
    if (cp850.empty()) return {};
    // Below 0x80 code page 850 is ASCII: such a text needs no converter (a list of
    // names converts thousands at once).
    if (std::all_of(cp850.begin(), cp850.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(cp850.data(), static_cast<qsizetype>(cp850.size()));
    return QString::fromStdString(Cp850ToUtf8(cp850));
}

std::string FromQt(const QString& text) {
    if (text.isEmpty()) return {};
    return Utf8ToCp850(text.toStdString());
}

QString FirstUnstorable(const QString& text) {
    // Steps one code point at a time, so a surrogate pair is converted and named whole rather than
    // as a lone half.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, n);
        // Only a character at or above 0x80 that comes back as "?" counts, so a literal "?" in the
        // text is never taken for a loss.
        if (c.at(0).unicode() >= 0x80 && FromQt(c) == "?") return c;
        i += n;
    }
    return {};
}

// Example: "ab\r\nc" has 5 UTF-16 units and one CR LF, so it takes 4.
qsizetype EntryLength(const QString& text) { return text.size() - text.count(QStringLiteral("\r\n")); }

bool EntryTakes(const QString& text, qsizetype length, qsizetype replaced, int maxLength) {
    return PasteRefusal(text, length, replaced, maxLength).isEmpty();
}

QString PasteRefusal(const QString& text, qsizetype length, qsizetype replaced, int maxLength) {
    const QString unstorable = UnstorableReason(text);
    // The unstorable reason wins over length, and a maxLength of 0 or below returns it (often
    // empty) without any length check.
    if (!unstorable.isEmpty() || maxLength <= 0) return unstorable;
    // Example: maxLength 255, length 250, 5 selected to be replaced: room is 10, and a
    // 12-character text is refused naming 12 and 10.
    const qsizetype room = maxLength - (length - replaced), needed = EntryLength(text);
    if (needed <= room) return {};
    return QStringLiteral("The text is not pasted: it has %1 characters, and there is room for %2 more.")
        .arg(needed)
        .arg(room);
}

QString OneLine(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') continue;  // the LF makes the space
        const bool lineBreak =
            c == u'\r' || c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        line += lineBreak ? QChar(u' ') : c;
    }
    return line;
}

void JudgeInputMethodEvent(QInputMethodEvent* event, qsizetype length, qsizetype selected, int maxLength,
                           const std::function<void(QInputMethodEvent*)>& pass) {
    const QString commit = event->commitString();
    if (commit.isEmpty() || EntryTakes(commit, length, selected + event->replacementLength(), maxLength)) {
        pass(event);
        return;
    }
    // An event with no commit string ends the composition shown, and accepting the original keeps
    // its text out of the entry.
    QInputMethodEvent end;
    pass(&end);
    event->accept();
}

QString RawPlainText(QString raw) {
    for (QChar& c : raw)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    return raw;
}

QString RawPlainText(const QTextDocument& document) { return RawPlainText(document.toRawText()); }

QString UnstorableReason(const QString& text) {
    const QString c = FirstUnstorable(text);
    if (c.isEmpty()) return {};
    return QStringLiteral("The text is not pasted: the character \"%1\" cannot be stored.").arg(c);
}

void RefuseDrop(QDropEvent* drop, QObject* context, const QString& reason) {
    drop->setDropAction(Qt::IgnoreAction);
    drop->ignore();
    // The zero timer runs the box after the drop handler has returned, and it is skipped if
    // `context` is destroyed first.
    QTimer::singleShot(0, context, [reason] { ShowMessageBox(reason, mtError, mbOk); });
}

void KeepDragSource(QDragMoveEvent* drag) {
    // Only an accepted move is changed, and a copy or an already ignored drag is left as it is.
    if (!drag->isAccepted() || drag->dropAction() != Qt::MoveAction) return;
    if (drag->possibleActions() & Qt::CopyAction) {
        drag->setDropAction(Qt::CopyAction);
        return;
    }
    drag->setDropAction(Qt::IgnoreAction);
    drag->ignore();
}

QString CaptionToQt(const std::string& cp850) {
    QString in = ToQt(cp850);
    QString out;
    out.reserve(in.size() + 2);
    // Example: "~Save & Quit" becomes "&Save && Quit".
    for (const QChar c : in) {
        if (c == u'&')
            out += u"&&";
        else if (c == u'~')
            out += u'&';
        else
            out += c;
    }
    return out;
}

QString FileNameToQt(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

std::string FileNameFromQt(const QString& name) { return QFile::encodeName(name).toStdString(); }

} // namespace kr
