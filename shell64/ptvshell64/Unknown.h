#pragma once
// The interfaces every COM-style object of ours starts from.
//
// The rules are COM's:
// - QueryInterface answers S_OK with an interface pointer on which it has
//   added a reference, E_NOINTERFACE (and a null pointer) for an interface the
//   object does not have, E_POINTER for a null result pointer. Asking any
//   interface of one object for IUnknown gives the same pointer (identity).
// - AddRef and Release answer the new count; the Release that reaches 0 frees
//   the object.
// - A class factory creates objects of one class. An outer object may
//   aggregate a new object only by asking for IUnknown; it then gets the new
//   object's own (non-delegating) IUnknown, and every other interface of the
//   new object forwards its reference counts and queries to the outer one.
#include "shell64/ptvshell64/ComTypes.h"

#include <cstdint>

namespace ptvcom {

inline constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");

struct IUnknown {
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;  // objects are freed through Release only
};

struct IClassFactory : IUnknown {
  // A new object of the factory's class, asked for `iid`; `outer` aggregates
  // it (then `iid` must be IID_IUnknown, else CLASS_E_NOAGGREGATION).
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
  // Keeps the server loaded while true (counted).
  virtual HRESULT LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Late-bound calls by name. Without a type library on Linux our objects
// describe no members: they count no type information and know no names.
struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
  virtual HRESULT GetIDsOfNames(const char16_t* const* names, uint32_t count, int32_t* ids) = 0;
  virtual HRESULT Invoke(int32_t id) = 0;

 protected:
  ~IDispatch() = default;
};

}  // namespace ptvcom
