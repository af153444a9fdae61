/*
 * Exercises TLangList, which finds language pack files, lists them, applies one to a translation
 * root and keeps the choice in the LngLanguage registry value. Each test writes packs built by
 * PackOf into a temporary program folder and points the registry at a folder inside the same
 * temporary directory. It then watches the caption of frmMain.lbProfile, the value read back by
 * Saved, and the switch and problem callbacks. Most tests scan first and then select by index or
 * code, while Activate scans and loads on its own.
 */
#include "support/LangList.h"

#include "platform/registry.h"
#include "support/CodePages.h"
#include "support/RecordFile.h"
#include "tests/support/FakePackRoot.h"
#include "tests/support/PackBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace packbytes;

const QString kKey = QStringLiteral("Software\\Qel\\Pictavo");

// A pack of revision 4 (or 0) that sets the caption of frmMain.lbProfile.
QByteArray PackOf(std::uint16_t lang, const QByteArray& name, const QByteArray& caption, int rev = 4,
                  const QByteArray& flag = "BMflag", std::int32_t version = 0x02010005) {
  // Record 0 holds the revision above the language: revision 4 and 0x0407 give 0x00040407. Records
  // 1 to 5 then hold the name, the native name (which CurrentLanguageName returns), the detail, an
  // empty record and the flag.
  QByteArray r = IntRec(0, rev << 16 | lang) + Rec(1, name) + Rec(2, "Native " + name) + Rec(3, "detail") +
                 Rec(4, "") + Rec(5, flag);
  // Revision 0 stops after the six header records, with no version record, so its listing shows no
  // version. Its single entry is type 8, followed by a caption record and a hint record.
  if (rev == 0) return kPackSignature + Le32(0) + r + Rec(8, "frmMain.lbProfile") + Rec(1, caption) + Rec(2, "");
  r += IntRec(512, version) + IntRec(516, 0) + Rec(517) + Rec(518) + Rec(513) + Rec(514) + IntRec(515, 0);
  // Only revision 4 carries this second 516 record.
  if (rev == 4) r += IntRec(516, 8);
  // Type 529 marks an entry with one text, the caption; the hint and strings follow as empty
  // records with identifier 0.
  r += Rec(529, "frmMain.lbProfile");
  // The alignment record is present from revision 3 on.
  if (rev >= 3) r += IntRec(768, 0);
  r += Rec(33, caption) + Rec(0) + Rec(0);
  return kPackSignature + Le32(0) + r;
}

class LangList : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The registry lives in the temporary folder, so the tests neither read real settings nor
    // leave any behind.
    plat::Registry::SetRootFolderForTests(dir_.path() + QStringLiteral("/registry"));
    program_ = dir_.path() + QStringLiteral("/program");
    QDir().mkpath(program_ + QStringLiteral("/Lang"));
    label_ = &root_.Add(QStringLiteral("frmMain.lbProfile"));
    label_->caption = QStringLiteral("Profile:");
    list_.FilePrefix = QStringLiteral("PTV_");
    list_.RegKey = kKey;
    list_.SetProgramFolder(program_);
    list_.SetTranslationRoot(&root_);
    // The user's own language comes from userLanguage_, which is 0x0409 unless a test changes it.
    list_.SetUserLanguageSource([this] { return userLanguage_; });
    list_.AfterLanguageSwitch = [this] { ++switches_; };
    list_.OnProblem = [this](const QString& p) { problems_ << p; };
  }
  void TearDown() override {
    // Both registry settings are global, so they are reset here for the next test.
    plat::Registry::SetMachineWritable(false);
    plat::Registry::SetRootFolderForTests(QString());
  }
  QString PackPath(std::uint32_t code) const {
    // Codes are written as eight upper-case hex digits, so 0x040C gives PTV_0000040C.SPK.
    return program_ + QStringLiteral("/Lang/PTV_") + QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')).toUpper() +
           QStringLiteral(".SPK");
  }
  // ASSERT in a void helper only returns from the helper, so a failed save still lets the test go
  // on.
  void Put(std::uint32_t code, const QByteArray& bytes) { ASSERT_TRUE(Save(PackPath(code), bytes)); }
  // Returns nullopt when the key or the value is missing, which lets the tests tell "nothing
  // saved" apart from a saved code.
  std::optional<std::uint32_t> Saved() const {
    const auto key = plat::RegKey::Open(plat::RegRoot::CurrentUser, kKey);
    if (!key || !key->ValueExists(QStringLiteral("LngLanguage"))) return std::nullopt;
    return key->ReadDWord(QStringLiteral("LngLanguage"));
  }

  QTemporaryDir dir_;
  QString program_;
  FakeRoot root_;
  FakeComponent* label_;
  TLangList list_;
  std::uint16_t userLanguage_ = 0x0409;
  int switches_ = 0;
  QStringList problems_;
};

TEST_F(LangList, PackFileNames) {
  EXPECT_EQ(list_.PackFile(0x0001040C), program_ + QStringLiteral("/Lang/PTV_0001040C.SPK"));
  // The given text replaces the upper four hex digits, which names variant 0 of the variant's
  // language.
  EXPECT_EQ(list_.PackFileName(0x0001040C, QStringLiteral("0000")), program_ + QStringLiteral("/Lang/PTV_0000040C.SPK"));
  EXPECT_EQ(list_.OriginalPackFile(), program_ + QStringLiteral("/Lang/PTV_ORIGINAL.SPK"));
}

TEST_F(LangList, TheLanguageFolderBesideTheProgramThenUnderSystemThenInTheCurrentFolder) {
  EXPECT_EQ(list_.LanguageFolder(), program_ + QStringLiteral("/Lang/"));
  QDir(program_ + QStringLiteral("/Lang")).removeRecursively();
  QDir().mkpath(program_ + QStringLiteral("/system/Lang"));
  EXPECT_EQ(list_.LanguageFolder(), program_ + QStringLiteral("/system/Lang/"));
  QDir(program_ + QStringLiteral("/system")).removeRecursively();
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir_.path());
  // dir_ holds no Lang folder, yet this path is still returned: the current folder is the
  // fallback, used without checking that it exists.
  EXPECT_EQ(list_.LanguageFolder(), QDir::currentPath() + QStringLiteral("/Lang/"));
  // The current folder is process-wide, so it is put back before later tests run.
  QDir::setCurrent(old);
}

TEST_F(LangList, ScanFollowsTheTableAndTheVariants) {
  Put(0x0407, PackOf(0x0407, "German", "Profil:", 3));
  Put(0x040C, PackOf(0x040C, "French", "Profil :", 0));
  Put(0x0001040C, PackOf(0x040C, "French 2", "Profil 2 :"));
  Put(0x00010410, PackOf(0x0410, "Italian 2", "Profilo:"));  // no variant 0: not listed
  Put(0x0419, "QEL OTHER SIGNATURE" + Le32(0));                  // foreign: skipped...
  Put(0x00010419, PackOf(0x0419, "Russian 2", "x"));            // ...its variant 1 still listed
  Put(0x0409, PackOf(0x0409, "English", "Profile:"));
  // This copies the English pack as the base pack; the count of 5 below shows that the copy is not
  // listed on its own.
  ASSERT_TRUE(QFile::copy(PackPath(0x0409), program_ + QStringLiteral("/Lang/PTV_ORIGINAL.SPK")));
  EXPECT_TRUE(list_.ScanLanguagePacks());
  ASSERT_EQ(list_.Count(), 5);
  // The list does not follow the codes' numeric order: English comes first, then French and its
  // variant together, then German, then Russian's variant.
  const std::uint32_t codes[] = {0x0409, 0x040C, 0x0001040C, 0x0407, 0x00010419};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list_.LanguageCode(i), codes[i]) << i;
  EXPECT_EQ(list_.DisplayText(1), QStringLiteral("French - detail"));  // revision 0
  EXPECT_EQ(list_.DisplayText(3), QStringLiteral("German [2.1.0.5] - detail"));
  EXPECT_EQ(list_.LanguageCode(5), 0u);
  EXPECT_EQ(list_.LanguageCode(-1), 0u);
  EXPECT_EQ(list_.LanguageIndex(), 0);  // the scan selects nothing
  EXPECT_EQ(switches_, 0);
}

TEST_F(LangList, EmptyFolderListsNothingAndAppliesNothing) {
  EXPECT_FALSE(list_.ScanLanguagePacks());
  EXPECT_FALSE(list_.LoadSavedLanguage());
  EXPECT_FALSE(list_.SetLanguageIndex(0));
  EXPECT_EQ(label_->caption, QStringLiteral("Profile:"));
  EXPECT_EQ(list_.CurrentLanguageName(), QString());
}

TEST_F(LangList, ASavedCodeIsMatchedWholeThenByLanguageThenByPrimaryLanguage) {
  Put(0x0407, PackOf(0x0407, "German", "Profil:"));
  Put(0x040C, PackOf(0x040C, "French", "Profil :"));
  list_.ScanLanguagePacks();
  const struct {
    std::uint32_t code;
    QString caption;
  } cases[] = {
      {0x0407, QStringLiteral("Profil:")},
      {0x0001040C, QStringLiteral("Profil :")},  // variant 1 of French: the second pass
      {0x0C07, QStringLiteral("Profil:")},       // German (Austria): the third pass
  };
  for (const auto& c : cases) {
    // The caption is reset each round, so a pass that applied nothing would show.
    label_->caption = QStringLiteral("Profile:");
    // 0x0001040C has no pack of its own and matches French by its low 16 bits. 0x0C07 matches
    // German only by the primary language 0x07 it shares with 0x0407 in the Windows LANGID layout.
    EXPECT_TRUE(list_.SelectLanguageCode(c.code)) << std::hex << c.code;
    EXPECT_EQ(label_->caption, c.caption) << std::hex << c.code;
  }
  // 0x0411 shares no language with either pack.
  EXPECT_FALSE(list_.SelectLanguageCode(0x0411));
}

TEST_F(LangList, TheChoiceIsSavedOnlyAfterItsPackApplied) {
  Put(0x0407, PackOf(0x0407, "German", "Profil:"));
  Put(0x040C, PackOf(0x040C, "French", "Profil :"));
  list_.ScanLanguagePacks();  // French 0, German 1
  ASSERT_TRUE(list_.SetLanguageIndex(1));
  EXPECT_EQ(Saved(), 0x0407u);
  EXPECT_EQ(switches_, 1);
  EXPECT_EQ(list_.CurrentLanguageName(), QStringLiteral("Native German"));

  // The French pack is damaged after the scan: too short to apply.
  Put(0x040C, kPackSignature + Le32(2) + IntRec(0, 4 << 16 | 0x040C) + Rec(1, "French"));
  // The pack is read again when applied. Its two records are fewer than the six a pack needs, so
  // the switch fails.
  EXPECT_FALSE(list_.SetLanguageIndex(0));
  EXPECT_EQ(Saved(), 0x0407u);  // the working choice stays saved
  EXPECT_EQ(switches_, 1);
  // The failed apply leaves nothing marked as applied, even though German's texts are still in
  // place.
  EXPECT_FALSE(list_.Applied());
  EXPECT_EQ(list_.CurrentLanguageName(), QString());
  EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));
  ASSERT_EQ(problems_.size(), 1);
  EXPECT_TRUE(problems_[0].contains(QStringLiteral("PTV_0000040C.SPK")));

  // Gone altogether.
  QFile::remove(PackPath(0x040C));
  EXPECT_FALSE(list_.SetLanguageIndex(0));
  EXPECT_EQ(Saved(), 0x0407u);
}

TEST_F(LangList, ADamagedPackAppliesWhatPrecedesTheDamageAndSaysSo) {
  // Three extra words follow the pack: a record whose length, 5, is smaller than a record header.
  Put(0x0407, PackOf(0x0407, "German", "Profil:") + Le32(5) + Le32(1) + Le32(9));
  list_.ScanLanguagePacks();
  // Reading stops at the damage, but what came before it is applied and the call succeeds.
  EXPECT_TRUE(list_.SetLanguageIndex(0));
  EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));
  ASSERT_EQ(problems_.size(), 1);
  EXPECT_TRUE(problems_[0].contains(QStringLiteral("below the record header")));
}

// A problem is told in the language in use.
TEST_F(LangList, ProblemsAreToldInTheLanguageInUse) {
  // The text source translates the message template, and its two %s places receive the path and
  // the reason.
  list_.SetTextSource([](const QString& text) {
    return text == u"The language pack \"%s\" is not listed: %s" ? QStringLiteral("Nicht aufgeführt: \"%s\" (%s)")
                                                                  : text;
  });
  // These bytes carry no pack signature, so listing the file fails with one problem.
  Put(0x0407, "not a pack at all");
  list_.ScanLanguagePacks();
  ASSERT_EQ(problems_.size(), 1);
  EXPECT_TRUE(problems_[0].startsWith(QStringLiteral("Nicht aufgeführt: \"") + PackPath(0x0407) + QStringLiteral("\" (")))
      << problems_[0].toStdString();
  EXPECT_EQ(list_.LastProblem(), problems_[0]);
}

// A dialog cancelled after a pick goes back to the language it opened with,
// and to the saved choice as it was, none included.
TEST_F(LangList, RestoreGoesBackToTheLanguageAndTheSavedChoice) {
  Put(0x0407, PackOf(0x0407, "German", "Profil:"));
  Put(0x040C, PackOf(0x040C, "French", "Profil :"));
  Put(0x0409, PackOf(0x0409, "English", "Profile:"));
  list_.ScanLanguagePacks();
  auto index = [this](std::uint32_t code) {
    for (int i = 0; i < list_.Count(); ++i)
      if (list_.LanguageCode(i) == code) return i;
    return -1;
  };
  ASSERT_EQ(list_.Count(), 3);

  // Nothing applied and nothing saved: the English pack, and still nothing saved.
  const TLangList::TState none = list_.State();
  ASSERT_TRUE(list_.SetLanguageIndex(index(0x0407)));
  EXPECT_EQ(Saved(), 0x0407u);
  // Restoring it applies English and deletes the saved value instead of leaving 0x0407 in place.
  list_.Restore(none);
  EXPECT_EQ(label_->caption, QStringLiteral("Profile:"));
  EXPECT_EQ(list_.LanguageIndex(), index(0x0409));
  EXPECT_EQ(Saved(), std::nullopt);

  // French in use, saved as a code of its own: French again, that code again.
  ASSERT_TRUE(list_.SetLanguageIndex(index(0x040C)));
  // The saved code differs from the listed 0x040C, so Restore must bring back this exact value.
  plat::Registry::WriteDWord(plat::RegRoot::CurrentUser, kKey, QStringLiteral("LngLanguage"), 0x0001040Cu);
  const TLangList::TState french = list_.State();
  ASSERT_TRUE(list_.SetLanguageIndex(index(0x0407)));
  const int before = switches_;
  list_.Restore(french);
  // Exactly one switch shows that French was applied again.
  EXPECT_EQ(switches_, before + 1);
  EXPECT_EQ(list_.LanguageIndex(), index(0x040C));
  EXPECT_EQ(label_->caption, QStringLiteral("Profil :"));
  EXPECT_EQ(Saved(), 0x0001040Cu);
  // Unchanged since: nothing is applied again.
  list_.Restore(french);
  EXPECT_EQ(switches_, before + 1);
}

TEST_F(LangList, ABeforeSwitchHandlerMayRefuse) {
  Put(0x0407, PackOf(0x0407, "German", "Profil:"));
  Put(0x040C, PackOf(0x040C, "French", "Profil :"));
  list_.ScanLanguagePacks();
  // Both start at 1, so the checks prove that the handler ran and wrote them.
  std::uint32_t from = 1, to = 1;
  list_.BeforeLanguageSwitch = [&](std::uint32_t o, std::uint32_t n, bool* can) {
    from = o;
    to = n;
    *can = false;
  };
  // Index 1 is German. French, at index 0, is reported as the old language even though nothing has
  // been applied.
  EXPECT_FALSE(list_.SetLanguageIndex(1));
  EXPECT_EQ(from, 0x040Cu);
  EXPECT_EQ(to, 0x0407u);
  EXPECT_EQ(list_.LanguageIndex(), 0);
  EXPECT_EQ(Saved(), std::nullopt);
  EXPECT_EQ(label_->caption, QStringLiteral("Profile:"));
  EXPECT_EQ(switches_, 0);
}

TEST_F(LangList, SavedLanguageFromTheUserThenTheMachineThenTheUsersOwnLanguage) {
  Put(0x0407, PackOf(0x0407, "German", "Profil:"));
  Put(0x040C, PackOf(0x040C, "French", "Profil :"));
  Put(0x0409, PackOf(0x0409, "English", "Profile!"));
  list_.ScanLanguagePacks();

  userLanguage_ = 0x0C0C;  // French (Canadian): French by its primary language
  EXPECT_TRUE(list_.LoadSavedLanguage());
  EXPECT_EQ(label_->caption, QStringLiteral("Profil :"));

  // The machine key stays read-only in tests until this switch.
  plat::Registry::SetMachineWritable(true);
  ASSERT_TRUE(plat::Registry::WriteDWord(plat::RegRoot::LocalMachine, kKey, QStringLiteral("LngLanguage"), 0x0409));
  // With the user's value gone, the machine's 0x0409 is used.
  plat::Registry::DeleteValue(plat::RegRoot::CurrentUser, kKey, QStringLiteral("LngLanguage"));
  EXPECT_TRUE(list_.LoadSavedLanguage());
  EXPECT_EQ(label_->caption, QStringLiteral("Profile!"));

  // A user value wins over the machine's value.
  ASSERT_TRUE(plat::Registry::WriteDWord(plat::RegRoot::CurrentUser, kKey, QStringLiteral("LngLanguage"), 0x0407));
  EXPECT_TRUE(list_.LoadSavedLanguage());
  EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));

  // A saved code that matches nothing applies nothing; the user's own
  // language is not tried.
  ASSERT_TRUE(plat::Registry::WriteDWord(plat::RegRoot::CurrentUser, kKey, QStringLiteral("LngLanguage"), 0x0411));
  label_->caption = QStringLiteral("Profile:");
  EXPECT_FALSE(list_.LoadSavedLanguage());
  EXPECT_EQ(label_->caption, QStringLiteral("Profile:"));

  // Without a key nothing is read or saved: the user's language each time.
  list_.RegKey.clear();
  userLanguage_ = 0x0407;
  EXPECT_TRUE(list_.LoadSavedLanguage());
  EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));
  // SaveLanguage fails without a key, and the value written earlier is left as it was.
  EXPECT_FALSE(list_.SaveLanguage());
  EXPECT_EQ(Saved(), 0x0411u);
}

TEST_F(LangList, FlagsAreReadFromVariantZeroWithoutWritingThePack) {
  Put(0x0407, PackOf(0x0407, "German", "Profil:", 4, "BM-german-flag"));
  Put(0x00010407, PackOf(0x0407, "German 2", "Profil 2:", 4, "BM-other"));
  // The pack is made writable, so an unwanted write could succeed and would then show.
  ASSERT_EQ(chmod(QFile::encodeName(PackPath(0x0407)).constData(), 0644), 0);
  const QByteArray before = Load(PackPath(0x0407));
  const QDateTime time = QFileInfo(PackPath(0x0407)).lastModified();
  // A variant's flag comes from its variant 0 file, not from the variant's own pack.
  EXPECT_EQ(list_.LanguageFlag(0x00010407), "BM-german-flag");
  EXPECT_EQ(Load(PackPath(0x0407)), before);
  EXPECT_EQ(QFileInfo(PackPath(0x0407)).lastModified(), time);
  EXPECT_EQ(list_.LanguageFlag(0x0419), QByteArray());
  // Asking for a pack that does not exist creates no file.
  EXPECT_FALSE(QFileInfo::exists(PackPath(0x0419)));
}

TEST_F(LangList, ActivationWritesTheBasePackOnceAndLoadsTheSavedLanguage) {
  Put(0x0407, PackOf(0x0407, "German", "Profil:"));
  ASSERT_TRUE(plat::Registry::WriteDWord(plat::RegRoot::CurrentUser, kKey, QStringLiteral("LngLanguage"), 0x0407));
  // This is the font name that the base pack's header records.
  list_.SetPackFontName(QStringLiteral("Main Sans"));
  // The base pack is written from the texts in place before German is loaded, which is why it
  // keeps Profile:.
  EXPECT_TRUE(list_.Activate(true));
  EXPECT_TRUE(list_.Activated());
  EXPECT_EQ(label_->caption, QStringLiteral("Profil:"));
  EXPECT_EQ(switches_, 1);

  // The base pack holds the texts from before the switch, and is never listed.
  TStorefile f(kPackSignature, list_.OriginalPackFile());
  f.SetReadOnly(true);
  ASSERT_TRUE(f.SetOpen(true));
  TPackContents pack;
  QString problem;
  ASSERT_TRUE(ReadPack(f, &pack, &problem, LanguageCodePage));
  EXPECT_EQ(pack.Header.LangID, 0);
  EXPECT_EQ(pack.Header.Revision, 4);
  EXPECT_EQ(pack.Header.FontName, QStringLiteral("Main Sans"));
  ASSERT_EQ(pack.Entries.size(), 1);
  EXPECT_EQ(pack.Entries[0].Caption, QStringLiteral("Profile:"));
  EXPECT_EQ(pack.Entries[0].CaptionId, 1);
  // Only German is listed.
  EXPECT_EQ(list_.Count(), 1);

  // A second activation does nothing.
  QFile::remove(list_.OriginalPackFile());
  EXPECT_TRUE(list_.Activate(true));
  EXPECT_FALSE(QFileInfo::exists(list_.OriginalPackFile()));
  EXPECT_EQ(switches_, 1);
}

TEST_F(LangList, ABasePackThatCannotBeWrittenIsReported) {
  // A file where the language folder would be: nothing can be written there.
  QDir(program_ + QStringLiteral("/Lang")).removeRecursively();
  // A regular file named Lang blocks the folder beside the program. With the current folder set to
  // the program folder, it also blocks the current-folder fallback.
  ASSERT_TRUE(Save(program_ + QStringLiteral("/Lang"), "in the way"));
  const QString old = QDir::currentPath();
  QDir::setCurrent(program_);
  EXPECT_FALSE(list_.Activate(true));
  QDir::setCurrent(old);
  ASSERT_EQ(problems_.size(), 1);
  EXPECT_TRUE(problems_[0].contains(QStringLiteral("PTV_ORIGINAL.SPK")));
  // The failed write is reported, yet the list still counts as activated.
  EXPECT_TRUE(list_.Activated());
}

}  // namespace
