#pragma once

#include <QString>

namespace lyravox {

// The form of text to hand to the desktop's opener when it is a web page: an http or
// https address with a host, fully percent-encoded, so no blank or control character
// reaches the opener. Anything else answers empty: a file, a program, a script address,
// a mail address, an empty text. Ad links come from a third party's database; a file or
// a program opened from there would be opened on the user's machine.
QString WebLinkTarget(const QString& text);

// Opens a web page with the desktop's opener; anything else opens nothing. Whether it
// could be opened is not reported: the user sees the page or nothing.
void OpenWebLink(const QString& text);

// Opens a new mail to address with the desktop's opener (a "mailto:" link); an address
// that is empty or holds a blank, a "?" or a control character opens nothing.
void OpenMailTo(const QString& address);

}  // namespace lyravox
