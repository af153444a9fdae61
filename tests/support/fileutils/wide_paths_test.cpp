/*
 * Checks the path helpers against string tables. They cover the Windows long-path prefix, adding
 * and removing a trailing '/', and splitting a path into folder and name. They also cover finding
 * and changing the extension, and replacing text under the rfReplaceAll and rfIgnoreCase flags.
 * Only '/' counts as a delimiter in splitting and trimming; backslashes and colons are ordinary
 * characters there.
 */
#include "support/fileutils/wide_paths.h"

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

namespace {

struct PathCase {
  const char* path;
  const char* expected;
};

// Runs fn on each case's path and compares the result with the expected text, printing the
// function and the path on a mismatch.
template <typename Fn>
void CheckTable(const char* what, Fn fn, std::initializer_list<PathCase> cases) {
  for (const PathCase& c : cases)
    EXPECT_EQ(fn(QString::fromUtf8(c.path)), QString::fromUtf8(c.expected)) << what << "(\"" << c.path << "\")";
}

TEST(WidePaths, LongPathNameKeepsTheWindowsForms) {
  // Drive paths get the long-path prefix, and UNC paths get it in its UNC form. Relative paths and
  // paths already prefixed stay as they are, and an empty path becomes the bare prefix.
  CheckTable("LongPathName", LongPathName,
             {{"C:\\Photos", "\\\\?\\C:\\Photos"},
              {"\\\\server\\share\\a.jpg", "\\\\?\\UNC\\server\\share\\a.jpg"},
              {".\\out", ".\\out"},
              {"\\\\?\\C:\\x", "\\\\?\\C:\\x"},
              {"", "\\\\?\\"},
              {"\\", "\\\\?\\\\"}});
}

TEST(WidePaths, TrailingDelimiters) {
  CheckTable("WideIncludeTrailingBackslash", WideIncludeTrailingBackslash,
             {{"", ""}, {"/a", "/a/"}, {"/a/", "/a/"}, {"/", "/"}, {"a\\", "a\\/"}});
  CheckTable("WideExcludeTrailingPathDelimiter", WideExcludeTrailingPathDelimiter,
             {{"/a/", "/a"}, {"/a//", "/a/"}, {"/a", "/a"}, {"/", "/"}, {"", ""}, {"a\\", "a\\"}});
}

TEST(WidePaths, SplittingNamesAndFolders) {
  CheckTable("WideExtractFileName", WideExtractFileName,
             {{"/a/b.jpg", "b.jpg"}, {"b.jpg", "b.jpg"}, {"/a/", ""}, {"/a/c:d\\e.jpg", "c:d\\e.jpg"}});
  CheckTable("WideExtractFilePath", WideExtractFilePath,
             {{"/a/b.jpg", "/a"}, {"b.jpg", ""}, {"/b.jpg", "/"}, {"/", "/"}, {"a/b/", "a/b"}, {"c:\\a", ""}});
  // Joining the two parts gives the path back, also in the root folder.
  for (const char* p : {"/a/b.jpg", "/b.jpg", "rel/x"}) {
    const QString path = QString::fromUtf8(p);
    // For "rel/x" this joins "rel", "/" and "x"; for "/b.jpg" the root "/" gains no second '/'.
    EXPECT_EQ(WideIncludeTrailingBackslash(WideExtractFilePath(path)) + WideExtractFileName(path), path);
  }
}

TEST(WidePaths, ExtensionsStopAtTheLastDelimiter) {
  // The extension starts at the last dot after the last '/', dot included. A dot in a folder name
  // does not count, and a leading dot makes the whole name the extension.
  CheckTable("WideExtractFileExt", WideExtractFileExt,
             {{"/a.b/file", ""},
              {"archive.tar.gz", ".gz"},
              {"/p/photo.JPG", ".JPG"},
              {"photo", ""},
              {"photo.", "."},
              {".bashrc", ".bashrc"},
              {"a.b\\c", ".b\\c"},
              {"x.y:z", ".y:z"}});
  struct Change {
    const char* path;
    const char* ext;
    const char* expected;
  };
  for (const Change& c : {Change{"photo", ".jpg", "photo.jpg"}, Change{"/a/photo.png", ".jpg", "/a/photo.jpg"},
                          Change{"/a.b/photo", ".jpg", "/a.b/photo.jpg"}, Change{"a.tar.gz", "", "a.tar"}})
    EXPECT_EQ(WideChangeFileExt(c.path, c.ext), QString(c.expected)) << c.path;
}

TEST(WidePaths, StringReplace) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    unsigned flags;
    const char* expected;
  };
  // Without rfReplaceAll only the first match changes, and without rfIgnoreCase "%W" is left
  // alone.
  const Case cases[] = {
      {"%W x %w", "%w", "640", rfReplaceAll | rfIgnoreCase, "640 x 640"},
      {"%W x %w", "%w", "640", rfReplaceAll, "%W x 640"},
      {"%W x %w", "%w", "640", rfIgnoreCase, "640 x %w"},
      {"%w x %w", "%w", "640", 0, "640 x %w"},
      {"aaa", "a", "aa", rfReplaceAll, "aaaaaa"},  // inserted text is not searched again
      {"abc", "", "x", rfReplaceAll, "abc"},
      {"", "a", "x", rfReplaceAll, ""},
      {"GRÜSSE grüsse", "grüsse", "hi", rfReplaceAll | rfIgnoreCase, "hi hi"},
      {"ΣΑΣ σας", "σας", "x", rfReplaceAll | rfIgnoreCase, "x x"},
      {"a\U00010400b\U00010428", "\U00010428", "-", rfReplaceAll | rfIgnoreCase, "a-b-"},  // Deseret letters
  };
  // Case-insensitive matching must treat 'Ü', the final sigma 'ς' and letters beyond U+FFFF,
  // stored as surrogate pairs, like their other case.
  for (const Case& c : cases)
    EXPECT_EQ(WideStringReplace(QString::fromUtf8(c.text), QString::fromUtf8(c.from), QString::fromUtf8(c.to), c.flags),
              QString::fromUtf8(c.expected))
        << c.text << " / " << c.from;
}

}  // namespace
