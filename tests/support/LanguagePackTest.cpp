/*
 * Tests TLanguageRecord, which reads a pack file of records and applies its texts, alignments and
 * fonts to the components of a translation root. It also writes the root's current texts out as a
 * base pack. Each test builds the pack bytes with Head, Entry and Pack, saves them through Apply,
 * and then checks the fake components, the parsed Header and Problem. Debug messages about
 * components that lack a property reach messages_ through a handler set for each test. As the
 * tests expect, identifiers 33, 34 and 35 are applied as caption, hint and strings, while 1 and 2
 * are not.
 */
#include "support/LanguagePack.h"

#include "support/CodePages.h"
#include "support/RecordFile.h"
#include "support/TextStorage.h"
#include "tests/support/FakePackRoot.h"
#include "tests/support/PackBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace packbytes;

// The header records of a pack of revision `rev` in language `lang`.
QByteArray Head(int rev, std::uint16_t lang, const QByteArray& native = "Deutsch") {
  // Record 0 holds the revision above the language: revision 4 and 0x0407 give 0x00040407. Record
  // 4's CRLF text becomes two Notes lines.
  QByteArray r = IntRec(0, rev << 16 | lang) + Rec(1, "German") + Rec(2, native) + Rec(3, "Standard") +
                 Rec(4, "line one\r\nline two") + Rec(5, "BMflag");
  // The records follow the order the reader expects for each revision: 512 from revision 1, 516 to
  // 518 from revision 2, 513 to 515 from revision 1, and the second 516 only in revision 4.
  if (rev >= 1) r += IntRec(512, 0x01000001);
  // Only the low byte of 0x1FF reaches Reserved516, as the revision 4 test expects; 0x1EE and
  // Charset work the same way.
  if (rev >= 2) r += IntRec(516, 0x1FF) + Rec(517, "r517") + Rec(518, "r518");
  if (rev >= 1) r += Rec(513, "ime") + Rec(514, "Pack Font") + IntRec(515, 0x1EE);
  // In revision 4, this second 516 record becomes MinFontSize.
  if (rev == 4) r += IntRec(516, 10);
  return r;
}

// The texts of an entry: identifier and bytes of caption, hint, strings.
struct Texts {
  // An identifier of 0 means there is no such text. The last argument is the alignment code,
  // written from revision 3 on.
  Texts(int c = 0, QByteArray ct = {}, int h = 0, QByteArray ht = {}, int s = 0, QByteArray st = {}, int a = 0)
      : caption(c), captionText(std::move(ct)), hint(h), hintText(std::move(ht)), strings(s),
        stringsText(std::move(st)), alignment(a) {}
  int caption;
  QByteArray captionText;
  int hint;
  QByteArray hintText;
  int strings;
  QByteArray stringsText;
  int alignment;
};

// One component entry of revisions 1 to 4.
QByteArray Entry(int rev, const QByteArray& path, const Texts& t) {
  // The entry type is 528 plus the number of non-zero identifiers, so a caption and a hint give
  // 530.
  const int k = int(t.caption != 0) + int(t.hint != 0) + int(t.strings != 0);
  QByteArray r = Rec(528 + k, path);
  if (rev >= 3) r += IntRec(768, t.alignment);
  // All three text records are always written, with an empty one as identifier 0. A skipped entry
  // therefore has a fixed size: the name plus 3 records, or plus 4 with the alignment.
  r += Rec(t.caption, t.captionText) + Rec(t.hint, t.hintText) + Rec(t.strings, t.stringsText);
  return r;
}

// The pack is the signature, a zero word, then the records.
QByteArray Pack(const QByteArray& records) { return kPackSignature + Le32(0) + records; }

class LanguagePack : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler captures this, so TearDown clears it before the fixture is destroyed.
    SetLocalizationMessageHandler([this](const QString& m) { messages_ << m; });
    label_ = &root_.Add(QStringLiteral("frmMain.lbProfile"));
    label_->caption = QStringLiteral("Profile:");
    label_->hint = QStringLiteral("old hint");
    list_ = &root_.Add(QStringLiteral("frmMain.cbFormat"));
    list_->hasCaption = false;
    list_->hasStrings = true;
    list_->lines = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                    QStringLiteral("e")};
    // Row 3 is selected, and the tests check that applying strings keeps it selected.
    list_->selected = 3;
  }
  void TearDown() override { SetLocalizationMessageHandler(nullptr); }

  // Each call overwrites the same file, so a test may apply several packs in turn.
  bool Apply(const QByteArray& bytes) {
    const QString path = dir_.path() + QStringLiteral("/PTV_00000407.SPK");
    // A failed save is reported without stopping the test, and the apply then fails on its own.
    EXPECT_TRUE(Save(path, bytes));
    return record_.ApplyLanguagePack(path);
  }

  QTemporaryDir dir_;
  FakeRoot root_;
  FakeComponent* label_;
  FakeComponent* list_;
  QStringList excluded_;
  // record_ is declared after root_ and excluded_, so both exist when it is built with their
  // addresses. Changes to excluded_ made later in a test take effect on the next apply.
  TLanguageRecord record_{kPackRevision, &root_, &excluded_};
  QStringList messages_;
};

TEST_F(LanguagePack, RevisionFourAppliesTranslatedTextsOnly) {
  auto& untranslated = root_.Add(QStringLiteral("frmMain.ckSepia"));
  untranslated.caption = QStringLiteral("Sepia effect");
  auto& shown = root_.Add(QStringLiteral("frmMain.btBrowse"));
  shown.hasShowHint = true;
  auto& hidden = root_.Add(QStringLiteral("frmMain.btOther"));
  hidden.hasShowHint = true;
  hidden.showHint = true;
  // In revision 4, identifiers 1 and 2 are not applied, so the Sepia texts stay English. Hint
  // identifier 50 turns showHint on, and 34 turns it off.
  ASSERT_TRUE(Apply(Pack(Head(4, 0x0407) +
                         Entry(4, "FRMMAIN.LBPROFILE", {33, "Profil:", 34, "Tipp"}) +  // path without regard to case
                         Entry(4, "frmMain.ckSepia", {1, "Sepia-Effekt", 2, "not applied"}) +
                         Entry(4, "frmMain.btBrowse", {0, "", 50, "Durchsuchen"}) +
                         Entry(4, "frmMain.btOther", {0, "", 34, "Anderes"}) +
                         Entry(4, "frmMain.cbFormat", {0, "", 0, "", 35, "x\r\ny\r\nz"}))));
  EXPECT_TRUE(record_.Problem().isEmpty()) << record_.Problem().toStdString();
  EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));
  EXPECT_EQ(label_->hint, QStringLiteral("Tipp"));
  EXPECT_EQ(untranslated.caption, QStringLiteral("Sepia effect"));
  EXPECT_TRUE(untranslated.hint.isEmpty());
  EXPECT_EQ(shown.hint, QStringLiteral("Durchsuchen"));
  EXPECT_TRUE(shown.showHint);  // identifier 50
  EXPECT_FALSE(hidden.showHint);  // identifier 34
  // Only the first three of the five lines are replaced.
  EXPECT_EQ(list_->lines, (QStringList{"x", "y", "z", "d", "e"}));
  EXPECT_EQ(list_->selected, 3);

  const TPackHeader& h = record_.Header;
  EXPECT_EQ(h.Revision, 4);
  EXPECT_EQ(h.LangID, 0x0407);
  // The code page comes from the language: 1252 for 0x0407.
  EXPECT_EQ(record_.CodePage, 1252u);
  EXPECT_EQ(h.DisplayName, QStringLiteral("German"));
  EXPECT_EQ(h.NativeName, QStringLiteral("Deutsch"));
  EXPECT_EQ(h.DisplayDetail, QStringLiteral("Standard"));
  EXPECT_EQ(h.Notes, (QStringList{"line one", "line two"}));
  EXPECT_EQ(h.Flag, "BMflag");
  EXPECT_EQ(h.ProgramVersion, 0x01000001u);
  EXPECT_EQ(h.Reserved516, 0xFF);
  EXPECT_EQ(h.Reserved517, "r517");
  EXPECT_EQ(h.Reserved518, "r518");
  EXPECT_EQ(h.ImeName, QStringLiteral("ime"));
  EXPECT_EQ(h.FontName, QStringLiteral("Pack Font"));
  EXPECT_EQ(h.Charset, 0xEE);
  // MinFontSize comes from the second 516 record.
  EXPECT_EQ(h.MinFontSize, 10);
}

TEST_F(LanguagePack, StringsReplaceOnlyTheLinesBothHave) {
  // With two lines and a three-line text, the third line has nowhere to go.
  list_->lines = {QStringLiteral("a"), QStringLiteral("b")};
  list_->selected = 1;
  ASSERT_TRUE(Apply(Pack(Head(4, 0x0407) + Entry(4, "frmMain.cbFormat", {0, "", 0, "", 35, "x\r\ny\r\nz"}))));
  EXPECT_EQ(list_->lines, (QStringList{"x", "y"}));
  EXPECT_EQ(list_->selected, 1);
}

TEST_F(LanguagePack, UnknownComponentsAreSkippedByTheirRevisionsRecordCount) {
  // An entry for a component that is gone, then one that exists: the second
  // is read right only when the first was skipped whole (3 records after
  // the name up to revision 2, 4 from revision 3).
  for (int rev : {1, 2, 3, 4}) {
    SCOPED_TRACE(rev);
    label_->caption = QStringLiteral("Profile:");
    // The label entry carries alignment 1, which the label ignores because hasAlignment is false.
    // The next entry is read correctly only if each gone entry was skipped whole.
    ASSERT_TRUE(Apply(Pack(Head(rev, 0x0407) + Entry(rev, "frmMain.gone", {33, "Weg", 34, "Weg", 35, "Weg"}) +
                           Entry(rev, "frmGone", {33, "Weg"}) +
                           Entry(rev, "frmMain.lbProfile", {33, "Profil:", 0, "", 0, "", 1}))));
    EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));
    EXPECT_EQ(record_.Header.Revision, rev);
    // Below revision 4 there is no size record, so MinFontSize stays 9.
    EXPECT_EQ(record_.Header.MinFontSize, rev == 4 ? 10 : 9);
    EXPECT_EQ(record_.Header.Reserved517, rev >= 2 ? QByteArray("r517") : QByteArray());
  }
}

TEST_F(LanguagePack, AlignmentFromRevisionThree) {
  label_->hasAlignment = true;
  ASSERT_TRUE(Apply(Pack(Head(3, 0x0407) + Entry(3, "frmMain.lbProfile", {0, "", 0, "", 0, "", 2}))));
  EXPECT_EQ(label_->alignment, 2);
  // The alignment is reset first, so an unchanged 0 after the unknown code 7 proves that nothing
  // was set.
  label_->alignment = 0;
  ASSERT_TRUE(Apply(Pack(Head(4, 0x0407) + Entry(4, "frmMain.lbProfile", {0, "", 0, "", 0, "", 7}))));
  EXPECT_EQ(label_->alignment, 0);  // an unknown code changes nothing
}

TEST_F(LanguagePack, FontsFollowThePackFromRevisionOneAndSizesFromFour) {
  auto& other = root_.Add(QStringLiteral("frmMain.lbOther"));
  other.fontName = QStringLiteral("Other Font");
  label_->fontSize = 7;
  other.fontSize = 7;
  // The pack has no entries, so any font changes come from the header alone.
  ASSERT_TRUE(Apply(Pack(Head(3, 0x0407))));
  EXPECT_EQ(label_->fontName, QStringLiteral("Pack Font"));  // named like the main window's font
  EXPECT_EQ(other.fontName, QStringLiteral("Other Font"));
  // Revision 3 sets no size.
  EXPECT_EQ(label_->fontSize, 7);
  ASSERT_TRUE(Apply(Pack(Head(4, 0x0407))));
  EXPECT_EQ(label_->fontSize, 10);  // raised to the smallest size of the pack
  // The size rule also reaches other, even though its font was not renamed.
  EXPECT_EQ(other.fontSize, 10);
}

TEST_F(LanguagePack, ExcludedComponentsReceiveNothing) {
  auto& byPath = root_.Add(QStringLiteral("frmMain.cbFolder"));
  byPath.caption = QStringLiteral("folder");
  auto& owned = root_.Add(QStringLiteral("frmMain.lbMore.lbInner"));
  owned.caption = QStringLiteral("inner");
  // Matching ignores case, and a bare name matches a component by the last part of its path.
  excluded_ = {QStringLiteral("lbprofile"), QStringLiteral("FRMMAIN.CBFOLDER"), QStringLiteral("frmMain.lbMore")};
  ASSERT_TRUE(Apply(Pack(Head(4, 0x0407) + Entry(4, "frmMain.lbProfile", {33, "Profil:"}) +
                         Entry(4, "frmMain.cbFolder", {33, "Ordner"}) +
                         Entry(4, "frmMain.lbMore.lbInner", {33, "innen"}))));
  EXPECT_EQ(label_->caption, QStringLiteral("Profile:"));  // by its bare name
  EXPECT_EQ(byPath.caption, QStringLiteral("folder"));      // by its path
  EXPECT_EQ(owned.caption, QStringLiteral("innen"));        // what an excluded one owns still is
}

TEST_F(LanguagePack, ExcludedComponentsReceiveNothingFromTheOlderLayoutEither) {
  // The destination box lists the user's folders: an older pack must not
  // rename them any more than a current one may.
  auto& folder = root_.Add(QStringLiteral("frmMain.cbFolder"));
  folder.hasCaption = false;
  folder.hasStrings = true;
  folder.lines = {QStringLiteral("/home/me/out"), QStringLiteral("/srv/photos")};
  excluded_ = {QStringLiteral("frmMain.cbFolder")};
  // A two-byte record 0 marks a revision 0 pack, and records 1 to 5 are empty.
  const QByteArray head = Rec(0, QByteArray("\x07\x04", 2)) + Rec(1) + Rec(2) + Rec(3) + Rec(4) + Rec(5);
  // Type 11 is a list entry with three text records. The list is excluded, yet the label entry
  // after it still applies, which shows that those three records were skipped.
  ASSERT_TRUE(Apply(Pack(head + Rec(11, "frmMain.cbFolder") + Rec(1) + Rec(2) + Rec(3, "/tmp/a\r\n/tmp/b") +
                         Rec(8, "frmMain.lbProfile") + Rec(1, "Profil:") + Rec(2))));
  EXPECT_EQ(folder.lines, (QStringList{"/home/me/out", "/srv/photos"}));
  EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));
}

TEST_F(LanguagePack, RevisionZeroEntriesByType) {
  // The store starts with two English lines, Close and Open.
  TTextStorage store(nullptr, {QStringLiteral("Close"), QStringLiteral("Open")});
  root_.AddOther(QStringLiteral("frmMain.Ts"),
                 std::make_unique<TStorePackComponent>(&store, QStringLiteral("frmMain.Ts")));
  auto& menu = root_.Add(QStringLiteral("frmMain.mnuExport"));
  auto& form = root_.Add(QStringLiteral("frmMain"));
  form.caption = QStringLiteral("Main");
  // Record 0 of 2 bytes: revision 0.
  const QByteArray head = Rec(0, QByteArray("\x07\x04", 2)) + Rec(1, "German") + Rec(2, "Deutsch") + Rec(3, "") +
                          Rec(4, "") + Rec(5, "");
  // In revision 0, the name record's identifier gives the entry type, and the type fixes how many
  // text records follow.
  ASSERT_TRUE(Apply(Pack(head + Rec(6, "frmMain") + Rec(1, "Hauptfenster") + Rec(2, "") +
                         Rec(7, "frmMain.gone") + Rec(1, "x") + Rec(2, "x") +          // skipped: 2 records
                         Rec(11, "frmGone.cbList") + Rec(1, "") + Rec(2, "") + Rec(3, "q") +  // skipped: 3
                         Rec(12, "frmGone.Ts") + Rec(3, "gone") +                       // skipped: 1
                         Rec(99, "frmMain.lbUnknownType") +                              // carries nothing
                         Rec(8, "frmMain.lbProfile") + Rec(1, "") + Rec(2, "Tipp") +
                         Rec(11, "frmMain.cbFormat") + Rec(1, "") + Rec(2, "") + Rec(3, "x\r\ny") +
                         Rec(12, "frmMain.Ts") + Rec(3, "Schlie\xC3\x9F" "en") +
                         Rec(13, "frmMain.mnuExport") + Rec(1, "Exportieren") + Rec(2, ""))));
  EXPECT_EQ(record_.Header.Revision, 0);
  EXPECT_EQ(record_.Header.LangID, 0x0407);
  // Revision 0 has no charset record, and Charset reads 1.
  EXPECT_EQ(record_.Header.Charset, 1);
  EXPECT_EQ(form.caption, QStringLiteral("Hauptfenster"));
  EXPECT_EQ(label_->caption, QStringLiteral("Profile:"));  // an empty caption is not applied
  EXPECT_EQ(label_->hint, QStringLiteral("Tipp"));
  // Two lines replace a and b, and the rest stay as they were.
  EXPECT_EQ(list_->lines, (QStringList{"x", "y", "c", "d", "e"}));
  EXPECT_EQ(store.GetText(QStringLiteral("Close")), QStringLiteral("Schließen"));  // store lines are UTF-8
  EXPECT_EQ(store.GetText(QStringLiteral("Open")), QStringLiteral("Open"));
  EXPECT_EQ(menu.caption, QStringLiteral("Exportieren"));
}

TEST_F(LanguagePack, TooShortOrTooNewPacksAreRefused) {
  // Five records are one short of a full header.
  const QByteArray five = IntRec(0, 4 << 16 | 0x0407) + Rec(1) + Rec(2) + Rec(3) + Rec(4);
  EXPECT_FALSE(Apply(Pack(five)));
  EXPECT_FALSE(record_.Problem().isEmpty());

  // Six records with a 2-byte record 0: revision 0, applied, nothing to do.
  EXPECT_TRUE(Apply(Pack(Rec(0, QByteArray("\x07\x04", 2)) + Rec(1) + Rec(2) + Rec(3) + Rec(4) + Rec(5))));

  // Revision 5 is beyond what the reader knows. The header is read, then the pack is refused
  // before any entry is applied.
  EXPECT_FALSE(Apply(Pack(Head(5, 0x0407) + Entry(4, "frmMain.lbProfile", {33, "Profil:"}))));
  EXPECT_EQ(record_.Problem(), QStringLiteral("Format not supported in this revision"));
  EXPECT_EQ(label_->caption, QStringLiteral("Profile:"));
  EXPECT_EQ(record_.Header.NativeName, QStringLiteral("Deutsch"));  // the header records were read

  EXPECT_FALSE(record_.ApplyLanguagePack(dir_.path() + QStringLiteral("/missing.SPK")));
  // A file with a different signature is refused like a missing one.
  ASSERT_TRUE(Save(dir_.path() + QStringLiteral("/foreign.SPK"), "QEL OTHER FILE   " + Le32(0)));
  EXPECT_FALSE(record_.ApplyLanguagePack(dir_.path() + QStringLiteral("/foreign.SPK")));
}

// A pack far beyond what a real one holds held up every start while it was
// read record by record; it is refused whole, with the bound it broke.
TEST_F(LanguagePack, PacksBeyondARealPacksBoundsAreRefusedWithAReason) {
  const QByteArray head = Head(4, 0x0407) + Entry(4, "frmMain.lbProfile", {33, "Profil:"});
  QByteArray manyRecords = head;
  // Adding kMaxPackRecords records on top of the header and entry passes the record bound.
  for (int i = 0; i < kMaxPackRecords; ++i) manyRecords += Rec(0);
  // One record of kMaxPackBytes bytes makes the file larger than the byte bound.
  QByteArray largeRecord = head + Rec(0, QByteArray(int(kMaxPackBytes), 'x'));
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* reason;
  } const cases[] = {
      {"records", Pack(manyRecords), "more than"},
      {"bytes", Pack(largeRecord), "larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Apply(c.bytes));
    EXPECT_TRUE(record_.Problem().contains(QLatin1String(c.reason))) << record_.Problem().toStdString();
    // The pack is refused whole, so not even the label entry before the excess is applied.
    EXPECT_EQ(label_->caption, QStringLiteral("Profile:"));
  }
  // Within the bounds the same pack applies.
  manyRecords.chop(Rec(0).size() * 100);
  EXPECT_TRUE(Apply(Pack(manyRecords)));
  EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));
}

TEST_F(LanguagePack, DamageEndsThePackWithItsMessage) {
  auto& later = root_.Add(QStringLiteral("frmMain.lbLater"));
  later.caption = QStringLiteral("Later");
  const QByteArray sound = Head(4, 0x0407) + Entry(4, "frmMain.lbProfile", {33, "Profil:"});
  const QByteArray after = Entry(4, "frmMain.lbLater", {33, "Später"});
  const QByteArray damages[] = {
      Le32(3),                                          // a short length word
      Le32(1000) + Le32(528) + QByteArray("frm"),       // a record past the end
      Le32(12) + Le32(529) + "frmM" + Le32(99),         // a bad trailer
      Le32(4) + Le32(529) + Le32(8),                    // a length below the header
  };
  for (const QByteArray& damage : damages) {
    label_->caption = QStringLiteral("Profile:");
    // Apply still returns true. The damage ends the pack: the label before it is applied, the
    // entry after it is not, and Problem is set.
    ASSERT_TRUE(Apply(Pack(sound + damage + after)));
    EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));
    EXPECT_EQ(later.caption, QStringLiteral("Later"));
    EXPECT_FALSE(record_.Problem().isEmpty());
  }
  // An entry cut short by the damage applies nothing.
  const QByteArray cut = Head(4, 0x0407) + Rec(529, "frmMain.lbProfile") + IntRec(768, 0) + Rec(33, "Halb");
  label_->caption = QStringLiteral("Profile:");
  ASSERT_TRUE(Apply(Pack(cut + Le32(9))));
  EXPECT_EQ(label_->caption, QStringLiteral("Profile:"));

  // A text above 64 KiB ends the pack there.
  ASSERT_TRUE(Apply(Pack(sound + Entry(4, "frmMain.lbLater", {33, QByteArray(70000, 'x')}) + after)));
  EXPECT_EQ(later.caption, QStringLiteral("Later"));
  EXPECT_FALSE(record_.Problem().isEmpty());
}

TEST_F(LanguagePack, TextsComeInTheLanguagesCodePage) {
  // Russian: code page 1251.
  ASSERT_TRUE(Apply(Pack(Head(4, 0x0419, "\xD0\xF3\xF1\xF1\xEA\xE8\xE9") +
                         Entry(4, "frmMain.lbProfile", {33, "\xCF\xF0\xEE\xF4\xE8\xEB\xFC:"}))));
  EXPECT_EQ(record_.CodePage, 1251u);
  EXPECT_EQ(record_.Header.NativeName, QStringLiteral("Русский"));
  EXPECT_EQ(label_->caption, QStringLiteral("Профиль:"));

  // A code page that cannot be converted refuses the pack with its message.
  label_->caption = QStringLiteral("Profile:");
  // Every language now maps to 12345, a code page the reader cannot convert.
  record_.SetCodePageSource([](std::uint16_t) { return 12345u; });
  EXPECT_FALSE(Apply(Pack(Head(4, 0x0419) + Entry(4, "frmMain.lbProfile", {33, "x"}))));
  EXPECT_TRUE(record_.Problem().contains(QStringLiteral("12345")));
  EXPECT_EQ(label_->caption, QStringLiteral("Profile:"));
}

TEST_F(LanguagePack, ComponentsLackingAPropertyGiveADebugMessageOnly) {
  // Caption and strings are given for a label lacking both. Each produces one message, while the
  // hint of identifier 0 produces none, and the pack still applies.
  label_->hasCaption = false;
  ASSERT_TRUE(Apply(Pack(Head(4, 0x0407) + Entry(4, "frmMain.lbProfile", {33, "Profil:", 0, "", 35, "a\r\nb"}))));
  ASSERT_EQ(messages_.size(), 2);
  EXPECT_EQ(messages_[0], QStringLiteral("Localization error: Caption property in (TFake) lbProfile no longer "
                                         "exist. Missing text \"Profil:\""));
  EXPECT_EQ(messages_[1], QStringLiteral("Localization error: stringlist property in (TFake) lbProfile no longer "
                                         "exist, dumped text \"a\r\nb\""));
}

TEST_F(LanguagePack, StoreLinesWithAMismatchedFormatStayEnglish) {
  TTextStorage store(nullptr, {QStringLiteral("%s - %d images"), QStringLiteral("Close")});
  root_.AddOther(QStringLiteral("frmMain.Ts"),
                 std::make_unique<TStorePackComponent>(&store, QStringLiteral("frmMain.Ts")));
  // The first translated line lacks %d, so its English line is kept. The second line is read as
  // single bytes in code page 1252, unlike the UTF-8 store lines of revision 0, and its literal is
  // split for the same escape reason as above.
  ASSERT_TRUE(Apply(Pack(Head(4, 0x0407) + Entry(4, "frmMain.Ts", {0, "", 0, "", 35, "%s - Bilder\r\nSchlie\xDF" "en"}))));
  EXPECT_EQ(store.GetText(QStringLiteral("%s - %d images")), QStringLiteral("%s - %d images"));
  EXPECT_EQ(store.GetText(QStringLiteral("Close")), QStringLiteral("Schließen"));
  // One message names the line that was kept.
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_TRUE(messages_[0].contains(QStringLiteral("%s - %d images")));
}

TEST_F(LanguagePack, ReadingNeverWritesThePack) {
  const QString path = dir_.path() + QStringLiteral("/PTV_00000407.SPK");
  QByteArray bytes = Pack(Head(4, 0x0407) + Entry(4, "frmMain.lbProfile", {33, "Profil:"}));
  ASSERT_TRUE(Save(path, bytes));
  // The file is made read-only, and its content and time are compared as well, so any write would
  // show.
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0444), 0);
  const QDateTime before = QFileInfo(path).lastModified();
  EXPECT_TRUE(record_.ApplyLanguagePack(path));
  EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));
  EXPECT_EQ(Load(path), bytes);
  EXPECT_EQ(QFileInfo(path).lastModified(), before);
}

TEST_F(LanguagePack, TheBasePackRoundTripsAndChangesNoText) {
  TTextStorage store(nullptr, {QStringLiteral("Close"), QStringLiteral("%s - %d images")});
  root_.AddOther(QStringLiteral("frmMain.Ts"),
                 std::make_unique<TStorePackComponent>(&store, QStringLiteral("frmMain.Ts")));
  label_->hasShowHint = true;
  label_->showHint = true;
  auto& blankHint = root_.Add(QStringLiteral("frmMain.imArrows"));
  // A hint of only spaces counts as no text, so this component gets no entry.
  blankHint.hint = QStringLiteral("  ");
  auto& noList = root_.Add(QStringLiteral("frmMain.cbEmpty"));
  noList.hasCaption = false;
  noList.hasStrings = true;
  // The writer copies these header values into the base pack.
  record_.Header.ProgramVersion = 0x01020003;
  record_.Header.FontName = QStringLiteral("Main Sans");
  record_.Header.MinFontSize = 8;
  const QString path = dir_.path() + QStringLiteral("/Lang/PTV_ORIGINAL.SPK");
  // The Lang folder does not exist yet, and the write creates it.
  ASSERT_TRUE(record_.WriteLanguagePack(path));

  TStorefile f(kPackSignature, path);
  f.SetReadOnly(true);
  ASSERT_TRUE(f.SetOpen(true));
  TPackContents pack;
  QString problem;
  ASSERT_TRUE(ReadPack(f, &pack, &problem, LanguageCodePage));
  EXPECT_TRUE(problem.isEmpty());
  EXPECT_EQ(pack.Header.Revision, 4);
  EXPECT_EQ(pack.Header.ProgramVersion, 0x01020003u);
  EXPECT_EQ(pack.Header.FontName, QStringLiteral("Main Sans"));
  // What was written equals what CurrentEntries reports now.
  EXPECT_EQ(pack.Entries, record_.CurrentEntries());
  ASSERT_EQ(pack.Entries.size(), 4);  // the blank hint counts for nothing
  const TPackEntry& label = pack.Entries[0];
  EXPECT_EQ(label.Path, QStringLiteral("frmMain.lbProfile"));
  // Caption and hint give 528 + 2.
  EXPECT_EQ(label.Type, 528 + 2);
  EXPECT_EQ(label.CaptionId, 1);
  EXPECT_EQ(label.HintId, 18);
  EXPECT_EQ(label.StringsId, 0);
  EXPECT_EQ(pack.Entries[1].Path, QStringLiteral("frmMain.cbFormat"));
  EXPECT_EQ(pack.Entries[1].Strings, list_->lines);
  // An empty list still has its entry, with an empty strings record.
  EXPECT_EQ(pack.Entries[2].Path, QStringLiteral("frmMain.cbEmpty"));
  EXPECT_EQ(pack.Entries[2].Type, 528 + 1);
  EXPECT_EQ(pack.Entries[2].StringsId, 0);
  EXPECT_EQ(pack.Entries[3].Path, QStringLiteral("frmMain.Ts"));
  EXPECT_EQ(pack.Entries[3].Strings, store.Items());
  f.SetOpen(false);

  // Applied after a translation, the base pack changes no text back: its
  // records carry no translated bit.
  label_->caption = QStringLiteral("Profil:");
  ASSERT_TRUE(record_.ApplyLanguagePack(path));
  EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));
}

TEST_F(LanguagePack, AFailedWriteKeepsTheOldPackAndReportsIt) {
  const QString folder = dir_.path() + QStringLiteral("/Lang");
  const QString path = folder + QStringLiteral("/PTV_ORIGINAL.SPK");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(Save(path, "old pack"));
  auto& big = root_.Add(QStringLiteral("frmMain.lbBig"));
  big.caption = QString(4000, u'x');
  {
    // The disk "fills up" halfway through the pack.
    const auto old = signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 1000 bytes falls well short of a pack holding a 4000-character caption.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = record_.WriteLanguagePack(path);
    // The limit and the handler are put back before any check, so a failing expectation cannot
    // leave them set.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old);
    EXPECT_FALSE(written);
  }
  EXPECT_FALSE(record_.Problem().isEmpty());
  // The old file is untouched, and no other file is left in the folder.
  EXPECT_EQ(Load(path), "old pack");
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("PTV_ORIGINAL.SPK")});

  // A folder in the way of the file, a file in the way of the folder.
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/PTV_DIR.SPK")));
  EXPECT_FALSE(record_.WriteLanguagePack(folder + QStringLiteral("/PTV_DIR.SPK")));
  // The parent of this path is a regular file, so nothing can be written there.
  EXPECT_FALSE(record_.WriteLanguagePack(path + QStringLiteral("/PTV_ORIGINAL.SPK")));
  EXPECT_EQ(Load(path), "old pack");
}

}  // namespace
