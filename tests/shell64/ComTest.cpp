// The COM rules of the server: identifiers, interface queries and identity,
// reference counts, aggregation, the class factory and the module lock.
#include "shell64/ptvshell64/ClassFactory.h"
#include "shell64/ptvshell64/Identifiers.h"
#include "shell64/ptvshell64/Module.h"
#include "shell64/ptvshell64/ShellExt.h"

#include "tests/shell64/ShellTestSupport.h"

#include <vector>

namespace {

using namespace ptvcom;
using ptvshell::CPtvShell64Module;
using ptvshell::CLSID_shellext;
using ptvshell::IID_Ishellext;

TEST(Guid, TextRoundTripsAndMalformedTextsAreRefused) {
  GUID g;
  // The parser takes hex digits in either case, while GuidToString always prints upper case, so
  // the two texts differ only in letter case.
  ASSERT_TRUE(GuidFromString("{c6193976-9333-4E73-96ba-7b21ca942187}", &g));
  EXPECT_EQ(g, CLSID_shellext);
  EXPECT_EQ(GuidToString(CLSID_shellext), "{C6193976-9333-4E73-96BA-7B21CA942187}");
  // Data1 holds the first group as one number, and Data4[7] holds the last byte of the final
  // group.
  EXPECT_EQ(g.Data1, 0xC6193976u);
  EXPECT_EQ(g.Data4[7], 0x87);
  // The refused texts, in order, are: empty, without braces, one digit short, one digit too many,
  // a wrong separator, and a non-hex letter.
  for (const char* bad : {"", "C6193976-9333-4e73-96BA-7B21CA942187", "{C6193976-9333-4e73-96BA-7B21CA94218}",
                          "{C6193976-9333-4e73-96BA-7B21CA9421870}", "{C6193976+9333-4e73-96BA-7B21CA942187}",
                          "{G6193976-9333-4e73-96BA-7B21CA942187}"}) {
    SCOPED_TRACE(bad);
    // A known value goes in first, so the test can show that a refused parse leaves the output
    // unwritten.
    GUID untouched = IID_IUnknown;
    EXPECT_FALSE(GuidFromString(bad, &untouched));
    EXPECT_EQ(untouched, IID_IUnknown);
  }
}

// Creates objects through the object map, as a host does.
class Objects : public ::testing::Test {
 protected:
  // The lock count is recorded here so that a test which leaks a reference or lock fails in its
  // own TearDown instead of disturbing the tests after it.
  void SetUp() override { baseline_ = CPtvShell64Module::Instance().LockCount(); }
  void TearDown() override { EXPECT_EQ(CPtvShell64Module::Instance().LockCount(), baseline_) << "a lock was left"; }

  IClassFactory* Factory() {
    void* p = nullptr;
    // The factory comes back with one reference, owned by the caller, and that reference holds the
    // module lock until it is released.
    EXPECT_EQ(CPtvShell64Module::Instance().GetClassObject(CLSID_shellext, IID_IClassFactory, &p), S_OK);
    return static_cast<IClassFactory*>(p);
  }
  template <typename T>
  T* Create(const IID& iid) {
    IClassFactory* f = Factory();
    void* p = nullptr;
    EXPECT_EQ(f->CreateInstance(nullptr, iid, &p), S_OK);
    f->Release();
    return static_cast<T*>(p);
  }
  // The reference added by the query is released before returning, so the pointer is only for
  // comparison; the caller's own reference keeps the object alive.
  static IUnknown* Identity(IUnknown* any) {
    void* p = nullptr;
    EXPECT_EQ(any->QueryInterface(IID_IUnknown, &p), S_OK);
    static_cast<IUnknown*>(p)->Release();
    return static_cast<IUnknown*>(p);
  }

  long baseline_ = 0;
};

TEST_F(Objects, EveryInterfaceOfTheClassAnswersWithOneIdentity) {
  IContextMenu* menu = Create<IContextMenu>(IID_IContextMenu);
  ASSERT_NE(menu, nullptr);
  IUnknown* identity = Identity(menu);
  struct Case {
    const char* name;
    IID iid;
    bool answered;
  } const cases[] = {
      {"IUnknown", IID_IUnknown, true},         {"Ishellext", IID_Ishellext, true},
      {"IDispatch", IID_IDispatch, true},       {"IContextMenu", IID_IContextMenu, true},
      {"IContextMenu2", IID_IContextMenu2, true}, {"IContextMenu3", IID_IContextMenu3, true},
      {"IShellExtInit", IID_IShellExtInit, true}, {"IClassFactory", IID_IClassFactory, false},
      {"IDataObject", IID_IDataObject, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null seed lets the refused queries show that they write null.
    void* p = reinterpret_cast<void*>(0x1);
    const HRESULT hr = menu->QueryInterface(c.iid, &p);
    if (!c.answered) {
      EXPECT_EQ(hr, E_NOINTERFACE);
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    auto* unk = static_cast<IUnknown*>(p);
    // The query added a reference: the next AddRef/Release pair shows 3 and 2.
    EXPECT_EQ(unk->AddRef(), 3u);
    EXPECT_EQ(unk->Release(), 2u);
    // From every interface back to the same identity, and to each other.
    EXPECT_EQ(Identity(unk), identity);
    void* again = nullptr;
    ASSERT_EQ(unk->QueryInterface(IID_IContextMenu, &again), S_OK);
    // Every interface queried for IContextMenu yields the same pointer, whichever interface the
    // query started from.
    EXPECT_EQ(again, static_cast<void*>(menu));
    static_cast<IUnknown*>(again)->Release();
    // This drops the query's reference, leaving only the one from Create.
    EXPECT_EQ(unk->Release(), 1u);
  }
  EXPECT_EQ(menu->QueryInterface(IID_IShellExtInit, nullptr), E_POINTER);
  EXPECT_EQ(menu->Release(), 0u);  // frees the object and its module lock (TearDown)
}

TEST_F(Objects, DispatchDescribesNoMembers) {
  IDispatch* d = Create<IDispatch>(IID_IDispatch);
  ASSERT_NE(d, nullptr);
  // The seed of 7 proves that GetTypeInfoCount wrote the zero.
  uint32_t count = 7;
  EXPECT_EQ(d->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  const char16_t* names[] = {u"Run"};
  int32_t ids[] = {5};
  EXPECT_EQ(d->GetIDsOfNames(names, 1, ids), DISP_E_UNKNOWNNAME);
  // An unknown name gets the id -1 written back in place of the caller's 5.
  EXPECT_EQ(ids[0], -1);
  EXPECT_EQ(d->Invoke(1), DISP_E_MEMBERNOTFOUND);
  d->Release();
}

// The module stays loaded while anything of it is held: an object, a
// reference to the class factory, or a server lock.
TEST_F(Objects, CanUnloadNowOnlyWhenNothingIsHeld) {
  // CanUnloadNow is checked as an absolute S_OK, so this test needs a zero lock count at the
  // start.
  ASSERT_EQ(baseline_, 0);
  CPtvShell64Module& module = CPtvShell64Module::Instance();
  EXPECT_EQ(module.CanUnloadNow(), S_OK);

  IClassFactory* factory = Factory();
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  void* p = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, &p), S_OK);
  auto* object = static_cast<IShellExtInit*>(p);
  factory->Release();
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE) << "a live object holds the module";
  object->Release();
  EXPECT_EQ(module.CanUnloadNow(), S_OK);

  factory = Factory();
  // The server lock outlives the factory reference that took it, and it is undone through a
  // different factory reference.
  EXPECT_EQ(factory->LockServer(true), S_OK);
  factory->Release();
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE) << "a server lock holds the module";
  factory = Factory();
  EXPECT_EQ(factory->LockServer(false), S_OK);
  factory->Release();
  EXPECT_EQ(module.CanUnloadNow(), S_OK);

  // Several objects: the last one out lets it go.
  std::vector<IUnknown*> many;
  for (int i = 0; i < 3; ++i) many.push_back(Create<IUnknown>(IID_IUnknown));
  for (IUnknown* u : many) {
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    u->Release();
  }
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST_F(Objects, ObjectMapAndFactoryRefuseWhatTheyDoNotServe) {
  CPtvShell64Module& module = CPtvShell64Module::Instance();
  void* p = reinterpret_cast<void*>(0x1);
  // IID_Ishellext is not a class the map serves, and the refusal still nulls the output.
  EXPECT_EQ(module.GetClassObject(IID_Ishellext, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(module.GetClassObject(CLSID_shellext, IID_IClassFactory, nullptr), E_POINTER);
  // The map hands out its factory only as IClassFactory.
  EXPECT_EQ(module.GetClassObject(CLSID_shellext, IID_IContextMenu, &p), E_NOINTERFACE);
  EXPECT_EQ(module.CanUnloadNow(), S_OK);

  IClassFactory* factory = Factory();
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, nullptr), E_POINTER);
  // One lock means the factory reference alone; the objects refused at 167 and 169 left nothing
  // behind.
  EXPECT_EQ(module.LockCount(), 1) << "only the factory reference; the refused object is gone";
  factory->Release();
}

// An outer object that aggregates the extension: it answers its own
// identity and hands the extension's interfaces out of the inner object.
class Outer final : public IUnknown {
 public:
  // Every query except IUnknown goes to the inner object, whose own IUnknown is non-delegating.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IUnknown) {
      *out = this;
      AddRef();
      return S_OK;
    }
    return inner->QueryInterface(iid, out);
  }
  uint32_t AddRef() override { return ++refs; }
  // Nothing is freed because the outer object lives on the stack; only the count is watched.
  uint32_t Release() override { return --refs; }
  uint32_t refs = 1;
  IUnknown* inner = nullptr;
};

TEST_F(Objects, AggregatedObjectCountsAndAnswersThroughItsOuterObject) {
  Outer outer;
  IClassFactory* factory = Factory();
  void* p = reinterpret_cast<void*>(0x1);
  // An aggregated object may be asked only for IUnknown; any other interface is refused with a
  // nulled output.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IContextMenu, &p), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &p), S_OK);
  factory->Release();
  outer.inner = static_cast<IUnknown*>(p);
  EXPECT_EQ(outer.refs, 1u) << "creating the inner object does not count on the outer one";

  void* menu = nullptr;
  ASSERT_EQ(outer.QueryInterface(IID_IContextMenu, &menu), S_OK);
  // AddRef on the inner interface is forwarded to the outer object, so its count rises from 1 to
  // 2.
  EXPECT_EQ(outer.refs, 2u) << "a reference on an inner interface counts on the outer object";
  auto* cm = static_cast<IContextMenu*>(menu);
  void* identity = nullptr;
  ASSERT_EQ(cm->QueryInterface(IID_IUnknown, &identity), S_OK);
  EXPECT_EQ(identity, static_cast<void*>(&outer)) << "the identity is the outer object's";
  static_cast<IUnknown*>(identity)->Release();
  cm->Release();
  // The identity query took the count to 3 through Outer::QueryInterface; the two releases bring
  // it back to 1.
  EXPECT_EQ(outer.refs, 1u);

  // The inner object is still alive and holds the module.
  EXPECT_EQ(CPtvShell64Module::Instance().CanUnloadNow(), S_FALSE);
  // Releasing the inner object's own IUnknown frees it and its lock, which TearDown then checks.
  EXPECT_EQ(outer.inner->Release(), 0u) << "the outer object owns the inner one's last reference";
}

}  // namespace
