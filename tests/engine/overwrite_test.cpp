/*
 * Checks DecideOverwrite, which says whether a picture may be written to an output path that may
 * already exist, and may change that path to a free name. It works through a TOverwriteContext
 * that holds the batch action, the source path, pointers to the stored behavior and the cancel
 * flag, and callbacks for asking and logging. Decide connects these to a Decision so each test can
 * read what was written, asked, logged and changed. SameFile is checked alone at the end.
 */
#include "engine/saving/OverwriteCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

#include <unistd.h>

namespace {

// A one-byte file is enough for the check to see an existing output.
void Touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

// behavior and cancelled start as the inputs and are changed in place through the context's
// pointers.
struct Decision {
  bool write = false;
  QString output;
  TOverwriteBehavior behavior = obAsk;
  bool cancelled = false;
  QStringList log;
  QStringList asked;  // "existing|newName"
};

// Every question gets the same answer. The default source path names no file, so it never matches
// the output. The output is passed as d.output, so a rename shows up there.
Decision Decide(const QString& output, TOverwriteBehavior behavior, int answer,
                TBatchAction action = baCreateCopies, const QString& source = QStringLiteral("/nowhere/src.jpg")) {
  Decision d;
  d.output = output;
  d.behavior = behavior;
  TOverwriteContext c;
  c.Action = action;
  c.Source = source;
  c.Behavior = &d.behavior;
  c.Cancelled = &d.cancelled;
  c.Ask = [&](const QString& existing, const QString& name) {
    d.asked << existing + u'|' + name;
    return answer;
  };
  c.LogInfo = [&](const QString& text) { d.log << text; };
  c.LogError = [&](const QString& text) { d.log << QStringLiteral("error: ") + text; };
  d.write = DecideOverwrite(d.output, c);
  return d;
}

class Overwrite : public ::testing::Test {
 protected:
  // Each test starts in a fresh directory holding exactly one existing output, photo.jpg.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    existing_ = dir_.filePath("photo.jpg");
    Touch(existing_);
  }
  QTemporaryDir dir_;
  QString existing_;
};

TEST_F(Overwrite, NoFileNoQuestion) {
  const Decision d = Decide(dir_.filePath("new.jpg"), obAsk, oaCancel);
  EXPECT_TRUE(d.write);
  EXPECT_TRUE(d.asked.isEmpty());
  EXPECT_TRUE(d.log.isEmpty());
}

TEST_F(Overwrite, Answers) {
  // Since only photo.jpg exists, "photo (2).jpg" is the first free name, and it is the name every
  // question offers.
  const QString renamed = dir_.filePath("photo (2).jpg");
  struct Case {
    int answer;
    bool write;
    QString output;
    TOverwriteBehavior behavior;
    bool cancelled;
    const char* log;
  };
  // Single answers leave the policy at obAsk, while each "All" answer stores its matching policy.
  // Cancel, nobody-to-ask and stopping all set the cancel flag. The unknown answers 0 and 104
  // write nothing and log nothing. Every case asks exactly once.
  const Case cases[] = {
      {oaOverwrite, true, existing_, obAsk, false, "\"%1\" already exists, user selected to overwrite the file."},
      {oaSkip, false, existing_, obAsk, false, "\"%1\" already exists, user selected to skip the file."},
      {oaRename, true, renamed, obAsk, false, "\"%1\" already exists, user selected to rename the new file."},
      {oaOverwriteAll, true, existing_, obOverwriteAll, false,
       "\"%1\" already exists, user selected to overwrite the file and all following."},
      {oaSkipAll, false, existing_, obSkipAll, false,
       "\"%1\" already exists, user selected to skip the file and all following."},
      {oaRenameAll, true, renamed, obRenameAll, false,
       "\"%1\" already exists, user selected to rename the new file and all following."},
      {oaCancel, false, existing_, obAsk, true, "Operation cancelled by user"},
      // Nobody cancelled these: the log says why the batch ends, or (once
      // it is being stopped) has said so already.
      {oaNobodyToAsk, false, existing_, obAsk, true,
       "error: \"%1\" already exists; there is no display to ask, so the batch stops."},
      {oaStopping, false, existing_, obAsk, true, nullptr},
      {0, false, existing_, obAsk, false, nullptr},
      {104, false, existing_, obAsk, false, nullptr},
  };
  for (const Case& c : cases) {
    const Decision d = Decide(existing_, obAsk, c.answer);
    EXPECT_EQ(d.write, c.write) << c.answer;
    EXPECT_EQ(d.output, c.output) << c.answer;
    EXPECT_EQ(d.behavior, c.behavior) << c.answer;
    EXPECT_EQ(d.cancelled, c.cancelled) << c.answer;
    EXPECT_EQ(d.asked, QStringList{existing_ + QStringLiteral("|photo (2).jpg")}) << c.answer;
    if (c.log)
      EXPECT_EQ(d.log, QStringList{QString::fromUtf8(c.log).arg(existing_)}) << c.answer;
    else
      EXPECT_TRUE(d.log.isEmpty()) << c.answer;
  }
}

TEST_F(Overwrite, StoredPoliciesDoNotAsk) {
  // With photo (2).jpg taken too, renaming goes on to photo (3).jpg. Each answer given is the
  // opposite of the stored policy, which shows the answer is never consulted.
  Touch(dir_.filePath("photo (2).jpg"));
  Decision d = Decide(existing_, obOverwriteAll, oaSkip);
  EXPECT_TRUE(d.write);
  EXPECT_EQ(d.log, QStringList{QStringLiteral("\"%1\" already exists, overwriting.").arg(existing_)});
  d = Decide(existing_, obSkipAll, oaOverwrite);
  EXPECT_FALSE(d.write);
  EXPECT_EQ(d.log, QStringList{QStringLiteral("\"%1\" already exists, skipping.").arg(existing_)});
  d = Decide(existing_, obRenameAll, oaOverwrite);
  EXPECT_TRUE(d.write);
  EXPECT_EQ(d.output, dir_.filePath("photo (3).jpg"));
  EXPECT_EQ(d.log, QStringList{QStringLiteral("\"%1\" already exists, changing output filename.").arg(existing_)});
  for (const Decision& x : {Decide(existing_, obOverwriteAll, 0), Decide(existing_, obSkipAll, 0)})
    EXPECT_TRUE(x.asked.isEmpty());
}

TEST_F(Overwrite, ResizeOriginalAsksOnlyAboutOtherFiles) {
  // Written over its own source: no question.
  Decision d = Decide(existing_, obAsk, oaSkip, baResizeOriginal, existing_);
  EXPECT_TRUE(d.write);
  EXPECT_TRUE(d.asked.isEmpty());
  // The same file under another spelling of its path.
  d = Decide(dir_.path() + QStringLiteral("/./photo.jpg"), obAsk, oaSkip, baResizeOriginal, existing_);
  EXPECT_TRUE(d.write);
  EXPECT_TRUE(d.asked.isEmpty());
  // A format change lands on another existing file: the policy decides.
  const QString other = dir_.filePath("photo.png");
  Touch(other);
  d = Decide(other, obAsk, oaSkip, baResizeOriginal, existing_);
  EXPECT_FALSE(d.write);
  EXPECT_EQ(d.asked.size(), 1);
  // photo.bmp does not exist, so it is written without a question.
  EXPECT_TRUE(Decide(dir_.filePath("photo.bmp"), obAsk, oaSkip, baResizeOriginal, existing_).write);
}

// A copy never lands on the picture it copies, whatever the stored policy
// says and whatever the user would answer; other existing files are asked
// about as before.
TEST_F(Overwrite, CopiesNeverReplaceTheirSource) {
  const QString renamed = dir_.filePath("photo (2).jpg");
  // Every stored policy and both spellings of the source's path end in a rename to photo (2).jpg.
  // The stored policy is left untouched, and the log quotes the output exactly as given.
  for (TOverwriteBehavior policy : {obAsk, obOverwriteAll, obSkipAll, obRenameAll}) {
    for (const QString& output : {existing_, dir_.path() + QStringLiteral("/./photo.jpg")}) {
      const Decision d = Decide(output, policy, oaOverwrite, baCreateCopies, existing_);
      EXPECT_TRUE(d.write) << policy;
      EXPECT_EQ(QDir::cleanPath(d.output), renamed) << policy;
      EXPECT_TRUE(d.asked.isEmpty()) << policy;
      EXPECT_EQ(d.behavior, policy);
      EXPECT_EQ(d.log, QStringList{QStringLiteral("\"%1\" is the source image itself, changing output filename.")
                                       .arg(output)});
    }
  }
  // Another picture's copy on an existing file: the question as always.
  const QString other = dir_.filePath("other.jpg");
  Touch(other);
  const Decision d = Decide(other, obAsk, oaSkip, baCreateCopies, existing_);
  EXPECT_FALSE(d.write);
  EXPECT_EQ(d.asked.size(), 1);
}

TEST_F(Overwrite, SameFileByIdentity) {
  const QString link = dir_.filePath("link.jpg");
  // A hard link gives the same file under another name, so only a comparison by file identity, not
  // by path text, finds it.
  ASSERT_EQ(::link(QFile::encodeName(existing_).constData(), QFile::encodeName(link).constData()), 0);
  EXPECT_TRUE(SameFile(existing_, link));
  EXPECT_TRUE(SameFile(existing_, dir_.path() + QStringLiteral("//photo.jpg")));
  Touch(dir_.filePath("other.jpg"));
  EXPECT_FALSE(SameFile(existing_, dir_.filePath("other.jpg")));
  EXPECT_FALSE(SameFile(existing_, dir_.filePath("missing.jpg")));
  // Neither path exists, yet the two spellings still compare as the same file once the path is
  // cleaned.
  EXPECT_TRUE(SameFile(dir_.filePath("a/../missing.jpg"), dir_.filePath("missing.jpg")));
}

}  // namespace
