/*
 * Builds the settings dialog's three pages in code, names every control, and loads the options
 * before the dialog is first shown. Options move by object name: ReadOptions and WriteOptions walk
 * ProgramSettingTable, find each row's control with findChild, and read or write it as a checkbox
 * or a colour selector depending on the control's actual type. showEvent takes a snapshot of the
 * language list's state; OK drops that snapshot after a successful write, while reject restores
 * it, so a language picked while browsing is undone by Cancel. Message boxes and the link go
 * through ui_, which is the dialog's own services unless SetUiServices supplied others.
 */
#include "ui/dialogs/SettingsDialog.h"

#include "core/settings/ProgramSettings.h"
#include "support/SafeFormat.h"
#include "support/TextStorage.h"
#include "support/VersionInfo.h"
#include "support/widgets/LanguageChoice.h"
#include "support/widgets/NameTable.h"
#include "ui/main/ColorSelector.h"
#include "ui/main/MainTexts.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

QCheckBox* OptionBox(const char* caption, const char* hint, QWidget* parent) {
  // The box gets its parent here, so the parent's widget tree owns it; it has no object name until
  // the constructor's naming loop runs.
  auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
  box->setToolTip(QString::fromLatin1(hint));
  return box;
}

// The program's picture for the About page: the application's icon, or a
// drawn one where the desktop gives none.
QPixmap AppPicture(int size) {
  // With a window icon, that icon is scaled to size x size and returned; the painted picture below
  // is drawn only when the icon is null.
  const QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) return icon.pixmap(size, size);
  // The transparent fill keeps the corners outside the rounded square see-through.
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x1d, 0x4f, 0x7a));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), 8, 8);
  p.setBrush(QColor(0xf2, 0xb1, 0x34));
  // Positions scale with size: for 48 the circle's box starts at (26.4, 8.64) and is 10.56 across.
  p.drawEllipse(QRectF(size * 0.55, size * 0.18, size * 0.22, size * 0.22));
  p.setBrush(QColor(0x7f, 0xb0, 0x5a));
  const QPointF hills[] = {{4.0, size - 6.0}, {size * 0.38, size * 0.42}, {size * 0.62, size * 0.7},
                           {size * 0.78, size * 0.55}, {size - 4.0, size - 6.0}};
  p.drawPolygon(hills, 5);
  return pm;
}

}  // namespace

TfrmSettings::TfrmSettings(TTextStorage* ts, TTextStorage* tsLinks, QWidget* parent)
    : QDialog(parent), ts_(ts), tsLinks_(tsLinks), ownUi_(std::make_unique<TQtUiServices>()), ui_(ownUi_.get()) {
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QStringLiteral("Settings"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  pcSettings = new QTabWidget(this);
  // The pages are created without a parent; addTab reparents them into the tab widget.
  tsGeneral = new QWidget;
  TabSheet2 = new QWidget;
  tsAbout = new QWidget;
  pcSettings->addTab(tsGeneral, QStringLiteral("General"));
  pcSettings->addTab(TabSheet2, QStringLiteral("Language"));
  pcSettings->addTab(tsAbout, QStringLiteral("About"));

  // ---- General ----
  gbFinished = new QGroupBox(QStringLiteral("When operation is finished"), tsGeneral);
  ckCopyFilenames = OptionBox("Copy filenames to clipboard", "Copy list of processed files to clipboard when finished",
                              gbFinished);
  ckAutoClose = OptionBox("Close automatically", "Close application when finished (don't show summary)", gbFinished);
  {
    auto* v = new QVBoxLayout(gbFinished);
    v->addWidget(ckCopyFilenames);
    v->addWidget(ckAutoClose);
  }
  gbSubfolders = new QGroupBox(QStringLiteral("Subfolders"), tsGeneral);
  ckIncludeSubfolders = OptionBox("Include subfolders", "Process pictures from all subfolders when a folder is selected",
                                  gbSubfolders);
  ckRecreateFolderStruct =
      OptionBox("Recreate folder structure on destination",
                "If checked, subfolders are recreated on destination, else all images are flattened into one folder",
                gbSubfolders);
  {
    auto* v = new QVBoxLayout(gbSubfolders);
    v->addWidget(ckIncludeSubfolders);
    v->addWidget(ckRecreateFolderStruct);
  }
  ckMRUOnlyExistingFolders = OptionBox("Only show existing folders in destination history",
                                       "Only show folders in the destination list that still exist", tsGeneral);
  lbReplacementColor = new QLabel(QStringLiteral("Replacement Color:"), tsGeneral);
  clbReplacementColor = new TColorSelector(tsGeneral);
  clbReplacementColor->setToolTip(QStringLiteral("Transparent areas will be replaced with this color if needed"));
  lbReplacementColor->setBuddy(clbReplacementColor);
  btResetConfirmations = new QPushButton(QStringLiteral("Reset Confirmations"), tsGeneral);
  btResetConfirmations->setToolTip(QStringLiteral("Make all confirmation prompts appear again"));
  {
    auto* v = new QVBoxLayout(tsGeneral);
    v->addWidget(gbFinished);
    v->addWidget(gbSubfolders);
    v->addWidget(ckMRUOnlyExistingFolders);
    auto* colour = new QHBoxLayout;
    colour->addWidget(lbReplacementColor);
    // The selector sits 10 pixels right of its label.
    colour->addSpacing(10);
    colour->addWidget(clbReplacementColor);
    colour->addStretch();
    v->addLayout(colour);
    auto* reset = new QHBoxLayout;
    reset->addWidget(btResetConfirmations);
    reset->addStretch();
    v->addLayout(reset);
    v->addStretch();
  }

  // ---- Language ----
  LngChoice = new TLanguageChoice(TabSheet2);
  (new QVBoxLayout(TabSheet2))->addWidget(LngChoice);

  // ---- About ----
  imAppIcon = new QLabel(tsAbout);
  // The pixmap is asked for at 48 pixels, matching the label's fixed size, so the label never
  // scales it.
  imAppIcon->setPixmap(AppPicture(48));
  imAppIcon->setFixedSize(48, 48);
  lbAppName = new QLabel(kAppTitle, tsAbout);
  {
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(10);
    f.setBold(true);
    lbAppName->setFont(f);
  }
  TVersionInfo version;
  version.UseOwnModule();
  lbVersion = new QLabel(SafeWideFormat(QStringLiteral("Version %s"), {version.FileVersion()}), tsAbout);
  lbVersion->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lbCopyright = new QLabel(version.LegalCopyright().isEmpty() ? QStringLiteral("Copyright (C) Qel")
                                                              : version.LegalCopyright(),
                           tsAbout);
  lbNotice = new QLabel(QStringLiteral("Pictavo resizes and converts batches of photographs."), tsAbout);
  lbNotice->setWordWrap(true);
  lbLink = new QLabel(tsAbout);
  lbLink->setTextFormat(Qt::RichText);
  lbLink->setCursor(Qt::PointingHandCursor);
  // The address is opened by lbLinkClick, which checks it; the label never
  // opens anything itself.
  lbLink->setOpenExternalLinks(false);
  lbLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // linkActivated passes the href, which is only "#"; lbLinkClick takes no argument and opens
  // HomeLink instead.
  connect(lbLink, &QLabel::linkActivated, this, &TfrmSettings::lbLinkClick);
  btFileVersions = new QPushButton(QStringLiteral("Version Info..."), tsAbout);
  {
    auto* g = new QGridLayout(tsAbout);
    g->addWidget(imAppIcon, 0, 0, 2, 1, Qt::AlignTop);
    g->addWidget(lbAppName, 0, 1);
    g->addWidget(lbVersion, 1, 1);
    g->addWidget(lbCopyright, 2, 1);
    g->addWidget(lbNotice, 3, 1);
    g->addWidget(lbLink, 4, 1);
    auto* b = new QHBoxLayout;
    b->addWidget(btFileVersions);
    b->addStretch();
    g->addLayout(b, 5, 1);
    g->setRowStretch(6, 1);
    g->setColumnStretch(1, 1);
  }

  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* layout = new QVBoxLayout(this);
  // With SetFixedSize the dialog takes its layout's size hint and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(pcSettings);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(btOK);
  bottom->addWidget(btCancel);
  layout->addLayout(bottom);

  // One list sets every object name; ReadOptions finds its controls by these names, so this loop
  // must run before ReadOptions at the end of the constructor.
  const std::pair<QObject*, const char*> names[] = {
      {pcSettings, "pcSettings"}, {tsGeneral, "tsGeneral"}, {TabSheet2, "TabSheet2"}, {tsAbout, "tsAbout"},
      {gbFinished, "gbFinished"}, {ckCopyFilenames, "ckCopyFilenames"}, {ckAutoClose, "ckAutoClose"},
      {gbSubfolders, "gbSubfolders"}, {ckIncludeSubfolders, "ckIncludeSubfolders"},
      {ckRecreateFolderStruct, "ckRecreateFolderStruct"}, {ckMRUOnlyExistingFolders, "ckMRUOnlyExistingFolders"},
      {lbReplacementColor, "lbReplacementColor"}, {clbReplacementColor, "clbReplacementColor"},
      {btResetConfirmations, "btResetConfirmations"}, {imAppIcon, "imAppIcon"}, {lbAppName, "lbAppName"},
      {lbVersion, "lbVersion"}, {lbCopyright, "lbCopyright"}, {lbNotice, "lbNotice"}, {lbLink, "lbLink"},
      {btFileVersions, "btFileVersions"}, {btOK, "btOK"}, {btCancel, "btCancel"}};
  for (const auto& [object, name] : names) object->setObjectName(QString::fromLatin1(name));
  // The names language packs know the controls by. The program's name, its
  // version, the notice of rights and the link are no pack's (and the link
  // label is a link of the program's own).
  auto* packNames = new TNameTable(QStringLiteral("frmSettings"), this);
  // The tab widget and its pages are registered here, each page tied to its tab through
  // AddTabPage, so the loop below skips them.
  packNames->Add(QStringLiteral("pcSettings"), pcSettings);
  packNames->AddTabPage(QStringLiteral("tsGeneral"), pcSettings, tsGeneral);
  packNames->AddTabPage(QStringLiteral("TabSheet2"), pcSettings, TabSheet2);
  packNames->AddTabPage(QStringLiteral("tsAbout"), pcSettings, tsAbout);
  for (const auto& [object, name] : names) {
    // The icon and the link label are left out of the pack names, so no pack can change them.
    if (object == pcSettings || object == tsGeneral || object == TabSheet2 || object == tsAbout ||
        object == imAppIcon || object == lbLink)
      continue;
    // The colour selector is registered through AddHintOnly rather than Add.
    if (object == clbReplacementColor) packNames->AddHintOnly(QString::fromLatin1(name), clbReplacementColor);
    else packNames->Add(QString::fromLatin1(name), object);
  }

  connect(btOK, &QPushButton::clicked, this, &TfrmSettings::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmSettings::btCancelClick);
  connect(btResetConfirmations, &QPushButton::clicked, this, &TfrmSettings::btResetConfirmationsClick);
  connect(btFileVersions, &QPushButton::clicked, this, &TfrmSettings::btFileVersionsClick);
  connect(clbReplacementColor, &TColorSelector::Select, this, &TfrmSettings::clbReplacementColorSelect);

  const QString link = HomeLink();
  // The address is HTML-escaped so characters such as & or < show as text instead of being read as
  // markup; the href stays "#" so the label never holds the address.
  lbLink->setText(QStringLiteral("<a href=\"#\">") + link.toHtmlEscaped() + QStringLiteral("</a>"));
  // Runs last, once every control exists and carries its object name.
  ReadOptions();
}

TfrmSettings::~TfrmSettings() = default;

// A nullptr falls back to the dialog's own services, so ui_ is never null.
void TfrmSettings::SetUiServices(TUiServices* ui) { ui_ = ui ? ui : ownUi_.get(); }

QWidget* TfrmSettings::SettingControl(const TProgramSettingInfo& row) const {
  // A row without a control name gives nullptr; findChild searches all descendants, so controls
  // inside group boxes and tab pages are found.
  return row.Control ? findChild<QWidget*>(QString::fromLatin1(row.Control)) : nullptr;
}

void TfrmSettings::ReadOptions() {
  for (const TProgramSettingInfo& row : ProgramSettingTable()) {
    QWidget* control = SettingControl(row);
    // A missing control, or one that is neither a checkbox nor a colour selector, is skipped
    // without error.
    if (auto* box = qobject_cast<QCheckBox*>(control)) box->setChecked(ReadProgramFlag(row.Id));
    else if (auto* colour = qobject_cast<TColorSelector*>(control)) colour->SetColor(ReadProgramColor(row.Id));
  }
}

void TfrmSettings::WriteOptions() const {
  for (const TProgramSettingInfo& row : ProgramSettingTable()) {
    QWidget* control = SettingControl(row);
    if (auto* box = qobject_cast<QCheckBox*>(control)) WriteProgramSetting(row.Id, box->isChecked());
    else if (auto* colour = qobject_cast<TColorSelector*>(control)) WriteProgramSetting(row.Id, int(colour->Color()));
  }
}

// Without a link store kHomePageLink itself is the address; with one it is the key looked up in
// tsLinks_.
QString TfrmSettings::HomeLink() const { return tsLinks_ ? tsLinks_->GetText(kHomePageLink) : kHomePageLink; }

void TfrmSettings::SetOtherCaption(const QString& caption) { clbReplacementColor->SetOtherCaption(caption); }

void TfrmSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Every show starts on the General page.
  pcSettings->setCurrentWidget(tsGeneral);
  // Shown again from its minimised window it is still the same opening.
  if (!event->spontaneous() || !languageAtOpen_) {
    // No snapshot is taken while LngChoice has no language list, and reject then has nothing to
    // restore.
    if (const TLangList* languages = LngChoice->LanguageList()) languageAtOpen_ = languages->State();
  }
}

// Errors always carry the program's title and the error icon, owned by this dialog.
void TfrmSettings::Warn(const QString& text) {
  TMessageBox box;
  box.owner = this;
  box.title = kAppTitle;
  box.text = text;
  box.icon = TMsgIcon::Error;
  ui_->ShowMessage(box);
}

void TfrmSettings::btOKClick() {
  try {
    WriteOptions();
  } catch (const ERegistryException& e) {
    // The dialog stays open with the user's choices, to try again or cancel.
    Warn(e.Message());
    // Returning before accept keeps the snapshot, so a later Cancel still restores the opening
    // language.
    return;
  }
  // Clearing the snapshot keeps the chosen language; a reject with no new show in between then
  // finds nothing to restore.
  languageAtOpen_.reset();
  accept();
}

void TfrmSettings::btCancelClick() { reject(); }

void TfrmSettings::reject() {
  // std::exchange takes the snapshot and clears it in one step, so a second reject restores
  // nothing again.
  const std::optional<TLangList::TState> opened = std::exchange(languageAtOpen_, std::nullopt);
  if (TLangList* languages = LngChoice->LanguageList(); languages && opened) languages->Restore(*opened);
  QDialog::reject();
}

void TfrmSettings::btResetConfirmationsClick() {
  try {
    // Both prompt settings are written back to their defaults; a store failure shows an error and
    // skips the confirmation below.
    for (TProgramSettingId id : {psNoUpdatePrompt, psReplaceDefaultSettings})
      WriteProgramSetting(id, ProgramSettingDefault(id));
  } catch (const ERegistryException& e) {
    Warn(e.Message());
    return;
  }
  const QString text = QStringLiteral("All confirmation prompts have been reset.");
  TMessageBox box;
  box.owner = this;
  // The title is the button's current caption, so it follows any language pack.
  box.title = btResetConfirmations->text();
  // The English text is looked up in ts_ when one was given, else shown as it is.
  box.text = ts_ ? ts_->GetText(text) : text;
  box.icon = TMsgIcon::Information;
  ui_->ShowMessage(box);
}

void TfrmSettings::btFileVersionsClick() {
  // With no versions dialog set the button does nothing.
  if (versionsDialog_) versionsDialog_();
}

void TfrmSettings::lbLinkClick() {
  const QString text = QStringLiteral("No program was found to open \"%s\".");
  // OpenUrlOrTell gets the address and the message to show when the address cannot be opened.
  OpenUrlOrTell(*ui_, this, HomeLink(), ts_ ? ts_->GetText(text) : text);
}

void TfrmSettings::clbReplacementColorSelect(int index) {
  // Only the selector's last ("other") item needs work here: it opens the colour chooser through
  // ui_.
  if (index == clbReplacementColor->OtherIndex()) clbReplacementColor->ChooseOtherColor(*ui_, this);
}
