/*
 * Keeps one process-wide pointer to the live texts holder. A new holder registers its store in its
 * own "frmBrowseFolder" name table and takes over, remembering the holder it replaced.
 */
#include "support/widgets/BrowseFolderTexts.h"

#include "support/TextStorage.h"
#include "support/widgets/NameTable.h"

namespace {

// QPointer turns null when the current holder is deleted, so Text falls back to English instead of
// using a dead holder.
QPointer<TBrowseFolderTexts>& Current() {
  static QPointer<TBrowseFolderTexts> current;
  return current;
}

}  // namespace

TBrowseFolderTexts::TBrowseFolderTexts(QObject* owner)
    : QObject(owner), store_(new TTextStorage(QStringLiteral("TsBrowse"), this, EnglishTexts())) {
  auto* names = new TNameTable(QStringLiteral("frmBrowseFolder"), this);
  names->Add(store_->objectName(), store_);
  previous_ = Current();
  Current() = this;
}

TBrowseFolderTexts::~TBrowseFolderTexts() {
  // Only the current holder hands back to the one it replaced. A holder that was already
  // superseded leaves the pointer alone.
  if (Current() == this) Current() = previous_;
}

const QStringList& TBrowseFolderTexts::EnglishTexts() {
  static const QStringList texts = {
      QStringLiteral("Browse For Folder"), QStringLiteral("Folder:"), QStringLiteral("&Make New Folder"),
      QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("New folder"),
      QStringLiteral("Unable to create \"%s\": %s"),
  };
  return texts;
}

QString TBrowseFolderTexts::Text(const QString& english) {
  const TBrowseFolderTexts* texts = Current();
  return texts ? texts->store_->GetText(english) : english;
}
