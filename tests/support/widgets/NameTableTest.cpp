/*
 * Checks how TNameTable registers a window's components under pack names and how TLanguageRecord
 * finds and changes them when a pack is applied. Window builds one form holding each kind of
 * component a pack can reach. Translated makes one pack entry, and ApplyEntries wraps a list of
 * entries in a revision 4 pack and applies it through the fixture's record. The tests also check
 * two things that depend on order: the base pack lists every registered text in registration
 * order, and TNameTable::All lists the tables in the order their windows were created.
 */
#include "support/widgets/NameTable.h"

#include "support/LanguagePack.h"
#include "support/TextStorage.h"
#include "tests/support/PackBytes.h"
#include "tests/support/widgets/WidgetApp.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QMap>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace packbytes;

// A window of every kind of component a pack reaches.
struct Window {
  // The names given to Add differ from the widgets' object names on purpose, so a lookup can only
  // succeed through the table. The order of these calls is the order the base-pack test expects,
  // with the form itself first.
  Window() {
    form = std::make_unique<QWidget>();
    form->setWindowTitle(QStringLiteral("Main"));
    label = new QLabel(QStringLiteral("Profile:"), form.get());
    link = new QLabel(QStringLiteral("<a href=\"#\">More Info...</a>"), form.get());
    check = new QCheckBox(QStringLiteral("Sepia effect"), form.get());
    check->setToolTip(QStringLiteral("Sepia tip"));
    group = new QGroupBox(QStringLiteral("Options"), form.get());
    combo = new QComboBox(form.get());
    combo->addItems({QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("Best")});
    combo->setCurrentIndex(2);
    tabs = new QTabWidget(form.get());
    // The page has no parent here; addTab reparents it into the tab widget, which then owns it.
    page = new QWidget;
    tabs->addTab(page, QStringLiteral("General"));
    action = new QAction(QStringLiteral("Export Batch File"), form.get());
    store = new TTextStorage(form.get(), {QStringLiteral("Close"), QStringLiteral("%d images")});
    names = new TNameTable(QStringLiteral("frmMain"), form.get());
    names->Add(QStringLiteral("lbProfile"), label);
    names->Add(QStringLiteral("lbPcInfo"), link);
    // lbPcInfo is registered twice, the second time as a link label, so a pack caption replaces
    // only the link's visible text and keeps its href.
    names->AddLinkLabel(QStringLiteral("lbPcInfo"), link);
    names->Add(QStringLiteral("ckSepia"), check);
    names->Add(QStringLiteral("gbOptions"), group);
    names->Add(QStringLiteral("cbFiltering"), combo);
    names->AddTabPage(QStringLiteral("tsGeneral"), tabs, page);
    names->Add(QStringLiteral("mnuExportBatch"), action);
    names->Add(QStringLiteral("Ts"), store);
  }
  std::unique_ptr<QWidget> form;
  QLabel* label;
  QLabel* link;
  QCheckBox* check;
  QGroupBox* group;
  QComboBox* combo;
  QTabWidget* tabs;
  QWidget* page;
  QAction* action;
  TTextStorage* store;
  TNameTable* names;
};

// A field gets its record id only when the test passes a value: 33 for a non-null caption, 50 for
// a non-null hint, 35 for a non-empty string list. Passing QString() or {} as the caption
// therefore leaves the caption out, as the list entries below do.
TPackEntry Translated(const QString& path, const QString& caption, const QString& hint = {},
                      const QStringList& strings = {}) {
  TPackEntry e;
  e.Path = path;
  e.Type = 531;
  if (!caption.isNull()) {
    e.CaptionId = 33;
    e.Caption = caption;
  }
  if (!hint.isNull()) {
    e.HintId = 50;
    e.Hint = hint;
  }
  if (!strings.isEmpty()) {
    e.StringsId = 35;
    e.Strings = strings;
  }
  return e;
}

class NameTable : public ::testing::Test {
 protected:
  void SetUp() override { WidgetApp(); }
  void ApplyEntries(const QList<TPackEntry>& entries) {
    TPackContents pack;
    pack.Header.Revision = 4;
    pack.Entries = entries;
    record_.Apply(pack);
  }
  QStringList excluded_;
  // The record works on the program-wide forms that every Window joins on construction; excluded_
  // stays empty in every test.
  TLanguageRecord record_{kPackRevision, &ApplicationForms(), &excluded_};
};

TEST_F(NameTable, PacksFindComponentsByTheirRegisteredNamesOnly) {
  Window w;
  // The toolkit's names and parents change; the pack still reaches them.
  w.label->setObjectName(QStringLiteral("somethingElse"));
  // Renaming the form and moving the check box under another parent changes only what Qt sees; the
  // pack paths below still match. "frmmain.LBPROFILE" also shows that the path is matched without
  // regard to case.
  w.form->setObjectName(QStringLiteral("renamedForm"));
  auto* holder = new QWidget(w.form.get());
  w.check->setParent(holder);
  ApplyEntries({Translated(QStringLiteral("frmMain"), QStringLiteral("Haupt")),
                Translated(QStringLiteral("frmmain.LBPROFILE"), QStringLiteral("Profil:")),
                Translated(QStringLiteral("frmMain.ckSepia"), QStringLiteral("Sepia-Effekt"), QStringLiteral("Tipp")),
                Translated(QStringLiteral("frmMain.gbOptions"), QStringLiteral("Optionen")),
                Translated(QStringLiteral("frmMain.tsGeneral"), QStringLiteral("Allgemein"), QStringLiteral("Seite")),
                Translated(QStringLiteral("frmMain.mnuExportBatch"), QStringLiteral("Exportieren")),
                Translated(QStringLiteral("frmMain.somethingElse"), QStringLiteral("wrong"))});
  EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Haupt"));
  EXPECT_EQ(w.label->text(), QStringLiteral("Profil:"));
  EXPECT_EQ(w.check->text(), QStringLiteral("Sepia-Effekt"));
  EXPECT_EQ(w.check->toolTip(), QStringLiteral("Tipp"));
  EXPECT_EQ(w.group->title(), QStringLiteral("Optionen"));
  EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("Allgemein"));
  EXPECT_EQ(w.tabs->tabToolTip(0), QStringLiteral("Seite"));
  EXPECT_EQ(w.action->text(), QStringLiteral("Exportieren"));
  EXPECT_EQ(w.names->Find(QStringLiteral("LBPROFILE")), w.label);
}

TEST_F(NameTable, LabelsShowPackTextsAsPlainText) {
  Window w;
  // If this text were rendered as rich text, it would show bold markup, a file link and an image.
  // Set as plain text, it reads back exactly as given.
  const QString hostile = QStringLiteral("<b>x</b><a href=\"file:///etc/passwd\">open</a><img src=\"/etc/x.png\">");
  ApplyEntries({Translated(QStringLiteral("frmMain.lbProfile"), hostile),
                Translated(QStringLiteral("frmMain.lbPcInfo"), QStringLiteral("<i>Mehr</i> & mehr"))});
  EXPECT_EQ(w.label->textFormat(), Qt::PlainText);
  EXPECT_EQ(w.label->text(), hostile);
  // A link label keeps its own target; the pack names it, as plain text.
  EXPECT_EQ(w.link->textFormat(), Qt::RichText);
  // The pack text is HTML-escaped, "<i>" becoming "&lt;i&gt;" and "&" becoming "&amp;", and is
  // placed inside the label's existing anchor.
  EXPECT_EQ(w.link->text(), QStringLiteral("<a href=\"#\">&lt;i&gt;Mehr&lt;/i&gt; &amp; mehr</a>"));
  // A registered label stays plain for texts the program sets from a store.
  w.label->setText(QStringLiteral("<a href=\"file:///\">x</a>"));
  EXPECT_EQ(w.label->textFormat(), Qt::PlainText);
}

TEST_F(NameTable, DropDownItemsChangeWithoutTouchingTheChoice) {
  Window w;
  int changed = 0, activated = 0;
  QObject::connect(w.combo, &QComboBox::currentIndexChanged, [&] { ++changed; });
  QObject::connect(w.combo, &QComboBox::activated, [&] { ++activated; });
  // Four translations for three items: the surplus one is dropped. Index 2 stays selected, and
  // neither signal fires, so handlers bound to the choice do not run.
  ApplyEntries({Translated(QStringLiteral("frmMain.cbFiltering"), QString(), QString(),
                           {QStringLiteral("Niedrig"), QStringLiteral("Mittel"), QStringLiteral("Beste"),
                            QStringLiteral("surplus")})});
  EXPECT_EQ(w.combo->count(), 3);
  EXPECT_EQ(w.combo->itemText(0), QStringLiteral("Niedrig"));
  EXPECT_EQ(w.combo->currentIndex(), 2);
  EXPECT_EQ(w.combo->currentText(), QStringLiteral("Beste"));
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(activated, 0);
}

TEST_F(NameTable, StoresAreReachedLikeComponents) {
  Window w;
  ApplyEntries({Translated(QStringLiteral("frmMain.Ts"), QString(), QString(),
                           {QStringLiteral("Schließen"), QStringLiteral("%d Bilder")})});
  EXPECT_EQ(w.store->GetText(QStringLiteral("Close")), QStringLiteral("Schließen"));
  EXPECT_EQ(w.store->GetText(QStringLiteral("%d images")), QStringLiteral("%d Bilder"));
}

TEST_F(NameTable, TheBasePackCarriesEveryTextOfEveryWindow) {
  Window w;
  // These are the entries the base pack is written from. Index 2 is the link label, whose caption
  // is its visible text without the anchor. Index 5 is the combo, whose items become its strings.
  // Index 8 is the store, whose default texts become its strings.
  const QList<TPackEntry> entries = record_.CurrentEntries();
  QStringList paths;
  for (const TPackEntry& e : entries) paths << e.Path;
  EXPECT_EQ(paths, (QStringList{"frmMain", "frmMain.lbProfile", "frmMain.lbPcInfo", "frmMain.ckSepia",
                                "frmMain.gbOptions", "frmMain.cbFiltering", "frmMain.tsGeneral",
                                "frmMain.mnuExportBatch", "frmMain.Ts"}));
  EXPECT_EQ(entries[2].Caption, QStringLiteral("More Info..."));
  EXPECT_EQ(entries[3].Hint, QStringLiteral("Sepia tip"));
  EXPECT_EQ(entries[5].Strings, (QStringList{"Low", "Medium", "Best"}));
  EXPECT_EQ(entries[8].Strings, (QStringList{"Close", "%d images"}));
}

TEST_F(NameTable, WindowsJoinAndLeaveTheProgramInCreationOrder) {
  // The count taken here covers tables made outside this test, so each check is relative to it.
  // Window adds one table and the progress form adds a second.
  const int before = int(TNameTable::All().size());
  auto first = std::make_unique<Window>();
  auto second = std::make_unique<QWidget>();
  auto* table = new TNameTable(QStringLiteral("frmProgress"), second.get());
  ASSERT_EQ(TNameTable::All().size(), before + 2);
  EXPECT_EQ(TNameTable::All().last(), table);
  first.reset();
  EXPECT_EQ(TNameTable::All().size(), before + 1);
  // A registered component that is gone is no longer offered.
  auto* label = new QLabel(QStringLiteral("Details"), second.get());
  table->Add(QStringLiteral("lbDetails"), label);
  // Once the label is deleted, its registration no longer appears among the targets; only the
  // window remains.
  delete label;
  EXPECT_EQ(table->Targets().size(), 1);  // the window itself
  second.reset();
  EXPECT_EQ(TNameTable::All().size(), before);

  // A non-visual owner of a store: its store is reached, it has no title.
  QObject owner;
  TTextStorage store(&owner, {QStringLiteral("Close")});
  // The owner is a plain QObject, not a window, so it gives no title entry. The only target is the
  // store, under the path formName.storeName.
  auto* storeTable = new TNameTable(QStringLiteral("frmUpdateCheck"), &owner);
  storeTable->Add(QStringLiteral("TsUpdate"), &store);
  ASSERT_EQ(storeTable->Targets().size(), 1);
  EXPECT_EQ(storeTable->Targets()[0].path, QStringLiteral("frmUpdateCheck.TsUpdate"));
}

}  // namespace

namespace {

TEST_F(NameTable, OneItemOfADataListAndColumnTitlesTakeTheirTexts) {
  QWidget form;
  auto* colours = new QComboBox(&form);
  colours->addItems({QStringLiteral("Transparent"), QStringLiteral("black"), QStringLiteral("white")});
  colours->setCurrentIndex(2);
  auto* versions = new QTreeWidget(&form);
  versions->setHeaderLabels({QStringLiteral("File"), QStringLiteral("Version")});
  auto* names = new TNameTable(QStringLiteral("frmDialogs"), &form);
  // Only item 0 of the colour list is registered, as a caption; the other items are data and are
  // never written or translated.
  names->AddItemCaption(QStringLiteral("clBackground"), colours, 0);
  names->AddColumnTitles(QStringLiteral("lvVersions"), versions);

  // What the base pack writes of them.
  TLanguageRecord base(kPackRevision, &ApplicationForms(), &excluded_);
  QMap<QString, TPackEntry> written;
  for (const TPackEntry& e : base.CurrentEntries()) written[e.Path] = e;
  EXPECT_EQ(written[QStringLiteral("frmDialogs.clBackground")].Caption, QStringLiteral("Transparent"));
  EXPECT_TRUE(written[QStringLiteral("frmDialogs.clBackground")].Strings.isEmpty());  // the colours are data
  EXPECT_EQ(written[QStringLiteral("frmDialogs.lvVersions")].Strings,
            QStringList({QStringLiteral("File"), QStringLiteral("Version")}));

  // Only the named item and as many titles as there are columns change.
  ApplyEntries({Translated(QStringLiteral("frmDialogs.clBackground"), QStringLiteral("Durchsichtig")),
                Translated(QStringLiteral("frmDialogs.lvVersions"), {}, {},
                           {QStringLiteral("Datei"), QStringLiteral("Version"), QStringLiteral("extra")})});
  // Only the named item has changed, and the current index of 2 has survived.
  EXPECT_EQ(colours->itemText(0), QStringLiteral("Durchsichtig"));
  EXPECT_EQ(colours->itemText(1), QStringLiteral("black"));
  EXPECT_EQ(colours->currentIndex(), 2);
  // The extra third title is dropped rather than adding a column.
  EXPECT_EQ(versions->columnCount(), 2);
  EXPECT_EQ(versions->headerItem()->text(0), QStringLiteral("Datei"));
  EXPECT_EQ(versions->headerItem()->text(1), QStringLiteral("Version"));
}

TEST_F(NameTable, AShownListGrowsToItsLongerTranslation) {
  QWidget form;
  auto* action = new QComboBox(&form);
  action->addItems({QStringLiteral("Copy"), QStringLiteral("Move")});
  auto* names = new TNameTable(QStringLiteral("frmList"), &form);
  names->Add(QStringLiteral("cbAction"), action);
  // The form is shown before measuring, so the width is compared between two states of a displayed
  // list.
  form.show();
  const int before = action->sizeHint().width();
  ApplyEntries({Translated(QStringLiteral("frmList.cbAction"), {}, {},
                           {QStringLiteral("Kopien erstellen und umbenennen"), QStringLiteral("Verschieben")})});
  EXPECT_GT(action->sizeHint().width(), before + 50);
  // The width grows even though the policy is the default one, which in Qt applies contents sizing
  // only on first show.
  EXPECT_EQ(action->sizeAdjustPolicy(), QComboBox::AdjustToContentsOnFirstShow);
}

}  // namespace
