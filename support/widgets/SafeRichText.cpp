/*
 * Turns outside HTML into HTML that is safe to show. It loads the text into a QTextDocument and
 * records each picture fragment and each link whose target is not http or https. It then deletes
 * the pictures and turns those links back into plain text, keeping their words, and serialises the
 * document again.
 */
#include "support/widgets/SafeRichText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <vector>

bool IsHttpLink(const QString& href) {
  // Strict parsing rejects a malformed address instead of repairing it, and the host check rejects
  // scheme-only forms with no host.
  const QUrl url(href.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == u"http" || scheme == u"https";
}

QString SafeRichText(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  struct Span {
    int start, length;
    bool image;
  };
  // Spans are collected first and edited afterwards, because changing the document would
  // invalidate the block and fragment iterators.
  std::vector<Span> spans;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      const QTextCharFormat format = f.charFormat();
      if (format.isImageFormat()) spans.push_back({f.position(), f.length(), true});
      else if (format.isAnchor() && !IsHttpLink(format.anchorHref())) spans.push_back({f.position(), f.length(), false});
    }
  }
  // From the end, so earlier positions stay valid while pictures go.
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    QTextCursor c(&doc);
    c.setPosition(it->start);
    c.setPosition(it->start + it->length, QTextCursor::KeepAnchor);
    if (it->image) {
      c.removeSelectedText();
      continue;
    }
    QTextCharFormat plain = c.charFormat();
    plain.setAnchor(false);
    plain.setAnchorHref(QString());
    plain.setAnchorNames({});
    plain.setFontUnderline(false);
    // Underline and colour are cleared as well, so the former link no longer looks clickable.
    plain.clearForeground();
    c.setCharFormat(plain);
  }
  return doc.toHtml();
}
