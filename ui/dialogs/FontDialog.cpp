/*
 * Edits a font together with its colour and background. Execute loads them into a working copy
 * (font_, color_) and into the controls. Each control change rebuilds that copy and the sample
 * panel through UpdateSample, and only an accepted dialog writes the copy back. loading_ stops the
 * change handlers from rebuilding the copy while LoadFont sets the controls, and charset_ carries
 * the chosen character set from one face to the next. The size box takes only digits, through a
 * key filter and a validator, and done will not close on OK until the box holds a size in range.
 */
#include "ui/dialogs/FontDialog.h"

#include "ui/dialogs/FontCharsets.h"
#include "ui/main/ColorSelector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "support/SafeFormat.h"
#include "support/widgets/NameTable.h"

namespace {

// The size a font shows in the box: its points, or the points its pixel
// size comes to on this screen.
int PointsOf(const QFont& font) {
  // pointSize() is -1 for a font sized in pixels; QFontInfo then gives the point size that font
  // resolves to.
  if (font.pointSize() > 0) return font.pointSize();
  return QFontInfo(font).pointSize();
}

// Calls the given QFont setter on the box's own font, so each style box's caption is drawn in its
// own style, for example "Bold" in bold.
QCheckBox* StyleBox(const QString& text, QWidget* parent, void (QFont::*set)(bool)) {
  auto* box = new QCheckBox(text, parent);
  QFont f = box->font();
  (f.*set)(true);
  box->setFont(f);
  return box;
}

}  // namespace

TfrmFont::TfrmFont(QWidget* parent)
    : QDialog(parent), ownUi_(std::make_unique<TQtUiServices>()), ui_(ownUi_.get()) {
  setObjectName(QStringLiteral("frmFont"));
  setWindowTitle(QStringLiteral("Font"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  lbFont = new QLabel(QStringLiteral("Font:"), this);
  cbFont = new QFontComboBox(this);
  cbFont->setMinimumWidth(200);
  lbFont->setBuddy(cbFont);
  lbSize = new QLabel(QStringLiteral("Size:"), this);
  cbSize = new QComboBox(this);
  cbSize->setEditable(true);
  // NoInsert keeps typed sizes out of the item list, and with no completer, typing "1" is not
  // extended to "10".
  cbSize->setInsertPolicy(QComboBox::NoInsert);
  cbSize->setCompleter(nullptr);
  cbSize->setMinimumContentsLength(3);
  cbSize->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) cbSize->addItem(QString::number(s));
  cbSize->setEditText(QStringLiteral("12"));
  // Pasted text is held to digits too; typed keys never get this far.
  cbSize->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
  // An editable box forwards its keys and focus changes to its edit
  // without passing them through event filters: both are watched.
  cbSize->installEventFilter(this);
  cbSize->lineEdit()->installEventFilter(this);
  lbSize->setBuddy(cbSize);

  CxBold = StyleBox(QStringLiteral("Bold"), this, &QFont::setBold);
  CxItalic = StyleBox(QStringLiteral("Italic"), this, &QFont::setItalic);
  cxUnderline = StyleBox(QStringLiteral("Underline"), this, &QFont::setUnderline);
  cxStrikethrough = StyleBox(QStringLiteral("Strike through"), this, &QFont::setStrikeOut);

  lbCharset = new QLabel(QStringLiteral("Character set:"), this);
  cbCharset = new QComboBox(this);
  // Both start hidden, but UpdateCharsets still fills the list and UpdateSample still reads its
  // current text.
  lbCharset->hide();
  cbCharset->hide();

  lbFontColor = new QLabel(QStringLiteral("Font Color:"), this);
  clFontColor = new TColorSelector(this);
  clFontColor->SetColor(0x000000);
  lbFontColor->setBuddy(clFontColor);
  lbBackground = new QLabel(QStringLiteral("Background:"), this);
  clBackground = new TColorSelector(this);
  clBackground->AddNoneItem(QStringLiteral("Transparent"));
  clBackground->SetColor(kNoBackground);
  lbBackground->setBuddy(clBackground);

  GbSample = new QGroupBox(QStringLiteral("Sample"), this);
  pnlSample = new QLabel(QStringLiteral("AaBbYyZz"), GbSample);
  pnlSample->setAlignment(Qt::AlignCenter);
  pnlSample->setAutoFillBackground(true);
  pnlSample->setFrameShape(QFrame::StyledPanel);
  // A large font is cut at the panel's edges rather than growing the form.
  pnlSample->setFixedHeight(72);
  pnlSample->setMinimumWidth(280);
  // The horizontal policy is Ignored, so a long sample does not widen the dialog.
  pnlSample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  {
    auto* v = new QVBoxLayout(GbSample);
    v->addWidget(pnlSample);
  }

  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  // SetFixedSize makes the dialog take the layout's size hint, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* grid = new QGridLayout;
  grid->addWidget(lbFont, 0, 0);
  grid->addWidget(cbFont, 0, 1);
  grid->addWidget(lbSize, 0, 2);
  grid->addWidget(cbSize, 0, 3);
  auto* styles = new QHBoxLayout;
  for (QCheckBox* b : {CxBold, CxItalic, cxUnderline, cxStrikethrough}) styles->addWidget(b);
  styles->addStretch();
  grid->addLayout(styles, 1, 1, 1, 3);
  grid->addWidget(lbCharset, 2, 0);
  grid->addWidget(cbCharset, 2, 1);
  auto* colours = new QHBoxLayout;
  colours->addWidget(clFontColor);
  colours->addSpacing(12);
  colours->addWidget(lbBackground);
  colours->addWidget(clBackground);
  colours->addStretch();
  grid->addWidget(lbFontColor, 3, 0);
  grid->addLayout(colours, 3, 1, 1, 3);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  layout->addWidget(GbSample);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(btOK);
  bottom->addWidget(btCancel);
  layout->addLayout(bottom);

  const std::pair<QObject*, const char*> names[] = {
      {lbFont, "lbFont"}, {cbFont, "cbFont"}, {lbSize, "lbSize"}, {cbSize, "cbSize"}, {CxBold, "CxBold"},
      {CxItalic, "CxItalic"}, {cxUnderline, "cxUnderline"}, {cxStrikethrough, "cxStrikethrough"},
      {lbCharset, "lbCharset"}, {cbCharset, "cbCharset"}, {lbFontColor, "lbFontColor"},
      {clFontColor, "clFontColor"}, {lbBackground, "lbBackground"}, {clBackground, "clBackground"},
      {GbSample, "GbSample"}, {pnlSample, "pnlSample"}, {btOK, "btOK"}, {btCancel, "btCancel"}};
  // Each control gets the object name that the name table below also uses for it.
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
  // The names language packs know the controls by. The face, size and
  // character-set lists hold data, not texts; of the background list only
  // its "Transparent" item is text.
  auto* packNames = new TNameTable(QStringLiteral("frmFont"), this);
  for (const auto& [object, name] : names) {
    if (object == cbFont || object == cbSize || object == cbCharset || object == clFontColor)
      packNames->AddHintOnly(QString::fromLatin1(name), static_cast<QWidget*>(object));
    else if (object == clBackground)
      packNames->AddItemCaption(QString::fromLatin1(name), clBackground, clBackground->NoneIndex());
    else
      packNames->Add(QString::fromLatin1(name), object);
  }

  connect(cbFont, &QComboBox::currentTextChanged, this, &TfrmFont::cbFontChange);
  connect(cbCharset, qOverload<int>(&QComboBox::activated), this, &TfrmFont::cbCharsetChange);
  // activated comes from the user's choice of an item, not from setEditText.
  connect(cbSize, qOverload<int>(&QComboBox::activated), this, &TfrmFont::cbSizeClick);
  // All four style boxes share one handler, which rebuilds the whole font from the controls.
  for (QCheckBox* b : {CxBold, CxItalic, cxUnderline, cxStrikethrough})
    connect(b, &QCheckBox::toggled, this, &TfrmFont::cxUnderlineClick);
  connect(clFontColor, &TColorSelector::Select, this, &TfrmFont::clFontColorSelect);
  connect(clBackground, &TColorSelector::Select, this, &TfrmFont::clBackgroundSelect);

  // Until the first Execute, the watermark's defaults.
  const TWatermarkInfo defaults;
  font_ = defaults.Font;
  SetSampleBackground(defaults.Background);
}

TfrmFont::~TfrmFont() = default;

// A null pointer falls back to the dialog's own services, so ui_ is never null.
void TfrmFont::SetUiServices(TUiServices* ui) { ui_ = ui ? ui : ownUi_.get(); }

bool TfrmFont::Execute(QFont& font, TColor& fontColor, TColor& background) {
  LoadFont(font, fontColor);
  clFontColor->SetColor(color_);
  clBackground->SetColor(background);
  cbFont->setFocus();
  // On Cancel or close, the three references are left as they were.
  if (exec() != QDialog::Accepted) return false;
  font = font_;
  fontColor = color_;
  // The background comes from the selector, since font_ and color_ hold no background.
  background = clBackground->Color();
  return true;
}

void TfrmFont::LoadFont(const QFont& font, TColor color) {
  loading_ = true;
  font_ = font;
  // Only the low 24 bits are kept: 0x12345678 becomes 0x345678.
  color_ = color & 0xFFFFFF;
  // A face this system lacks keeps its name in the box, so a change of
  // size does not swap it for a substitute.
  cbFont->setCurrentFont(font);
  if (cbFont->currentText() != font.family()) cbFont->setEditText(font.family());
  CxBold->setChecked(font.bold());
  CxItalic->setChecked(font.italic());
  cxUnderline->setChecked(font.underline());
  cxStrikethrough->setChecked(font.strikeOut());
  // The size is shown in points, even for a font sized in pixels (see PointsOf).
  cbSize->setEditText(QString::number(PointsOf(font)));
  clFontColor->SetColor(color_);
  // The font carries no character set of its own: it is shown in the
  // first one it supports unless the user picks another.
  charset_ = 0;
  // charset_ 0 is the ANSI_CHARSET row. It is selected when the face lists it; otherwise the
  // face's first listed set is selected.
  UpdateCharsets();
  // UpdateSample is skipped while loading_ is set, so the panel is given the loaded font directly.
  pnlSample->setFont(font_);
  loading_ = false;
}

int TfrmFont::SizeInBox() const {
  bool ok = false;
  const int n = cbSize->currentText().toInt(&ok, 10);
  // 0 stands for no usable size: an empty text, or a number outside kMinSize to kMaxSize.
  return ok && n >= kMinSize && n <= kMaxSize ? n : 0;
}

void TfrmFont::UpdateSample() {
  if (loading_) return;
  // Taken from the box's text rather than from a resolved font, so a face missing on this system
  // keeps its name.
  font_.setFamily(cbFont->currentText());
  font_.setBold(CxBold->isChecked());
  font_.setItalic(CxItalic->isChecked());
  font_.setUnderline(cxUnderline->isChecked());
  font_.setStrikeOut(cxStrikethrough->isChecked());
  // A size still being typed (or none) leaves the size as it was.
  if (const int size = SizeInBox()) font_.setPointSize(size);
  color_ = clFontColor->Color();
  SetSampleBackground(clBackground->Color());
  // An empty character-set list leaves charset_ and the sample text as they were.
  if (const TCharSetRec* row = FindCharSetByName(cbCharset->currentText())) {
    charset_ = row->Number;
    pnlSample->setText(QString::fromUtf16(row->Sample));
  }
  pnlSample->setFont(font_);
  QPalette p = pnlSample->palette();
  p.setColor(QPalette::WindowText, ColorFromTColor(color_));
  pnlSample->setPalette(p);
}

void TfrmFont::UpdateCharsets() {
  const QSignalBlocker block(cbCharset);
  cbCharset->clear();
  cbCharset->addItems(ListFontCharsets(cbFont->currentText()));
  const TCharSetRec* row = FindCharSetByNumber(charset_);
  if (!row) {
    cbCharset->setCurrentIndex(-1);
    return;
  }
  const int index = cbCharset->findText(QString::fromLatin1(row->Name));
  // Example: with charset_ 204 (RUSSIAN_CHARSET) and a face that lacks its samples, the first
  // listed set is selected; an empty list selects nothing.
  cbCharset->setCurrentIndex(index >= 0 ? index : (cbCharset->count() > 0 ? 0 : -1));
}

void TfrmFont::SetSampleBackground(TColor color) {
  QPalette p = pnlSample->palette();
  // kNoBackground shows the dialog's button colour rather than a colour of its own.
  p.setColor(QPalette::Window, color == kNoBackground ? palette().color(QPalette::Button) : ColorFromTColor(color));
  pnlSample->setPalette(p);
}

void TfrmFont::cbFontChange() {
  if (loading_) return;
  // The sample takes the new face before the list is rebuilt for it, so charset_ still holds the
  // previous set when UpdateCharsets looks it up.
  UpdateSample();
  UpdateCharsets();
}

void TfrmFont::cbCharsetChange() { UpdateSample(); }

void TfrmFont::cbSizeClick() {
  // Example: with font_ at 12 points and the box emptied, the box is set back to "12" before the
  // sample updates.
  if (!SizeInBox()) cbSize->setEditText(QString::number(PointsOf(font_)));
  UpdateSample();
}

// Leaving the box corrects it the same way as picking an item.
void TfrmFont::cbSizeExit() { cbSizeClick(); }

bool TfrmFont::cbSizeKeyPress(QChar key) {
  // Returns true for a key that is to be swallowed. ASCII digits pass, as do control characters
  // below 0x20 and DEL (0x7F); letters and all other digits are swallowed. For example, '7'
  // passes, while 'a' and the digit U+0663 are swallowed.
  if (key.isDigit() && key.unicode() < 0x80) return false;
  // Backspace, Enter, Escape and the other control keys do their work.
  return key.unicode() >= 0x20 && key.unicode() != 0x7F;
}

void TfrmFont::cxUnderlineClick() { UpdateSample(); }

void TfrmFont::clFontColorSelect(int index) {
  // The Other item opens a colour choice through ui_ before UpdateSample reads the selector's
  // colour.
  if (index == clFontColor->OtherIndex()) clFontColor->ChooseOtherColor(*ui_, this);
  UpdateSample();
}

void TfrmFont::clBackgroundSelect(int index) {
  // The no-colour item has set the colour already.
  if (index == clBackground->OtherIndex()) clBackground->ChooseOtherColor(*ui_, this);
  UpdateSample();
}

bool TfrmFont::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cbSize || watched == cbSize->lineEdit()) {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Only keys that produce a single character are filtered, and a true from cbSizeKeyPress
      // consumes the key.
      if (key->text().size() == 1 && cbSizeKeyPress(key->text()[0])) return true;
    } else if (event->type() == QEvent::FocusOut && watched == cbSize &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      // A focus change with PopupFocusReason, as when the drop-down list opens, is skipped, so the
      // box is not corrected while the user picks from the list.
      cbSizeExit();
    }
  }
  // Every event not consumed above is passed on, so the box and its edit still see it.
  return QDialog::eventFilter(watched, event);
}

void TfrmFont::done(int result) {
  // Only OK is checked; Cancel and closing go straight to QDialog::done. Example: with font_ at 12
  // points and "30" in the box, the check passes, and because 30 differs from 12, font_ takes 30
  // before the dialog closes.
  if (result == QDialog::Accepted) {
    if (!SizeInBox()) {
      TMessageBox box;
      box.text = SafeWideFormat(QStringLiteral("Enter a value between %d and %d"), {kMinSize, kMaxSize});
      box.icon = TMsgIcon::Warning;
      ui_->ShowMessage(box);
      cbSize->setFocus();
      cbSize->lineEdit()->selectAll();
      // Returning without calling QDialog::done keeps the dialog open, with the text selected for
      // retyping.
      return;
    }
    // A size typed and confirmed with Enter is the size taken (a font
    // sized in pixels keeps its size unless a new one was typed).
    if (SizeInBox() != PointsOf(font_)) UpdateSample();
  }
  QDialog::done(result);
}
