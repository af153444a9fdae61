/*
 * Describes a program file from its embedded version record. SetFileName and UseOwnModule reset
 * the data and load at once. Every property goes through D(), which reloads while loaded is false,
 * so a file without full data is parsed again on each read. Load fills Data in stages, first the
 * size, then translations, then fixed information and strings. It returns early when a stage lacks
 * input, leaving later fields at their defaults, and sets loaded only at the very end.
 */
#include "support/VersionInfo.h"

#include "platform/folders.h"
#include "support/Languages.h"
#include "support/VersionRecord.h"

#include <QFileInfo>

void TVersionInfo::UseOwnModule() { SetFileName(plat::ProgramFile()); }

void TVersionInfo::SetFileName(const QString& path) {
  ClearInfo();
  fileName_ = path;
  Load();
}

// This also clears loaded, so the next property read loads the file again.
void TVersionInfo::ClearInfo() { d_ = Data(); }

void TVersionInfo::LoadInfo() { Load(); }

const TVersionInfo::Data& TVersionInfo::D() const {
  // Loading from a const getter works because d_ is mutable.
  if (!d_.loaded) Load();
  return d_;
}

void TVersionInfo::Load() const {
  Data& d = d_;
  // The reset comes first, so facts from an earlier file never survive a failed load.
  d = Data();
  const QFileInfo fi(fileName_);
  // An empty name or a path that is not a regular file leaves everything zero and unloaded.
  if (fileName_.isEmpty() || !fi.isFile()) return;
  d.fileSize = fi.size();

  const auto rec = ReadVersionRecord(fileName_);
  // A record without translation pairs stops here, with only the file size set.
  if (!rec || rec->translations.isEmpty()) return;
  const auto first = rec->translations.first();
  // Language identifier low, code page high: the pair (0x0409, 1200) packs to 0x04B00409.
  d.translationValue = static_cast<std::uint32_t>(first.first) | (static_cast<std::uint32_t>(first.second) << 16);
  d.languageCount = static_cast<int>(rec->translations.size());
  TLAnguage lang;
  lang.FindLanguage(first.first);
  d.languageName = lang.GetLanguageName();

  // On a signature mismatch the size and translation facts stay, but fixed information and strings
  // stay empty and loaded stays false.
  if (rec->signature != kFixedInfoSignature) return;
  d.fileVersionMS = rec->fileVersionMS;
  d.fileVersionLS = rec->fileVersionLS;
  d.productVersionMS = rec->productVersionMS;
  d.productVersionLS = rec->productVersionLS;
  d.fileFlagsMask = rec->fileFlagsMask;
  d.fileFlags = rec->fileFlags;
  d.fileOS = rec->fileOS;
  d.fileType = rec->fileType;
  d.fileSubtype = rec->fileSubtype;
  d.fileDateMS = rec->fileDateMS;
  d.fileDateLS = rec->fileDateLS;

  // A string the record lacks reads as empty.
  auto str = [&rec](const char* name) { return rec->String(QLatin1String(name)).value_or(QString()); };
  d.comments = str("Comments");
  d.companyName = str("CompanyName");
  d.fileDescription = str("FileDescription");
  d.fileVersion = str("FileVersion");
  d.internalName = str("InternalName");
  d.legalCopyright = str("LegalCopyright");
  d.legalTrademark = str("LegalTrademarks");
  d.originalFilename = str("OriginalFilename");
  d.productName = str("ProductName");
  d.productVersion = str("ProductVersion");

  // Brackets go before the float conversion: "(2.10)" becomes "2.10".
  for (QString* v : {&d.fileVersion, &d.productVersion}) {
    v->remove(QLatin1Char('('));
    v->remove(QLatin1Char(')'));
  }
  // An empty version gives 0 without calling StrToFloatLoose.
  d.fileVersionFloat = d.fileVersion.isEmpty() ? 0 : StrToFloatLoose(d.fileVersion);
  d.productVersionFloat = d.productVersion.isEmpty() ? 0 : StrToFloatLoose(d.productVersion);
  d.loaded = true;
}

QString TVersionInfo::Comments() const { return D().comments; }
QString TVersionInfo::CompanyName() const { return D().companyName; }
QString TVersionInfo::FileDescription() const { return D().fileDescription; }
QString TVersionInfo::FileVersion() const { return D().fileVersion; }
QString TVersionInfo::InternalName() const { return D().internalName; }
QString TVersionInfo::LegalCopyright() const { return D().legalCopyright; }
QString TVersionInfo::LegalTrademark() const { return D().legalTrademark; }
QString TVersionInfo::OriginalFilename() const { return D().originalFilename; }
QString TVersionInfo::ProductName() const { return D().productName; }
QString TVersionInfo::ProductVersion() const { return D().productVersion; }
std::uint32_t TVersionInfo::FileMajorVersion() const { return D().fileVersionMS; }
std::uint32_t TVersionInfo::FileMinorVersion() const { return D().fileVersionLS; }
std::uint32_t TVersionInfo::ProductMajorVersion() const { return D().productVersionMS; }
std::uint32_t TVersionInfo::ProductMinorVersion() const { return D().productVersionLS; }
std::uint32_t TVersionInfo::FileFlags() const { return D().fileFlags; }
std::uint32_t TVersionInfo::FileFlagsMask() const { return D().fileFlagsMask; }
std::uint32_t TVersionInfo::FileOS() const { return D().fileOS; }
std::uint32_t TVersionInfo::FileType() const { return D().fileType; }
std::uint32_t TVersionInfo::FileSubtype() const { return D().fileSubtype; }
qint64 TVersionInfo::FileSize() const { return D().fileSize; }
double TVersionInfo::FileVersionFloat() const { return D().fileVersionFloat; }
double TVersionInfo::ProductVersionFloat() const { return D().productVersionFloat; }
// Computed from the version text on each call, not stored.
TPackedVersion TVersionInfo::FileVersionInt() const { return VersionStrToInt(D().fileVersion); }
int TVersionInfo::LanguageCount() const { return D().languageCount; }
std::uint32_t TVersionInfo::TranslationValue() const { return D().translationValue; }
QString TVersionInfo::LanguageName() const { return D().languageName; }

TDateTime TVersionInfo::FileDate() const {
  const Data& d = D();
  // The low half of LS goes on top and the low half of MS below: LS 0x0001 and MS 0x0002 give
  // 0x00010002, 65538 days. A set top bit makes the count negative.
  const std::uint32_t bits = ((d.fileDateLS & 0xFFFFu) << 16) | (d.fileDateMS & 0xFFFFu);
  return static_cast<double>(static_cast<std::int32_t>(bits));
}
