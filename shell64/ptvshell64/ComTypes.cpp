/*
 * Converts between errno values and Win32-facility result codes, and between GUIDs and their
 * braced registry text.
 */
#include "shell64/ptvshell64/ComTypes.h"

namespace ptvcom {

HRESULT HResultFromErrno(int err) {
  // A positive errno keeps its low 16 bits, e.g. ENOENT (2) gives 0x80070002.
  if (err <= 0) return E_FAIL;
  return HRESULT(0x80070000u | (uint32_t(err) & 0xFFFFu));
}

int ErrnoFromHResult(HRESULT hr) {
  const uint32_t v = uint32_t(hr);
  // A code of any other facility gives 0.
  return (v & 0xFFFF0000u) == 0x80070000u ? int(v & 0xFFFFu) : 0;
}

QString GuidToString(const GUID& g) {
  QString s = QStringLiteral("{%1-%2-%3-").arg(g.Data1, 8, 16, QChar(u'0')).arg(g.Data2, 4, 16, QChar(u'0'))
                  .arg(g.Data3, 4, 16, QChar(u'0'));
  for (int i = 0; i < 8; ++i) {
    // Splits the first two bytes of Data4 from the last six, as in 8-4-4-4-12.
    if (i == 2) s += u'-';
    s += QStringLiteral("%1").arg(g.Data4[i], 2, 16, QChar(u'0'));
  }
  s += u'}';
  return s.toUpper();
}

bool GuidFromString(const QString& text, GUID* out) {
  // ParseGuid needs exactly 38 characters before the terminator.
  if (text.size() != 38) return false;
  const QByteArray latin = text.toLatin1();
  return ParseGuid(latin.constData(), out);
}

}  // namespace ptvcom
