#pragma once
// TLanguageChoice: the control with which the user picks the program's
// language (the settings dialog's Language page holds one): a caption line
// with the current language's name, a thin separator, and the list of
// language packs, each row drawn with its flag and its display text. A
// click on a row switches the language at once.
//
// Bound to a language list, it rescans the packs, fills its rows and hooks
// itself in front of the list's AfterLanguageSwitch handler, which it calls
// on, so every switch (also one made elsewhere, like the saved language at
// the first activation) selects the row and shows "  " + the language's
// native name. The hook stays safe when either side goes first: a picker
// that is gone passes switches straight to the handler it found. The
// keyboard does what the mouse does: a row reached by a key (the arrows,
// Home, End, the page keys, a name's first letters) switches at once, and
// Enter on the current row applies it again; the row that has the focus
// shows a dotted frame.
//
// UI thread only.
#include "support/LangList.h"

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;

class TLanguageChoice : public QFrame {
  Q_OBJECT
 public:
  explicit TLanguageChoice(QWidget* parent = nullptr);
  ~TLanguageChoice() override;

  TLangList* LanguageList() const { return list_; }
  // Null empties the rows.
  void SetLanguageList(TLangList* list);

  QLabel* CaptionLabel;
  QFrame* Separator;
  QListWidget* List;

  // A successful switch: the row of the list's LanguageIndex, the handler
  // found at binding, the caption "  " + the native name.
  void LanguageSwitched();
  // A click on the selected row: switches, then the caption shows the
  // native name without indent (empty when the pack did not apply), then
  // Clicked.
  void ListClick();

  // The flag's frame in a row: left 3, top (H - 28) / 2 - 1, 40 x 28.
  static QRect FlagFrame(const QRect& item);
  // One row as drawn: a cream background, the white frame, the flag
  // stretched into the frame's inside, the highlight blended over a
  // selected row, the text in black 8 pixels right of the flag, and round
  // the focused row a dotted black frame.
  QImage DrawItem(int index, const QSize& size, bool selected, bool focused = false) const;

 signals:
  void Clicked();

 private:
  QPointer<TLangList> list_;
  std::function<void()> saved_;
};
