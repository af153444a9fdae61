/*
 * Checks how an output path is built from a mask. ParseCounterTag finds the first counter tag,
 * with its digit count and start. BuildOutputName expands the other tags against the source path,
 * a counter value, a profile name and a day given by a function. BuildOutputFolder chooses the
 * folder. FillSizeTags fills the size tags last, once the saved size is known. Every expectation
 * rests only on the table values and the fixed day.
 */
#include "engine/naming/OutputNaming.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/platform/qt_print.h"

namespace {

// A fixed day makes the date tags give the same text on each run: %D gives 07, %M 03, %YYYY 2024
// and %yy 24, as the "Photo-07032024-24.Tif" case shows.
const QDate kDay(2024, 3, 7);
QDate Today() { return kDay; }

// A negative counter value, the default, takes the parsed tag's own start, so a mask holding
// %NNN=7 numbers from 7.
QString Name(const QString& mask, const QString& source, int64_t counterValue = -1, const QString& profile = {}) {
  const TCounterTag tag = ParseCounterTag(mask);
  return BuildOutputName(mask, source, tag, counterValue < 0 ? tag.Start : counterValue, profile, &Today);
}

TEST(CounterTag, ParsesDigitsAndStart) {
  struct Case {
    const char* mask;
    bool present;
    const char* text;
    int digits;
    int start;
  };
  // The digit count is the number of N letters in either case ("%nNn" gives 3), and the start is
  // the number after "=". A mask without a tag still reports 1 digit and start 1.
  const Case cases[] = {
      {"%f_%NNN=7.%ext", true, "%NNN=7", 3, 7},
      {"img%n.%ext", true, "%n", 1, 1},
      {"%nNn=0010", true, "%nNn=0010", 3, 10},
      {"%N=", true, "%N", 1, 1},  // "=" without digits is not part of the tag
      {"%N=99999999999999", true, "%N=99999999999999", 1, 1},  // too large: start at 1
      {"%f.%ext", false, "", 1, 1},
      {"%NN=3 %N=9", true, "%NN=3", 2, 3},  // the first match counts
  };
  for (const Case& c : cases) {
    const TCounterTag t = ParseCounterTag(QString::fromUtf8(c.mask));
    EXPECT_EQ(t.Present, c.present) << c.mask;
    EXPECT_EQ(t.Text, QString::fromUtf8(c.text)) << c.mask;
    EXPECT_EQ(t.Digits, c.digits) << c.mask;
    EXPECT_EQ(t.Start, c.start) << c.mask;
  }
}

TEST(OutputName, TagsInOrder) {
  struct Case {
    const char* mask;
    const char* source;
    int64_t counter;
    const char* expected;
  };
  // The counter is zero-padded to the tag's digit count (7 under NNN gives 007), and wider values
  // keep all their digits. %ext and %EXT copy the source's extension as written. A source without
  // an extension leaves only the dot.
  const Case cases[] = {
      {"%f_%NNN=7.%ext", "/p/a.jpg", 7, "a_007.jpg"},
      // A counter started near the largest start value goes on counting.
      {"%f_%n.%ext", "/p/a.jpg", int64_t(INT32_MAX) + 1, "a_2147483648.jpg"},
      {"%f_%NNN=7.%ext", "/p/b.png", 8, "b_008.png"},
      {"img%n.%ext", "/p/x.JPG", 12, "img12.JPG"},
      {"%F-%D%M%YYYY-%yy.%EXT", "/p/Photo.Tif", 1, "Photo-07032024-24.Tif"},
      // Text that %f inserts is subject to the later tags.
      {"%f.%ext", "/p/x%d.jpg", 1, "x07.jpg"},
      {"%f.%ext", "/p/noext", 1, "noext."},
      {"%p_%f.%ext", "/p/a.jpg", 1, "Web_a.jpg"},
      // The size tags are left for the save.
      {"%f_%wx%h.%ext", "/p/a.jpg", 1, "a_%wx%h.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Name(QString::fromUtf8(c.mask), QString::fromUtf8(c.source), c.counter, QStringLiteral("Web")),
              QString::fromUtf8(c.expected))
        << c.mask;
}

// Without a profile the tag leaves no empty brackets and no stray
// separators; with one, the mask is taken as written.
TEST(OutputName, EmptyProfileTagLeavesNoTrace) {
  const struct {
    const char* mask;
    const char* withProfile;
    const char* without;
  } cases[] = {
      {"%F [%P].%ext", "Autumn [Web].jpg", "Autumn.jpg"},
      {"%F (%p).%ext", "Autumn (Web).jpg", "Autumn.jpg"},
      {"%F {%P}.%ext", "Autumn {Web}.jpg", "Autumn.jpg"},
      {"%F [ %P ].%ext", "Autumn [ Web ].jpg", "Autumn.jpg"},
      {"%P_%F.%ext", "Web_Autumn.jpg", "Autumn.jpg"},
      {"%F - %P - %D.%ext", "Autumn - Web - 07.jpg", "Autumn - 07.jpg"},
      {"%F_%P_%D.%ext", "Autumn_Web_07.jpg", "Autumn_07.jpg"},
      {"%F%P%D.%ext", "AutumnWeb07.jpg", "Autumn07.jpg"},
      {"%F [%P] [%P].%ext", "Autumn [Web] [Web].jpg", "Autumn.jpg"},
      // Brackets holding more than the tag stay.
      {"%F [%P %D].%ext", "Autumn [Web 07].jpg", "Autumn [07].jpg"},
      {"%F [x].%ext", "Autumn [x].jpg", "Autumn [x].jpg"},
  };
  // None of these masks holds a counter, so a default tag is passed and the counter value is
  // unused.
  const TCounterTag none;
  for (const auto& c : cases) {
    const QString mask = QString::fromUtf8(c.mask);
    EXPECT_EQ(BuildOutputName(mask, QStringLiteral("/p/Autumn.jpg"), none, 1, QStringLiteral("Web"), &Today),
              QString::fromUtf8(c.withProfile))
        << c.mask;
    EXPECT_EQ(BuildOutputName(mask, QStringLiteral("/p/Autumn.jpg"), none, 1, QString(), &Today),
              QString::fromUtf8(c.without))
        << c.mask;
  }
}

TEST(OutputName, CounterWithoutStartNumbersFromOne) {
  const QString mask = QStringLiteral("%n.%ext");
  const TCounterTag tag = ParseCounterTag(mask);
  QStringList names;
  // The loop starts at the parsed start, which is 1 for a bare %n. Because %n has one digit, the
  // names come out unpadded: 1, 2, 3.
  for (int v = tag.Start; v < tag.Start + 3; ++v)
    names << BuildOutputName(mask, QStringLiteral("/p/a.jpg"), tag, v, {}, &Today);
  EXPECT_EQ(names, (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
}

TEST(OutputFolder, Rules) {
  struct Case {
    const char* source;
    bool same;
    const char* dest;
    bool recreate;
    const char* root;
    const char* expected;
  };
  // With "same" set, the source's own folder wins over the destination. A destination starting
  // with "./" lies below the source's folder. With recreate set, the source folder's part below
  // the root is added under the destination, ending in a slash. The root is matched by case, so
  // "/Photos" keeps the whole path.
  const Case cases[] = {
      {"/photos/2010/may/a.jpg", true, "/out", true, "/photos", "/photos/2010/may"},
      {"/photos/2010/may/a.jpg", false, "./small", true, "/photos", "/photos/2010/may/small"},
      {"/photos/2010/may/a.jpg", false, "/out", true, "/photos", "/out/2010/may/"},
      {"/photos/2010/may/a.jpg", false, "/out/", true, "/photos/", "/out/2010/may/"},
      {"/photos/2010/may/a.jpg", false, "/", true, "/photos", "/2010/may/"},
      // A root that is not found removes nothing.
      {"/photos/2010/may/a.jpg", false, "/out", true, "/Photos", "/out/photos/2010/may/"},
      {"/photos/2010/may/a.jpg", false, "/out", false, "/photos", "/out"},
      // Two characters are no relative destination.
      {"/photos/a.jpg", false, "./", false, "", "./"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildOutputFolder(c.source, c.same, c.dest, c.recreate, c.root), QString::fromUtf8(c.expected))
        << c.source << " " << c.dest;
  // A separator is added only when the folder does not already end in one.
  EXPECT_EQ(JoinOutputPath("/out", "a.jpg"), QStringLiteral("/out/a.jpg"));
  EXPECT_EQ(JoinOutputPath("/out/", "a.jpg"), QStringLiteral("/out/a.jpg"));
}

TEST(OutputName, SizeTagsOnlyInTheFileName) {
  // Only the text after the last slash gets sizes, so %w and %H in folder names stay. Upper and
  // lower case tags are both filled.
  EXPECT_EQ(FillSizeTags("/out/%w/%H/a_%wx%h.jpg", 800, 600), QStringLiteral("/out/%w/%H/a_800x600.jpg"));
  EXPECT_EQ(FillSizeTags("a_%W.jpg", 5, 6), QStringLiteral("a_5.jpg"));
}

}  // namespace
