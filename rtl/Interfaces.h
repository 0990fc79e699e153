#pragma once
// Counted interface references in the style of the platform we replace:
// IInterface with QueryInterface/_AddRef/_Release, TInterfacedObject with an
// atomic count, and IPtr<T>, the only way callers hold a reference.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

struct TGUID {
  uint32_t D1;
  uint16_t D2;
  uint16_t D3;
  uint8_t D4[8];
  friend bool operator==(const TGUID& a, const TGUID& b) {
    return std::memcmp(&a, &b, sizeof(TGUID)) == 0;
  }
};

using HResult = int32_t;
constexpr HResult S_OK_ = 0;
constexpr HResult E_NOINTERFACE_ = static_cast<HResult>(0x80004002u);

// {00000000-0000-0000-C000-000000000046}
constexpr TGUID IID_IInterface{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IInterface {
  static constexpr const TGUID& IID = IID_IInterface;
  virtual HResult QueryInterface(const TGUID& iid, void** obj) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

 protected:
  ~IInterface() = default;  // never deleted through an interface
};

// Reference-counted base. The count is 0 when a constructor returns; the
// first reference handed out makes it 1 and the release back to 0 deletes the
// object. A constructor that throws ends the half-built object through normal
// C++ unwinding: members already built are destroyed, memory is freed.
class TInterfacedObject {
 public:
  TInterfacedObject() = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;
  virtual ~TInterfacedObject() = default;

  int32_t RefCount() const { return fRefCount.load(std::memory_order_acquire); }

 protected:
  int32_t DoAddRef() { return fRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t DoRelease() {
    const int32_t n = fRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::atomic<int32_t> fRefCount{0};
};

// Implements IInterface for a class with exactly one interface I: asked for
// an interface it answers for I and for IInterface, and for nothing else.
template <class I>
class TInterfacedObjectOf : public TInterfacedObject, public I {
 public:
  HResult QueryInterface(const TGUID& iid, void** obj) override {
    if (obj == nullptr) return E_NOINTERFACE_;
    if (iid == I::IID || iid == IID_IInterface) {
      *obj = static_cast<I*>(this);
      this->_AddRef();
      return S_OK_;
    }
    *obj = nullptr;
    return E_NOINTERFACE_;
  }
  int32_t _AddRef() override { return DoAddRef(); }
  int32_t _Release() override { return DoRelease(); }
};

// Smart pointer for an interface reference: copying adds a reference,
// destruction or reset releases it. Nobody calls _Release by hand.
template <class T>
class IPtr {
 public:
  IPtr() noexcept = default;
  IPtr(std::nullptr_t) noexcept {}
  // Takes a new reference to p (p may be null).
  explicit IPtr(T* p) noexcept : fPtr(p) {
    if (fPtr) fPtr->_AddRef();
  }
  IPtr(const IPtr& o) noexcept : IPtr(o.fPtr) {}
  IPtr(IPtr&& o) noexcept : fPtr(std::exchange(o.fPtr, nullptr)) {}
  template <class U>
  IPtr(const IPtr<U>& o) noexcept : IPtr(static_cast<T*>(o.get())) {}
  ~IPtr() { reset(); }

  IPtr& operator=(const IPtr& o) noexcept {
    IPtr(o).swap(*this);
    return *this;
  }
  IPtr& operator=(IPtr&& o) noexcept {
    IPtr(std::move(o)).swap(*this);
    return *this;
  }
  IPtr& operator=(std::nullptr_t) noexcept {
    reset();
    return *this;
  }

  void reset() noexcept {
    if (T* p = std::exchange(fPtr, nullptr)) p->_Release();
  }
  void swap(IPtr& o) noexcept { std::swap(fPtr, o.fPtr); }
  T* get() const noexcept { return fPtr; }
  T* operator->() const noexcept { return fPtr; }
  T& operator*() const noexcept { return *fPtr; }
  explicit operator bool() const noexcept { return fPtr != nullptr; }
  friend bool operator==(const IPtr& a, const IPtr& b) { return a.fPtr == b.fPtr; }
  friend bool operator==(const IPtr& a, std::nullptr_t) { return a.fPtr == nullptr; }

 private:
  T* fPtr = nullptr;
};

// Asks obj for the interface I through QueryInterface; null when it has none.
template <class I, class T>
IPtr<I> Supports(const IPtr<T>& obj) {
  IPtr<I> result;
  if (!obj) return result;
  void* p = nullptr;
  if (obj->QueryInterface(I::IID, &p) == S_OK_ && p) {
    result = IPtr<I>(static_cast<I*>(p));
    static_cast<I*>(p)->_Release();  // drop the reference QueryInterface added
  }
  return result;
}
