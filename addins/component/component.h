// The component layer the IDE add-ins stand on: reference-counted objects
// that hand out their interfaces by id, class factories that make them, and
// the result codes every call of the layer answers with.
//
// An interface is a class derived from IAxUnknown with only pure virtual
// operations and an id (a Guid). An object may implement several of them;
// QueryInterface hands out a pointer to the one asked for and counts a
// reference on it. The object lives while references remain: every pointer
// handed out (by QueryInterface, a creator or a class factory) carries one
// reference that its holder gives back with Release. Interface pointers are
// never deleted.
//
// Objects are made with CAxObject<Impl> (below). An object of a component
// library keeps that library loaded: it locks the library's module
// (module.h) from construction to destruction. An object may be aggregated:
// made with an outer object, it hands its own identity (the inner unknown)
// only to the outer object, and all its interfaces forward QueryInterface,
// AddRef and Release to the outer object.
//
// Everything runs on one thread: the host's user-interface thread. Counts
// are atomic only so that a stray release from elsewhere cannot tear them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace ax::addins::com {

class CAxComModule;

// --- results: 0 and 1 succeed, negative values fail.
using AxResult = int32_t;
constexpr AxResult S_OK = 0;
constexpr AxResult S_FALSE = 1;
constexpr AxResult E_NOTIMPL = static_cast<int32_t>(0x80004001u);
constexpr AxResult E_NOINTERFACE = static_cast<int32_t>(0x80004002u);
constexpr AxResult E_POINTER = static_cast<int32_t>(0x80004003u);
constexpr AxResult E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr AxResult E_UNEXPECTED = static_cast<int32_t>(0x8000FFFFu);
constexpr AxResult E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr AxResult E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr AxResult E_ACCESSDENIED = static_cast<int32_t>(0x80070005u);
constexpr AxResult CLASS_E_NOAGGREGATION = static_cast<int32_t>(0x80040110u);
constexpr AxResult CLASS_E_CLASSNOTAVAILABLE = static_cast<int32_t>(0x80040111u);
constexpr AxResult REGDB_E_CLASSNOTREG = static_cast<int32_t>(0x80040154u);
// Registration failures: a registry errno e (positive) becomes this with e.
constexpr AxResult AxResultFromErrno(int err) { return static_cast<int32_t>(0x80070000u | (err & 0xFFFF)); }

constexpr bool Succeeded(AxResult result) { return result >= 0; }
constexpr bool Failed(AxResult result) { return result < 0; }

// A class, interface or library id: 16 bytes, written as
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex).
struct Guid {
    std::array<uint8_t, 16> bytes{};

    // From the text form (braces optional, either case); false for anything else.
    static constexpr bool Parse(std::string_view text, Guid* out) {
        if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
        if (text.size() != 36) return false;
        Guid parsed;
        size_t byte = 0;
        for (size_t i = 0; i < text.size();) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                if (text[i] != '-') return false;
                ++i;
                continue;
            }
            const int high = HexDigit(text[i]);
            const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            if (high < 0 || low < 0 || byte >= parsed.bytes.size()) return false;
            parsed.bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
            i += 2;
        }
        if (byte != parsed.bytes.size()) return false;
        if (out != nullptr) *out = parsed;
        return true;
    }
    // From a text the code itself spells; a text that does not parse gives
    // the null id. Worked out by the compiler: an id defined with it at
    // namespace scope holds its value before any code of a library runs (a
    // library's start-up code may read the ids of another of its files).
    static constexpr Guid Of(const char* text) {
        Guid id;
        if (text == nullptr || !Parse(std::string_view(text), &id)) return Guid{};
        return id;
    }
    std::string ToString() const;
    bool IsNull() const;
    bool operator==(const Guid&) const = default;

private:
    static constexpr int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
};

// The id of IAxUnknown and of IAxClassFactory.
extern const Guid IID_IUnknown;       // {00000000-0000-0000-C000-000000000046}
extern const Guid IID_IClassFactory;  // {00000001-0000-0000-C000-000000000046}

// The root of every interface.
class IAxUnknown {
public:
    // The interface named by iid with one reference on it, in *object; null
    // and E_NOINTERFACE when the object has no such interface, E_POINTER
    // when object is null.
    virtual AxResult QueryInterface(const Guid& iid, void** object) = 0;
    // The count after the change (for tests and traces only).
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IAxUnknown() = default;
};

// Makes objects of one class.
class IAxClassFactory : public IAxUnknown {
public:
    // A new object. With an outer object, iid must be IID_IUnknown (else
    // CLASS_E_NOAGGREGATION) and the answer is the new object's inner
    // unknown; a class that refuses aggregation answers
    // CLASS_E_NOAGGREGATION. E_OUTOFMEMORY when it cannot be made; any
    // other failure of QueryInterface destroys the new object and is
    // answered as it is. *object is null after every failure.
    virtual AxResult CreateInstance(IAxUnknown* outer, const Guid& iid, void** object) = 0;
    // Locks (true) or unlocks the library's module: a locked library is not unloaded.
    virtual AxResult LockServer(bool lock) = 0;
};

// Releases the held pointer when it goes; for holders of one reference.
template <class I>
class AxPtr {
public:
    AxPtr() = default;
    // Takes over the reference p carries.
    explicit AxPtr(I* p) : p_(p) {}
    AxPtr(const AxPtr& other) : p_(other.p_) {
        if (p_ != nullptr) p_->AddRef();
    }
    AxPtr& operator=(const AxPtr& other) {
        if (other.p_ != nullptr) other.p_->AddRef();
        Reset();
        p_ = other.p_;
        return *this;
    }
    ~AxPtr() { Reset(); }
    void Reset() {
        if (p_ != nullptr) p_->Release();
        p_ = nullptr;
    }
    // Where a call writes a new pointer; releases the one held first.
    void** Out() {
        Reset();
        return reinterpret_cast<void**>(&p_);
    }
    I* Get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Gives up the reference without releasing it.
    I* Detach() {
        I* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    I* p_ = nullptr;
};

// Makes an object: the signature of an object map's entry (module.h).
using ObjectCreator = AxResult (*)(CAxComModule* module, IAxUnknown* outer, const Guid& iid, void** object);

// Locks and unlocks a module; no module, no lock.
void LockModule(CAxComModule* module);
void UnlockModule(CAxComModule* module);

// An object of class Impl, counted, maybe aggregated. Impl derives from the
// interfaces it implements and provides
//   void* FindInterface(const Guid& iid);   // the pointer for iid, or null
//                                           // (IID_IUnknown is answered here)
//   static constexpr bool kAggregatable;    // whether an outer object may hold it
// and may provide
//   AxResult FinalConstruct();              // after construction; a failure
//                                           // destroys the object and is answered
//   void FinalRelease();                    // before destruction
// Impl's constructor takes no arguments. Impl must not implement
// QueryInterface, AddRef or Release itself.
template <class Impl>
class CAxObject final : public Impl {
public:
    // The creator of an object map entry and of tests.
    static AxResult Create(CAxComModule* module, IAxUnknown* outer, const Guid& iid, void** object) {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr && (!Impl::kAggregatable || !(iid == IID_IUnknown))) return CLASS_E_NOAGGREGATION;
        auto* made = new (std::nothrow) CAxObject(module, outer);
        if (made == nullptr) return E_OUTOFMEMORY;
        made->inner_.AddRef();
        AxResult result = S_OK;
        if constexpr (requires(Impl& impl) { impl.FinalConstruct(); }) result = made->FinalConstruct();
        if (Succeeded(result)) result = made->inner_.QueryInterface(iid, object);
        made->inner_.Release();
        return result;
    }

    AxResult QueryInterface(const Guid& iid, void** object) override {
        if (outer_ != nullptr) return outer_->QueryInterface(iid, object);
        return inner_.QueryInterface(iid, object);
    }
    uint32_t AddRef() override { return outer_ != nullptr ? outer_->AddRef() : inner_.AddRef(); }
    uint32_t Release() override { return outer_ != nullptr ? outer_->Release() : inner_.Release(); }

private:
    // The object's identity and its own count.
    class Inner final : public IAxUnknown {
    public:
        explicit Inner(CAxObject* self) : self_(self) {}
        AxResult QueryInterface(const Guid& iid, void** object) override {
            if (object == nullptr) return E_POINTER;
            if (iid == IID_IUnknown && self_->outer_ != nullptr) {
                // Aggregated, the outer object keeps this inner unknown.
                *object = this;
                AddRef();
                return S_OK;
            }
            *object = self_->FindInterface(iid);
            if (*object == nullptr) return E_NOINTERFACE;
            // The reference goes where the interface's Release will take it
            // back: to the outer object when aggregated.
            self_->AddRef();
            return S_OK;
        }
        uint32_t AddRef() override { return ++count_; }
        uint32_t Release() override {
            uint32_t left = --count_;
            if (left == 0) {
                if constexpr (requires(Impl& impl) { impl.FinalRelease(); }) self_->FinalRelease();
                delete self_;
            }
            return left;
        }
        ~Inner() override = default;

    private:
        CAxObject* self_;
        std::atomic<uint32_t> count_{0};
    };

    CAxObject(CAxComModule* module, IAxUnknown* outer) : module_(module), outer_(outer), inner_(this) {
        LockModule(module_);
    }
    ~CAxObject() override { UnlockModule(module_); }

    CAxComModule* module_;
    IAxUnknown* outer_;
    Inner inner_;
};

}  // namespace ax::addins::com
