#include "core/settings/Profiles.h"

#include "core/common/file_names.h"
#include "core/common/unicode_text.h"
#include "core/settings/ProfileIni.h"
#include "platform/folders.h"
#include "platform/set_aside.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/TextLines.h"
#include "support/TextStorage.h"
#include "support/fileutils/wide_files.h"
#include "support/fileutils/wide_paths.h"

QString UserProfileFile() { return plat::QelDataFolder() + QStringLiteral("/resizer_profiles.ini"); }

QString ShippedProfileFile() { return GetProgramFolder() + QStringLiteral("profiles.ini"); }

TProfileSync SyncUserProfiles(const QString& shippedFile, const QString& userFile, const TTextStorage& ts,
                              TLog* log) {
  auto logInfo = [&](const QString& text, bool withPath) {
    if (!log) return;
    const QString t = ts.GetText(text);
    log->LogInfo(withPath ? SafeWideFormat(t, {userFile}) : t);
  };

  if (WideFileExists(userFile)) {
    TProfileIni shipped;
    shipped.LoadFromFile(shippedFile);  // a missing shipped file merges nothing
    QStringList lines;
    bool unreadable = false;
    TProfileIni user;
    // A file over the bounds is read no further than its size or its
    // sections allow, and is never rewritten.
    if (!ReadUnicodeLines(userFile, &lines, &unreadable, kMaxProfileFileBytes) || !user.LoadFromLines(lines)) {
      logInfo(QStringLiteral("Synchronizing user profiles to \"%s\" failed"), true);
      return TProfileSync::MergeFailed;
    }

    // The file stays one that is read back: a shipped profile that would
    // take it over a bound is left out.
    TProfileFileMeasure measure;
    measure.Add(lines);
    bool appended = false;
    int leftOut = 0;
    for (const QString& name : shipped.SectionNames()) {
      if (user.SectionExists(name)) continue;
      QStringList section;
      if (!lines.isEmpty() && !lines.last().isEmpty()) section << QString();
      section << u'[' + name + u']';
      for (const TProfileIni::KeyValue& kv : shipped.SectionValues(name)) section << kv.first + u'=' + kv.second;
      if (!measure.Takes(section)) {
        ++leftOut;
        continue;
      }
      measure.Add(section);
      lines += section;
      appended = true;
    }
    if (appended) {
      const auto write = [&] { return WriteUtf16LeLines(userFile, lines); };
      // What could not be read must not be lost with the rewrite.
      const bool damaged = unreadable || user.Damaged();
      const bool written = damaged ? plat::WriteOverDamaged(userFile, write) == plat::DamagedWrite::Written : write();
      if (!written) {
        logInfo(QStringLiteral("Synchronizing user profiles to \"%s\" failed"), true);
        return TProfileSync::MergeFailed;
      }
      logInfo(QStringLiteral("User profiles synchronized"), false);
    }
    if (leftOut == 0) return appended ? TProfileSync::Merged : TProfileSync::UpToDate;
    if (log)
      log->LogWarning(SafeWideFormat(ts.GetText(QStringLiteral("The profile file \"%s\" has no room for %d shipped "
                                                               "profiles: a profile file holds at most %d profiles "
                                                               "or %d MB.")),
                                     {userFile, leftOut, kMaxProfileSections, int(kMaxProfileFileBytes >> 20)}));
    return TProfileSync::Full;
  }

  // The data folder is normally there already (the event log creates it);
  // a first start without it still gets its profiles.
  WideForceDirectories(WideExtractFilePath(userFile));
  if (WideCopyFile(shippedFile, userFile, false)) {
    logInfo(QStringLiteral("Profiles copied to \"%s\""), true);
    return TProfileSync::Copied;
  }
  logInfo(QStringLiteral("Unable to copy profiles to \"%s\""), true);
  return TProfileSync::CopyFailed;
}

QString ParseProfileSize(const QString& text, bool* percent) {
  QString digits;
  for (QChar c : text)
    if (c >= u'0' && c <= u'9') digits += c;
  if (percent) *percent = text.endsWith(u'%');
  return digits;
}

QString SanitizeProfileName(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (QChar c : name) {
    switch (c.unicode()) {
      case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'|':
        out += u'_';
        break;
      case u'<': case u'>':
        break;
      default:
        out += c;
    }
  }
  return out;
}
