/*
 * A reference-counted data object holding a path list: it answers IUnknown and IDataObject with
 * one pointer, and GetData copies the list into the medium only for CF_HDROP content in global
 * memory.
 */
#include "shell64/ptvshell64/host/PathDataObject.h"

namespace ptvhost {

using namespace ptvcom;

TPathDataObject* TPathDataObject::Create(const QStringList& paths, bool offerFiles) {
  return new TPathDataObject(paths, offerFiles);
}

HRESULT TPathDataObject::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDataObject) {
    *out = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

uint32_t TPathDataObject::AddRef() { return ++refs_; }

uint32_t TPathDataObject::Release() {
  const uint32_t n = --refs_;
  // Deletes itself at zero; the count starts at one from Create.
  if (n == 0) delete this;
  return n;
}

HRESULT TPathDataObject::GetData(const FormatEtc& format, StgMedium* medium) {
  if (!medium) return E_POINTER;
  // With offerFiles_ false every format is refused, as non-file data would be.
  if (!offerFiles_ || format.format != CF_HDROP || !(format.aspect & DVASPECT_CONTENT) ||
      !(format.tymed & TYMED_HGLOBAL))
    return DV_E_FORMATETC;
  medium->tymed = TYMED_HGLOBAL;
  medium->dropFiles = paths_;
  return S_OK;
}

}  // namespace ptvhost
