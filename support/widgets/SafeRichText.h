#pragma once
// Rich text that came from outside the program (a language pack) made safe
// to show: links other than http and https lose their link (the text stays)
// and pictures are dropped, so no text can point the program at a local
// file, a mail client or a custom scheme.
#include <QString>

QString SafeRichText(const QString& html);

// Whether a link may be opened: an absolute http or https address.
bool IsHttpLink(const QString& href);
