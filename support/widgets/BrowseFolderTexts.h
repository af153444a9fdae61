#pragma once
// The folder browser's own texts (its title, labels and buttons, the name
// of a new folder and the message when one cannot be made), kept where
// language packs reach them.
//
// The browser's dialog lives only while Execute runs, so a pack cannot
// reach its controls. Instead a TBrowseFolderTexts, kept for the program's
// life, holds the texts in the text store "TsBrowse" of the name table
// "frmBrowseFolder", and every dialog that opens while it lives takes its
// texts from there. Without one the dialog speaks English.
//
// UI thread only; at most one lives at a time (a second one takes over
// until it ends).
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class TTextStorage;

class TBrowseFolderTexts : public QObject {
  Q_OBJECT
 public:
  explicit TBrowseFolderTexts(QObject* owner = nullptr);
  ~TBrowseFolderTexts() override;

  TTextStorage* Store() const { return store_; }

  // The English design texts, in the store's fixed order (new texts go at
  // the end).
  static const QStringList& EnglishTexts();
  // `english` in the current language: through the live holder's store,
  // or `english` itself when none lives.
  static QString Text(const QString& english);

 private:
  TTextStorage* store_;
  QPointer<TBrowseFolderTexts> previous_;
};
