#pragma once
// The small COM vocabulary the extension and its hosts share: result codes,
// 128-bit identifiers and their registry text form.
//
// Result codes keep their Windows values, so a host reads them as it would
// anywhere: negative is a failure, 0 and positive are successes (S_FALSE and
// the count that QueryContextMenu answers included).
#include <QString>

#include <cstdint>

namespace ptvcom {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006u);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = HRESULT(0x8002802Bu);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }
// A success that carries a number (MAKE_HRESULT(SEVERITY_SUCCESS, 0, n)).
constexpr HRESULT SuccessCode(uint16_t n) { return HRESULT(n); }
// A system error (errno) as a failure code of the Win32 facility, so the
// reason survives the trip through a COM answer: 0x8007xxxx.
HRESULT HResultFromErrno(int err);
// The errno inside such a code, or 0 when it is not one.
int ErrnoFromHResult(HRESULT hr);

// A 128-bit identifier, laid out as on Windows.
struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
};
using IID = GUID;
using CLSID = GUID;

namespace detail {
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
constexpr uint64_t Hex(const char* s, int n, bool* ok) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    const int d = HexDigit(s[i]);
    if (d < 0) *ok = false;
    v = v << 4 | uint64_t(d < 0 ? 0 : d);
  }
  return v;
}
}  // namespace detail

// Parses "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (braces required, digits of
// either case). False for anything else.
constexpr bool ParseGuid(const char* s, GUID* out) {
  for (int i = 0; i < 38; ++i)
    if (!s[i]) return false;
  if (s[38] != '\0' || s[0] != '{' || s[37] != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-')
    return false;
  bool ok = true;
  GUID g;
  g.Data1 = uint32_t(detail::Hex(s + 1, 8, &ok));
  g.Data2 = uint16_t(detail::Hex(s + 10, 4, &ok));
  g.Data3 = uint16_t(detail::Hex(s + 15, 4, &ok));
  g.Data4[0] = uint8_t(detail::Hex(s + 20, 2, &ok));
  g.Data4[1] = uint8_t(detail::Hex(s + 22, 2, &ok));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = uint8_t(detail::Hex(s + 25 + 2 * i, 2, &ok));
  if (ok) *out = g;
  return ok;
}

// A constant from its text; a malformed text does not compile.
consteval GUID MakeGuid(const char* s) {
  GUID g;
  if (!ParseGuid(s, &g)) throw "malformed GUID text";
  return g;
}

// The registry form, upper-case: "{C6193976-9333-4E73-96BA-7B21CA942187}".
QString GuidToString(const GUID& g);
// The registry form back; nothing for a malformed text (case does not matter).
bool GuidFromString(const QString& text, GUID* out);

}  // namespace ptvcom
