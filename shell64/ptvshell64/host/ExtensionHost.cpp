/*
 * Reads the registered handler from the registry, then drives its library the way a file manager
 * would: class factory, IShellExtInit fed a TPathDataObject, IContextMenu filling a TMenuModel,
 * then InvokeCommand on the first command id. Each failing step returns a PickOutcome with its
 * message. The Ref holders in the inner scope release every interface before the library handle
 * goes, and after a full pass DllCanUnloadNow decides whether the library may be unloaded.
 */
#include "shell64/ptvshell64/host/ExtensionHost.h"

#include "platform/dynlib.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "shell64/ptvshell64/host/MenuModel.h"
#include "shell64/ptvshell64/host/PathDataObject.h"

#include <memory>
#include <vector>

namespace ptvhost {
namespace {

using namespace ptvcom;

using GetClassObjectFn = HRESULT (*)(const CLSID*, const IID*, void**);
using CanUnloadNowFn = HRESULT (*)();

constexpr char16_t kHandlerKey[] = u"AllFilesystemObjects\\shellex\\ContextMenuHandlers\\Pictavo";
// The command-id range handed to QueryContextMenu; the extension's entry is expected at kFirstId,
// which is both checked and invoked.
constexpr uint32_t kFirstId = 1;
constexpr uint32_t kLastId = 0x7FFF;

// The unnamed value of a classes key: the user's classes, then the machine's.
QString ClassesValue(const QString& key) {
  // Whether the user's unnamed value exists decides which root is read, so an empty string there
  // still hides the machine's value.
  const QString user = QStringLiteral("Software\\Classes\\") + key;
  if (plat::Registry::ValueExists(plat::RegRoot::CurrentUser, user, QString()))
    return plat::Registry::ReadString(plat::RegRoot::CurrentUser, user, QString());
  return plat::Registry::ReadString(plat::RegRoot::ClassesRoot, key, QString());
}

// Zero-padded to eight hex digits, so an hr of 5 reads "0x00000005".
QString Code(HRESULT hr) { return QStringLiteral("0x%1").arg(uint32_t(hr), 8, 16, QChar(u'0')); }

// Remembers whether the extension showed a message while the entry ran.
class TWatchingOwner final : public IHostWindow {
 public:
  explicit TWatchingOwner(IHostWindow* owner) : owner_(owner) {}
  // An Error-icon message marks the run failed while still reaching the real owner; PickEntry then
  // reports Failed with no error text, so the launcher shows no second message.
  void ShowMessage(const QString& title, const QString& text, MessageIcon icon) override {
    if (icon == MessageIcon::Error) failed = true;
    if (owner_) owner_->ShowMessage(title, text, icon);
  }
  bool failed = false;

 private:
  IHostWindow* owner_;
};

template <typename T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
  // Hands the address of p to a call that fills it; the destructor releases whatever was filled.
  void** Out() { return reinterpret_cast<void**>(&p); }
};

}  // namespace

std::optional<RegisteredExtension> FindRegisteredExtension(QString* error) {
  const QString clsidText = ClassesValue(QString::fromUtf16(kHandlerKey));
  RegisteredExtension e;
  // Both a missing value and text that is not a GUID count as not registered.
  if (clsidText.isEmpty() || !GuidFromString(clsidText, &e.clsid)) {
    *error = QStringLiteral("The file-manager extension of QEL Pictavo is not registered.");
    return std::nullopt;
  }
  e.module = ClassesValue(QStringLiteral("CLSID\\") + GuidToString(e.clsid) + QStringLiteral("\\InprocServer32"));
  // A relative or bare library name is refused.
  if (!e.module.startsWith(u'/')) {
    *error = QStringLiteral("The registration of the file-manager extension names no library by its full path.");
    return std::nullopt;
  }
  return e;
}

PickOutcome PickEntry(const RegisteredExtension& extension, const QStringList& paths, IHostWindow* owner) {
  PickOutcome outcome;
  QString loadError;
  std::unique_ptr<plat::DynLib> lib = plat::DynLib::Open(extension.module, &loadError);
  if (!lib) {
    outcome.error = QStringLiteral("The file-manager extension could not be loaded: %1").arg(loadError);
    return outcome;
  }
  const auto getClassObject = lib->Function<GetClassObjectFn>("DllGetClassObject");
  const auto canUnloadNow = lib->Function<CanUnloadNowFn>("DllCanUnloadNow");
  if (!getClassObject || !canUnloadNow) {
    outcome.error = QStringLiteral("%1 is not a file-manager extension.").arg(extension.module);
    return outcome;
  }

  {
    Ref<IClassFactory> factory;
    Ref<IShellExtInit> init;
    HRESULT hr = getClassObject(&extension.clsid, &IID_IClassFactory, factory.Out());
    // The factory and the object share one hr, so a failure in either gets the same message.
    if (Succeeded(hr)) hr = factory.p->CreateInstance(nullptr, IID_IShellExtInit, init.Out());
    if (Failed(hr)) {
      outcome.error = QStringLiteral("The file-manager extension could not be created (%1).").arg(Code(hr));
      return outcome;
    }
    TPathDataObject* data = TPathDataObject::Create(paths);
    // The reference from Create is dropped right after Initialize; by COM's rules the extension
    // must add its own to keep the object.
    hr = init.p->Initialize(nullptr, data, nullptr);
    data->Release();
    // Only E_FAIL is read as the program missing beside the library; other failures get the
    // generic message.
    if (hr == E_FAIL) {
      outcome.error = QStringLiteral("The program Resize was not found beside the file-manager extension (%1).")
                          .arg(extension.module);
      return outcome;
    }
    if (Failed(hr)) {
      outcome.error = QStringLiteral("The selection could not be handed to the extension (%1).").arg(Code(hr));
      return outcome;
    }

    Ref<IContextMenu> menu;
    TMenuModel items;
    hr = init.p->QueryInterface(IID_IContextMenu, menu.Out());
    if (Succeeded(hr)) hr = menu.p->QueryContextMenu(&items, 0, kFirstId, kLastId, CMF_NORMAL);
    if (Failed(hr)) {
      outcome.error = QStringLiteral("The extension offered no menu (%1).").arg(Code(hr));
      return outcome;
    }
    // For an unsupported selection the extension adds no command at kFirstId.
    if (!items.HasCommand(kFirstId)) {
      outcome.result = PickResult::NoEntry;
      outcome.error = QStringLiteral("None of the selected items is a picture or a folder.");
      return outcome;
    }

    TWatchingOwner watching(owner);
    InvokeCommandInfo info;
    // Offset 0 names the command at kFirstId + 0.
    info.verb = InvokeCommandInfo::Offset(0);
    info.owner = &watching;
    hr = menu.p->InvokeCommand(&info);
    if (Failed(hr)) {
      outcome.error = QStringLiteral("The list of the selected items could not be written into %1.")
                          .arg(plat::QelDataFolder());
      return outcome;
    }
    // Started only when the extension showed no error message.
    outcome.result = watching.failed ? PickResult::Failed : PickResult::Started;
  }
  // Every reference is released: the library goes when it says it may.
  if (canUnloadNow() != S_OK) {
    // Kept open for the rest of the process, so code the extension still holds is never unloaded.
    static std::vector<std::unique_ptr<plat::DynLib>> stillInUse;
    stillInUse.push_back(std::move(lib));
  }
  return outcome;
}

}  // namespace ptvhost
