// The COM objects of ours that WebView2 calls: one reference-counted base
// answering QueryInterface for the interfaces it lists, and on it a callback
// object around a function for the completion and event handler interfaces
// (each has one Invoke method).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

namespace qb::win32 {

// One interface of a ComObject, with its ID.
template <typename Interface, const IID& Id>
struct ComInterface {
  using type = Interface;
  static const IID& id() { return Id; }
};

// IUnknown for Derived, which implements the listed interfaces; the first one
// also answers for IUnknown. Made with new and a reference count of 1.
template <typename Derived, typename... Interfaces>
class ComObject : public Interfaces::type... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = first();
    } else if (!(answer<Interfaces>(iid, out) || ...)) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  template <typename First, typename...>
  struct Head {
    using type = typename First::type;
  };
  template <typename Entry>
  bool answer(REFIID iid, void** out) {
    if (!IsEqualIID(iid, Entry::id())) return false;
    *out = static_cast<typename Entry::type*>(static_cast<Derived*>(this));
    return true;
  }
  void* first() { return static_cast<typename Head<Interfaces...>::type*>(static_cast<Derived*>(this)); }
  std::atomic<ULONG> references_{1};
};

template <typename Interface, const IID& InterfaceId, typename... Args>
class ComHandler final
    : public ComObject<ComHandler<Interface, InterfaceId, Args...>, ComInterface<Interface, InterfaceId>> {
 public:
  explicit ComHandler(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

 private:
  std::function<HRESULT(Args...)> invoke_;
};

}  // namespace qb::win32
