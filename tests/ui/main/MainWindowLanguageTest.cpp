// The main window's languages: the shipped packs against the program's own
// texts, a switch to German and back, and what a switch composes again.
#include "tests/ui/main/MainWindowFixture.h"

#include "support/CodePages.h"
#include "support/LangList.h"
#include "support/LanguagePack.h"
#include "support/PackSource.h"
#include "support/RecordFile.h"
#include "support/SafeFormat.h"
#include "support/widgets/NameTable.h"
#include "core/settings/ProfileIni.h"
#include "ui/batch/OverwriteDialog.h"
#include "ui/batch/ProgressWindow.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/main/MainTexts.h"
#include "ui/main/QtLanguage.h"
#include "ui/update/UpdateCheck.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QGroupBox>
#include <QMap>

namespace {

QString LangSource(const QString& name) { return QStringLiteral(PTV_LANG_SOURCES "/") + name; }
QString BinDir() { return qEnvironmentVariable("PTV_BIN_DIR"); }

TPackSource ReadSource(const QString& name) {
  QFile f(LangSource(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
  TPackSource source;
  QStringList errors;
  EXPECT_TRUE(ParsePackSource(QString::fromUtf8(f.readAll()), &source, &errors)) << errors.join('\n').toStdString();
  return source;
}

// Texts that read the same in English and German.
const QStringList kSameInGerman = {QStringLiteral("x"), QStringLiteral("px"), QStringLiteral("%"),
                                   QStringLiteral("OK"), QStringLiteral("Bitmap (.BMP)"),
                                   QStringLiteral("JPEG (.JPG)"), QStringLiteral("GIF (.GIF)"),
                                   QStringLiteral("PNG (.PNG)"), QStringLiteral("TIFF (.TIF)"),
                                   QStringLiteral("\nQEL\nPictavo")};

class MainWindowLanguage : public MainWindowTest {
 protected:
  // The packs the build made, in the build's "Lang" folder.
  void UseShippedPacks(TfrmMain& w) {
    w.LngLanguage->SetProgramFolder(BinDir());
    ASSERT_TRUE(w.LngLanguage->ScanLanguagePacks());
  }
  bool SwitchTo(TfrmMain& w, std::uint32_t code) {
    for (int i = 0; i < w.LngLanguage->Count(); ++i)
      if (w.LngLanguage->LanguageCode(i) == code) return w.LngLanguage->SetLanguageIndex(i);
    ADD_FAILURE() << "no pack " << std::hex << code;
    return false;
  }

  // Every text the window shows on any of its option pages, by where it
  // shows, and its tool tips.
  static QMap<QString, QString> ShownTexts(TfrmMain& w) {
    QMap<QString, QString> t;
    const int page = w.pcOptions->currentIndex();
    for (int i = 0; i < w.pcOptions->count(); ++i) {
      w.pcOptions->setCurrentIndex(i);
      ShownOnPage(w, t);
    }
    w.pcOptions->setCurrentIndex(page);
    return t;
  }
  static void ShownOnPage(TfrmMain& w, QMap<QString, QString>& t) {
    t[QStringLiteral("caption")] = w.windowTitle();
    for (QLabel* l : w.findChildren<QLabel*>())
      if (l->isVisibleTo(&w) && !l->text().isEmpty()) t[l->objectName()] = l->text();
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) {
      auto* tool = qobject_cast<QToolButton*>(b);
      if (b->isVisibleTo(&w) && !b->text().isEmpty() && !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
        t[b->objectName()] = b->text();
    }
    for (QGroupBox* g : w.findChildren<QGroupBox*>())
      if (!g->title().isEmpty()) t[g->objectName()] = g->title();
    for (int i = 0; i < w.pcOptions->count(); ++i) t[QStringLiteral("tab %1").arg(i)] = w.pcOptions->tabText(i);
    for (QComboBox* c : {w.cbResUnit, w.cbFiltering, w.cbFormat, w.cbResizeMode, w.cbAction})
      for (int i = 0; i < c->count(); ++i) t[c->objectName() + QStringLiteral(" item %1").arg(i)] = c->itemText(i);
    for (QComboBox* c : {w.cbProfile, w.cbFolder})
      for (int i = 0; i < 2; ++i) t[c->objectName() + QStringLiteral(" item %1").arg(i)] = c->itemText(i);
    t[QStringLiteral("mnuExportBatch")] = w.mnuExportBatch->text();
    for (QWidget* c : w.findChildren<QWidget*>())
      if (c->isVisibleTo(&w) && !c->toolTip().isEmpty()) t[c->objectName() + QStringLiteral(" hint")] = c->toolTip();
  }
};

TEST_F(MainWindowLanguage, EveryTextTheCodeAsksOfTheMainStoreIsInIt) {
  // The tests fail on any text asked at run time that no store holds; this
  // also reaches the calls no test runs. A text missing from the store
  // could never be translated.
  // A call with a text, which may be written as adjacent string literals.
  const QRegularExpression call(QStringLiteral(
      R"re(\b(?:T|Tr|Info|Warning|Error)\((?:c, )?QStringLiteral\(((?:\s*"(?:[^"\\]|\\.)*")+)\s*\))re"));
  const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
  int found = 0;
  for (const char* folder : {"ui", "engine"}) {
    QDirIterator it(QStringLiteral(PTV_SOURCE_DIR "/") + QString::fromLatin1(folder), {QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QString code = QString::fromUtf8(f.readAll());
      for (auto m = call.globalMatch(code); m.hasNext();) {
        QString text;
        for (auto p = literal.globalMatch(m.next().captured(1)); p.hasNext();) text += p.next().captured(1);
        text.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        ++found;
        EXPECT_TRUE(MainTsTexts().contains(text, Qt::CaseInsensitive)) << path.toStdString() << ": " << text.toStdString();
      }
    }
  }
  EXPECT_GT(found, 50);
  // Packs translate the store by position: the first design's lines keep
  // their places, later ones follow them.
  EXPECT_EQ(MainTsTexts().indexOf(QStringLiteral("byte")), 0);
  EXPECT_EQ(MainTsTexts().indexOf(QStringLiteral("Height")), 115);
}

TEST_F(MainWindowLanguage, TheEnglishSourceIsTheProgramsOwnTexts) {
  // The readable English pack must say exactly what the base pack of the
  // running program says (every window and dialog, in the order the program
  // creates them), so translations made from it fit the program.
  TfrmMain& w = Create();
  TfrmProgress progress;
  TUpdateCheck update(ui_, w.Ts(), w.TsLinks());
  TfrmOverwrite overwrite;
  TDialogs dialogs(w);
  TLanguageRecord base(kPackRevision, &ApplicationForms(), &w.LngLanguage->ExcludedComps());
  const QList<TPackEntry> live = base.CurrentEntries();
  const TPackSource english = ReadSource(QStringLiteral("English.txt"));
  QStringList livePaths, sourcePaths;
  for (const TPackEntry& e : live) livePaths << e.Path;
  for (const TPackSourceSection& s : english.Sections) sourcePaths << s.Path;
  ASSERT_EQ(sourcePaths, livePaths);
  for (const TPackEntry& e : live) {
    SCOPED_TRACE(e.Path.toStdString());
    const TPackSourceSection* s = english.Find(e.Path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Caption ? s->Caption->English : QString(), e.CaptionId ? e.Caption : QString());
    EXPECT_EQ(s->Hint ? s->Hint->English : QString(), e.HintId ? e.Hint : QString());
    QStringList lines;
    for (const TPackSourceText& t : s->Lines) lines << t.English;
    EXPECT_EQ(lines, e.Strings);
  }
  EXPECT_EQ(english.Header.LangID, 0x0409);
}

TEST_F(MainWindowLanguage, TheGermanSourceTranslatesEveryEnglishTextWithTheSameArguments) {
  const TPackSource english = ReadSource(QStringLiteral("English.txt"));
  const TPackSource german = ReadSource(QStringLiteral("German.txt"));
  EXPECT_EQ(german.Header.LangID, 0x0407);
  ASSERT_EQ(german.Sections.size(), english.Sections.size());
  for (qsizetype i = 0; i < english.Sections.size(); ++i) {
    const TPackSourceSection& en = english.Sections[i];
    const TPackSourceSection& de = german.Sections[i];
    SCOPED_TRACE(en.Path.toStdString());
    ASSERT_EQ(de.Path, en.Path);
    const bool links = en.Path == u"frmMain.TsLinks";  // the home page stays
    auto same = [&](const std::optional<TPackSourceText>& a, const std::optional<TPackSourceText>& b) {
      ASSERT_EQ(a.has_value(), b.has_value());
      if (!a) return;
      EXPECT_EQ(b->English, a->English);
      EXPECT_TRUE(b->HasTranslation || links) << a->English.toStdString();
      EXPECT_TRUE(FormatsCompatible(a->English, b->Text())) << b->Text().toStdString();
    };
    same(en.Caption, de.Caption);
    same(en.Hint, de.Hint);
    ASSERT_EQ(de.Lines.size(), en.Lines.size());
    for (qsizetype k = 0; k < en.Lines.size(); ++k) same(en.Lines[k], de.Lines[k]);
  }
}

TEST_F(MainWindowLanguage, TheBuiltPacksHoldWhatTheirSourcesSay) {
  for (const auto& [name, file] : {std::pair{"English.txt", "PTV_00000409.SPK"}, {"German.txt", "PTV_00000407.SPK"}}) {
    SCOPED_TRACE(name);
    const TPackSource source = ReadSource(QString::fromLatin1(name));
    TStorefile f(kPackSignature, BinDir() + QStringLiteral("/Lang/") + QString::fromLatin1(file));
    f.SetReadOnly(true);
    ASSERT_TRUE(f.SetOpen(true));
    TPackContents pack;
    QString problem;
    ASSERT_TRUE(ReadPack(f, &pack, &problem, LanguageCodePage));
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_EQ(pack.Header.NativeName, source.Header.NativeName);
    EXPECT_FALSE(pack.Header.Flag.isEmpty());
    EXPECT_EQ(pack.Entries, source.Entries());
  }
}

TEST_F(MainWindowLanguage, SwitchingToGermanAndBackChangesEveryShownTextAndRestoresIt) {
  TfrmMain& w = Start();
  w.SetAutoEnhanceAvailable(true);
  if (!w.OptionsExpanded()) w.lbMoreClick();
  w.LngLanguageAfterLanguageSwitch();  // as the first activation does
  w.show();
  UseShippedPacks(w);
  const QMap<QString, QString> english = ShownTexts(w);
  ASSERT_GT(english.size(), 70);

  ASSERT_TRUE(SwitchTo(w, 0x0407));
  const QMap<QString, QString> german = ShownTexts(w);
  ASSERT_EQ(german.keys(), english.keys());
  for (auto it = english.cbegin(); it != english.cend(); ++it) {
    if (kSameInGerman.contains(it.value())) continue;
    // No pack may touch the auto-enhance box (its caption is composed from
    // the store), and no store line holds its tool tip.
    if (it.key() == u"ckAutoEnhance hint") continue;
    EXPECT_NE(german[it.key()], it.value()) << it.key().toStdString() << " stays \"" << it.value().toStdString() << '"';
  }
  EXPECT_EQ(german[QStringLiteral("lbProfile")], QStringLiteral("Profil:"));
  EXPECT_EQ(german[QStringLiteral("caption")], QStringLiteral("QEL Pictavo - 0 Bilder"));
  EXPECT_EQ(german[QStringLiteral("lbMore")], QStringLiteral("&Weniger..."));
  EXPECT_EQ(w.T(QStringLiteral("No images to process.")), QStringLiteral("Keine Bilder zu verarbeiten."));
  EXPECT_EQ(w.LngLanguage->CurrentLanguageName(), QStringLiteral("Deutsch"));

  ASSERT_TRUE(SwitchTo(w, 0x0409));
  EXPECT_EQ(ShownTexts(w), english);
  EXPECT_EQ(w.T(QStringLiteral("No images to process.")), QStringLiteral("No images to process."));
}

TEST_F(MainWindowLanguage, ASwitchKeepsTheTypedDestinationAndComposesItsTextsAgain) {
  TfrmMain& w = Start();
  UseShippedPacks(w);
  int translated = 0;
  QObject::connect(&w, &TfrmMain::TextsTranslated, [&] { ++translated; });
  TfrmMain::SetComboText(w.cbFolder, Path(QStringLiteral("typed/folder")));
  w.CollapseOptions();
  ASSERT_TRUE(SwitchTo(w, 0x0407));
  EXPECT_EQ(translated, 1);
  EXPECT_EQ(w.cbFolder->currentText(), Path(QStringLiteral("typed/folder")));
  EXPECT_EQ(TfrmMain::ItemIndex(w.cbFolder), -1);
  EXPECT_EQ(w.cbFolder->itemText(0), QStringLiteral("<Ordner des Originals>"));
  EXPECT_EQ(w.cbFolder->itemText(1), QStringLiteral("<Schreibtisch>"));
  EXPECT_EQ(w.cbProfile->itemText(0), QStringLiteral("<Bildschirmauflösung>"));
  EXPECT_EQ(w.lbMore->text(), QStringLiteral("&Mehr..."));
  EXPECT_EQ(w.cbFolder->toolTip(), QStringLiteral("Zielordner angeben"));
  EXPECT_EQ(w.clPadColor->itemText(w.clPadColor->OtherIndex()), QStringLiteral("Andere..."));

  // A picked entry stays picked.
  w.cbFolder->setCurrentIndex(1);
  ASSERT_TRUE(SwitchTo(w, 0x0409));
  EXPECT_EQ(TfrmMain::ItemIndex(w.cbFolder), 1);
  EXPECT_EQ(w.cbFolder->currentText(), QStringLiteral("<Desktop>"));
}

TEST_F(MainWindowLanguage, BeforeTheFirstActivationASwitchComposesNothing) {
  TfrmMain& w = Create();
  UseShippedPacks(w);
  int translated = 0;
  QObject::connect(&w, &TfrmMain::TextsTranslated, [&] { ++translated; });
  ASSERT_TRUE(SwitchTo(w, 0x0407));
  EXPECT_EQ(translated, 0);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("QEL Pictavo - 0 images"));
  EXPECT_EQ(w.lbProfile->text(), QStringLiteral("Profil:"));  // the pack itself applied
}

TEST_F(MainWindowLanguage, LabelsStayPlainWhateverAStoreHolds) {
  TfrmMain& w = Start();
  // A pack that put markup into the "More..." line of the store.
  QStringList lines = w.Ts()->Items();
  lines[20] = QStringLiteral("<a href=\"file:///etc/passwd\">More</a>");
  w.Ts()->ApplyPackLines(lines);
  w.CollapseOptions();
  // The fold is a button: it shows its caption as it stands, with its
  // mnemonic, and renders no markup.
  EXPECT_EQ(w.lbMore->text(), QStringLiteral("<&a href=\"file:///etc/passwd\">More</a>"));
}

// The window is sized once for the language in use: opening a page for the
// first time widens nothing, and the English window is as wide again after
// German was used.
TEST_F(MainWindowLanguage, TheWindowKeepsItsSizeAcrossPagesAndComesBackAfterASwitch) {
  TfrmMain& w = Start();
  if (!w.OptionsExpanded()) w.lbMoreClick();
  w.LngLanguageAfterLanguageSwitch();
  w.pcOptions->setCurrentWidget(w.tsGeneral);
  w.show();
  QCoreApplication::processEvents();
  UseShippedPacks(w);
  const QSize english = w.size();

  ASSERT_TRUE(SwitchTo(w, 0x0407));
  QCoreApplication::processEvents();
  const QSize german = w.size();
  for (QWidget* page : {w.tsMisc, w.tsEffects, w.tsGeneral}) {
    w.pcOptions->setCurrentWidget(page);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), german) << page->objectName().toStdString();
  }
  ASSERT_TRUE(SwitchTo(w, 0x0409));
  QCoreApplication::processEvents();
  EXPECT_EQ(w.size(), english);
}

// German names copies with a noun, and dates in the log read as German
// dates; back in English they do not.
TEST_F(MainWindowLanguage, CopiesAndDatesInTheLanguageInUse) {
  TfrmMain& w = Start();
  w.LngLanguageAfterLanguageSwitch();
  UseShippedPacks(w);
  const TDateTime day = ToDateTime(QDateTime(QDate(2026, 12, 14), QTime(10, 30, 5)));

  ASSERT_TRUE(SwitchTo(w, 0x0407));
  w.cbAction->setCurrentIndex(0);
  w.cbActionChange();
  EXPECT_EQ(w.cbFilenameMask->currentText(), QStringLiteral("%F (Kopie)"));
  EXPECT_EQ(QLocale().language(), QLocale::German);
  EXPECT_EQ(FormatDelphiDateTime(QStringLiteral("ddddd hh:nn:ss"), day), QStringLiteral("14.12.26 10:30:05"));

  ASSERT_TRUE(SwitchTo(w, 0x0409));
  w.cbActionChange();
  EXPECT_EQ(w.cbFilenameMask->currentText(), QStringLiteral("%F (Copy)"));
  EXPECT_NE(QLocale().language(), QLocale::German);
}

// Qt's own boxes and dialogs speak German too: the answers of a question,
// and the buttons of the colour and file dialogs. A pack's own word for a
// button comes before Qt's.
TEST_F(MainWindowLanguage, QtsOwnTextsFollowTheLanguage) {
  TfrmMain& w = Start();
  w.LngLanguageAfterLanguageSwitch();
  UseShippedPacks(w);
  // The texts a shown dialog's buttons carry (mnemonics as written).
  auto buttonsOf = [](QWidget* dialog) {
    QStringList texts;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
      if (!b->text().isEmpty()) texts << b->text();
    return texts;
  };
  auto askYesNo = [&] {
    QStringList texts;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts = buttonsOf(box);
        box->reject();
      }
    });
    TQtUiServices real;
    TMessageBox box;
    box.text = QStringLiteral("Möchten Sie den Vorgang wirklich abbrechen?");
    box.icon = TMsgIcon::Question;
    box.buttons = mbYes | mbNo;
    real.ShowMessage(box);
    texts.sort();
    return texts;
  };

  EXPECT_EQ(askYesNo(), QStringList({QStringLiteral("&No"), QStringLiteral("&Yes")}));
  ASSERT_TRUE(SwitchTo(w, 0x0407));
  EXPECT_EQ(askYesNo(), QStringList({QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
  TQtLanguage::SetButtonText(QStringLiteral("&No"), [] { return QStringLiteral("&Nö"); });
  TQtLanguage::SetButtonText(QStringLiteral("&Yes"), [] { return QStringLiteral("&Yes"); });  // none in the pack
  EXPECT_EQ(askYesNo(), QStringList({QStringLiteral("&Ja"), QStringLiteral("&Nö")}));
  TQtLanguage::ClearButtonTexts();

  QColorDialog colours;
  colours.setOption(QColorDialog::DontUseNativeDialog);
  EXPECT_TRUE(buttonsOf(&colours).contains(QStringLiteral("Abbrechen"))) << buttonsOf(&colours).join(u'|').toStdString();
  QFileDialog files;
  files.setOption(QFileDialog::DontUseNativeDialog);
  EXPECT_TRUE(buttonsOf(&files).contains(QStringLiteral("Abbrechen"))) << buttonsOf(&files).join(u'|').toStdString();

  ASSERT_TRUE(SwitchTo(w, 0x0409));
  EXPECT_EQ(askYesNo(), QStringList({QStringLiteral("&No"), QStringLiteral("&Yes")}));
}

// The profiles the program ships show their names in the language in use;
// they stay the sections of the profile file, so applying, saving and a
// batch file's -profile find them in every language. A user's own profile
// keeps the name it was given, and a translation that reads like another
// profile's name is not used.
TEST_F(MainWindowLanguage, ShippedProfileNamesFollowTheLanguage) {
  const QString shipped = Path("prog/profiles.ini");
  WriteFile(shipped,
            "[Half size]\nWidth=50%\nHeight=50%\nResUnit=1\nQuality=90\n"
            "[Thumbnail (160x120)]\nWidth=160\nHeight=120\n[Web (800x600)]\nWidth=800\nHeight=600\n");
  WriteProfiles("[Mine]\nWidth=7\nHeight=7\n[Miniaturbild (160x120)]\nWidth=1\nHeight=1\n");
  TfrmMain& w = Create();
  w.SetShippedProfileFile(shipped);
  w.PrepareStart();
  w.SetInitialised(true);
  w.SetProfileEditingEnabled(true);
  UseShippedPacks(w);
  auto entries = [&w] {
    QStringList l;
    for (int i = 2; i < w.cbProfile->count(); ++i) l << w.cbProfile->itemText(i);
    return l;
  };
  const QStringList english = {"Half size", "Mine", "Miniaturbild (160x120)", "Thumbnail (160x120)",
                               "Web (800x600)"};
  ASSERT_EQ(entries(), english);

  ASSERT_TRUE(SwitchTo(w, 0x0407));
  EXPECT_EQ(entries(), QStringList({"Halbe Größe", "Mine", "Miniaturbild (160x120)", "Thumbnail (160x120)",
                                    "Web (800x600)"}));
  const int half = TfrmMain::FindEntry(w.cbProfile, "Halbe Größe");
  EXPECT_EQ(w.ProfileSection(half), "Half size");
  EXPECT_EQ(w.FindProfileEntry("half size"), half);
  w.cbProfile->setCurrentIndex(half);
  w.cbProfileChange();
  EXPECT_EQ(w.edWidth->text(), "50");
  EXPECT_EQ(w.cbResUnit->currentIndex(), 1);

  // Saved under its section, after the question for an existing profile.
  w.sedQuality->setValue(55);
  w.btSaveProfile->setEnabled(true);
  ui_.answers = {mbYes};
  w.btSaveProfileClick();
  TProfileIni ini;
  ASSERT_TRUE(ini.LoadFromFile(w.ProfileFile()));
  EXPECT_EQ(ini.ReadString("Half size", "Quality", ""), "55");
  EXPECT_FALSE(ini.SectionExists("Halbe Größe"));
  EXPECT_EQ(entries().size(), english.size());

  // Back in English, with the entry still selected.
  ASSERT_TRUE(SwitchTo(w, 0x0409));
  EXPECT_EQ(entries(), english);
  EXPECT_EQ(w.cbProfile->currentText(), "Half size");
}

// The messages of damaged input (a list file) are in the language in use.
TEST_F(MainWindowLanguage, ListFileProblemsAreToldInTheLanguageInUse) {
  QByteArray list = "/\n";
  list.append(Path("pictures/").toUtf8());
  list.append('\0');
  list.append("b.png\n");
  WriteFile(Path("list.fl"), list);
  TfrmMain& w = Start({"-fl", Path("list.fl")});
  UseShippedPacks(w);
  ASSERT_TRUE(SwitchTo(w, 0x0407));
  w.CollectStartImages();
  QStringList texts;
  for (const TMessageBox& m : ui_.messages) texts << m.text;
  EXPECT_TRUE(texts.contains(SafeWideFormat(QStringLiteral("Zeile %d der Dateiliste \"%s\" nennt den Stammordner "
                                                           "\"/\": er wird nicht durchsucht."),
                                            {1, Path("list.fl")})))
      << texts.join('\n').toStdString();
  EXPECT_TRUE(texts.contains(SafeWideFormat(QStringLiteral("Zeile %d der Dateiliste \"%s\" enthält ein NUL-Zeichen: "
                                                           "sie ist beschädigt und wird übersprungen."),
                                            {2, Path("list.fl")})))
      << texts.join('\n').toStdString();
  ASSERT_TRUE(SwitchTo(w, 0x0409));
}

}  // namespace
