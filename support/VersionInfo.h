#pragma once
// TVersionInfo: the version facts of a program file, read from the version
// record the build embeds in it (support/VersionRecord.h). The file is
// parsed, never loaded, so any file may be described safely.
//
// Use: create, point it at a file (SetFileName or UseOwnModule), read
// properties. Reading a property (other than FileName and InfoLoaded) loads
// the data first when it is not loaded yet; a file without a record keeps
// InfoLoaded false (FileSize is still set) and is looked at again on the next
// read. Missing fields read as empty texts and zeros; nothing throws.
//
// Not thread-safe: one reader per thread.
#include "support/DateTime.h"
#include "support/VersionNumbers.h"

#include <QString>

#include <cstdint>

class TVersionInfo {
 public:
  TVersionInfo() = default;

  // Points the reader at the running program file and loads it.
  void UseOwnModule();
  // Forgets what was loaded, stores the path and loads it at once.
  void SetFileName(const QString& path);
  const QString& FileName() const { return fileName_; }
  bool InfoLoaded() const { return d_.loaded; }

  // Empties every text, zeroes every number; FileName stays.
  void ClearInfo();
  // Reads FileName again (InfoLoaded tells whether a record was found).
  void LoadInfo();

  // Strings of the record.
  QString Comments() const;
  QString CompanyName() const;
  QString FileDescription() const;
  QString FileVersion() const;      // with every '(' and ')' removed
  QString InternalName() const;
  QString LegalCopyright() const;
  QString LegalTrademark() const;   // the record's "LegalTrademarks"
  QString OriginalFilename() const;
  QString ProductName() const;
  QString ProductVersion() const;   // with every '(' and ')' removed

  // Fixed information.
  std::uint32_t FileMajorVersion() const;     // major << 16 | minor
  std::uint32_t FileMinorVersion() const;     // release << 16 | build
  std::uint32_t ProductMajorVersion() const;
  std::uint32_t ProductMinorVersion() const;
  std::uint32_t FileFlags() const;
  std::uint32_t FileFlagsMask() const;
  std::uint32_t FileOS() const;
  std::uint32_t FileType() const;             // 1 program, 2 library
  std::uint32_t FileSubtype() const;
  // The low halves of the two date words joined into one signed 32-bit
  // number (low word's half on top), as a day count. Zero for our builds.
  TDateTime FileDate() const;

  qint64 FileSize() const;
  double FileVersionFloat() const;            // StrToFloatLoose(FileVersion())
  double ProductVersionFloat() const;
  TPackedVersion FileVersionInt() const;      // VersionStrToInt(FileVersion())

  // Translation table: the number of pairs, the first pair as one value
  // (language identifier low, code page high) and the first language's name
  // (from the language table; empty when it has none).
  int LanguageCount() const;
  std::uint32_t TranslationValue() const;
  QString LanguageName() const;

 private:
  struct Data {
    bool loaded = false;
    qint64 fileSize = 0;
    QString comments, companyName, fileDescription, fileVersion, internalName, legalCopyright, legalTrademark,
        originalFilename, productName, productVersion, languageName;
    std::uint32_t fileVersionMS = 0, fileVersionLS = 0, productVersionMS = 0, productVersionLS = 0;
    std::uint32_t fileFlags = 0, fileFlagsMask = 0, fileOS = 0, fileType = 0, fileSubtype = 0;
    std::uint32_t fileDateMS = 0, fileDateLS = 0;
    double fileVersionFloat = 0, productVersionFloat = 0;
    int languageCount = 0;
    std::uint32_t translationValue = 0;
  };
  // Loads on the first property read; a reader without data tries again.
  const Data& D() const;
  void Load() const;

  QString fileName_;
  mutable Data d_;
};
