#pragma once
// The host's side of a selection: a data object offering a list of paths
// (CF_HDROP), as a file manager hands its selection to an extension.
#include "shell64/ptvshell64/ShellInterfaces.h"

#include <QStringList>

namespace ptvhost {

class TPathDataObject final : public ptvcom::IDataObject {
 public:
  // A new object with one reference. `offerFiles` false: an object that holds
  // no file list (as text dragged from an editor would be).
  static TPathDataObject* Create(const QStringList& paths, bool offerFiles = true);

  ptvcom::HRESULT QueryInterface(const ptvcom::IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  ptvcom::HRESULT GetData(const ptvcom::FormatEtc& format, ptvcom::StgMedium* medium) override;

 private:
  TPathDataObject(QStringList paths, bool offerFiles) : paths_(std::move(paths)), offerFiles_(offerFiles) {}
  ~TPathDataObject() = default;
  QStringList paths_;
  bool offerFiles_;
  uint32_t refs_ = 1;
};

}  // namespace ptvhost
