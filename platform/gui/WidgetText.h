#pragma once

#include <QString>

#include <string>

namespace kr {

// Texts cross the widget boundary here: the program keeps them as code page 850
// bytes, Qt as Unicode. A character that code page 850 lacks (such as "€")
// becomes "?" on the way in.
QString ToQt(const std::string& cp850);
std::string FromQt(const QString& text);

// A caption with "~" before the mnemonic letter, as Qt wants it ("&" before the
// letter, a literal "&" doubled).
QString CaptionToQt(const std::string& cp850);

// File names stay the bytes of the file system; only the locale's encoding applies.
QString FileNameToQt(const std::string& name);
std::string FileNameFromQt(const QString& name);

} // namespace kr
