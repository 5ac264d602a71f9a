// Reference counting and interface identities shared by every COM object of the stand-in,
// Direct3D and D3DX alike.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>

inline bool isSameId(REFIID a, REFIID b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

namespace interface_ids {
constexpr IID unknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID direct3d9 = {
    0x81BDCBCA, 0x64D4, 0x426D, {0xAE, 0x8D, 0xAD, 0x01, 0x47, 0xF4, 0x27, 0x5C}};
constexpr IID device9 = {
    0xD0223B96, 0xBF7A, 0x43FD, {0x92, 0xBD, 0xA4, 0x3B, 0x0D, 0x82, 0xB9, 0xEB}};
constexpr IID resource9 = {
    0x05EEC05D, 0x8F7D, 0x4362, {0xB9, 0x99, 0xD1, 0xBA, 0xF3, 0x57, 0xC7, 0x04}};
constexpr IID surface9 = {
    0x0CFBAF3A, 0x9FF6, 0x429A, {0x99, 0xB3, 0xA2, 0x79, 0x6A, 0xF8, 0xB8, 0x9B}};
constexpr IID vertexBuffer9 = {
    0xB64BB1B5, 0xFD70, 0x4DF6, {0xBF, 0x91, 0x19, 0xD0, 0xA1, 0x24, 0x55, 0xE3}};
constexpr IID matrixStack = {
    0xC7885BA7, 0xF990, 0x4FE7, {0x92, 0x2D, 0x85, 0x15, 0xE4, 0x77, 0xDD, 0x85}};
} // namespace interface_ids

inline bool isIUnknownId(REFIID id) {
    return isSameId(id, interface_ids::unknown);
}

// QueryInterface for an object that answers to IUnknown and to `ids` (its own interface and
// those it derives from): the object itself, one reference more.
template <std::size_t N>
HRESULT answerQuery(IUnknown* self, const IID (&ids)[N], REFIID id, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    bool known = isIUnknownId(id);
    for (std::size_t i = 0; i < N && !known; ++i) {
        known = isSameId(id, ids[i]);
    }
    if (!known) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    self->AddRef();
    *object = self;
    return S_OK;
}

// A COM object's count of references. A release past zero changes nothing and answers 0, as
// Direct3D's surfaces do (Wine's test_refcount): a caller's extra Release must not wrap it.
class ReferenceCount {
  public:
    explicit ReferenceCount(ULONG initial) : count(initial) {}

    ULONG add() { return ++count; }

    struct Dropped {
        ULONG left;
        bool emptied; // this release took the last reference
    };
    Dropped drop() {
        if (count == 0) {
            return {0, false};
        }
        --count;
        return {count, count == 0};
    }

    bool isHeld() const { return count > 0; }

  private:
    ULONG count;
};

// Implements IUnknown for Interface, which answers to `Id`; Derived is deleted when the last
// reference goes.
template <class Derived, class Interface, const IID& Id> class RefCounted : public Interface {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        const IID ids[] = {Id};
        return answerQuery(this, ids, id, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references.add(); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ReferenceCount::Dropped dropped = references.drop();
        if (dropped.emptied) {
            delete static_cast<Derived*>(this);
        }
        return dropped.left;
    }

  protected:
    RefCounted() = default;
    ~RefCounted() = default;

  private:
    ReferenceCount references{1};
};
