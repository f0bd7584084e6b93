// Dispatch: our stand-in for the component object model that the picture
// components are offered to host programs through.
//
//   - Variants and result codes: dispatch_variant.h.
//   - Type descriptions as constant tables: dispatch_types.h.
//   - Objects invoked late-bound by dispatch identifier (DISPID) or by name,
//     with method, property get and property put, and event sinks: here.
//   - Class factories, the per-user class registry and creation by ProgID:
//     dispatch_registry.h.
//
// A late-bound call, step by step (Object::invoke):
//   1. The DISPID names a member of the object's interface table, and the
//      kind of call fits it (a method is called, a property read or written;
//      kMethod | kPropertyGet reads a property too); else kUnknownMember.
//   2. The number of arguments is the member's (a read takes none, a write
//      one: the new value); else kBadArgCount.
//   3. Each argument, in declaration order (args[0] is the first parameter),
//      becomes a local of the declared type. A by-value parameter takes any
//      argument that coerces (dispatch_variant.h), read through a reference.
//      A by-reference parameter given a reference needs a variable of exactly
//      the declared type (int32 for enumerations, unsigned int32 for colours),
//      else kTypeMismatch, for its value is copied back into that variable;
//      given a plain value, the member works on a copy that is not returned.
//      The first failing argument sets CallError::argIndex.
//   4. The member runs on the locals. An exception leaving it becomes
//      kException with the exception's text in CallError; nothing is copied
//      back then and the exception never crosses the call.
//   5. On success every by-reference local is copied back into the caller's
//      variable and the result (a method's result or the property's value)
//      goes to *result.
// Nothing runs when a step fails, so a refused call changes nothing.
//
// Events: an object whose class has an event interface accepts one event
// sink from its host (setEventSink). fireEvent checks the event's arguments
// like a call, copies them into locals, calls the sink with references to
// the locals, and copies the locals back into the object's variables, so the
// host may change the values it receives. Without a sink nothing is called.
//
// Threads: an object belongs to the thread that made it (apartment model);
// invoke, setEventSink and fireEvent from another thread give kWrongThread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/api.h"
#include "platform/dispatch_types.h"
#include "platform/dispatch_variant.h"

namespace disp {

// Kinds of late-bound call; combinable as late-bound hosts do
// (kMethod | kPropertyGet calls a method or reads a property).
enum InvokeKind : uint16_t {
    kMethod = 1,
    kPropertyGet = 2,
    kPropertyPut = 4,
};

// What a member is asked to do once a call has been resolved.
enum class Access : uint8_t { Method, Get, Put };

// The object interface every host talks to.
class ZVK_PLATFORM_API Dispatch {
public:
    virtual ~Dispatch() = default;

    // The interface table, or null for an object described by none (such as
    // a host's event sink made of a function).
    virtual const InterfaceDesc* typeInfo() const = 0;

    // The event interface a sink of this object receives (for a host that
    // binds its handlers by event name), or null when it raises none.
    virtual const InterfaceDesc* eventInfo() const { return nullptr; }

    // The DISPID of a member by name (any case); kUnknownName when there is
    // none, kNullPointer when id is null.
    virtual Result idOfName(std::string_view name, DispId* id) const = 0;

    // A late-bound call (see the steps above). result may be null for a
    // method (its result is dropped), not for a property read. error, when
    // given, is cleared first and filled on failure.
    virtual Result invoke(DispId id, uint16_t kind, std::span<Variant> args, Variant* result,
                          CallError* error = nullptr) = 0;

    // Connects the host's event sink (null disconnects). kNoInterface when
    // the object raises no events at all.
    virtual Result setEventSink(std::shared_ptr<Dispatch> sink);

    // Shorthands for hosts.
    Result invokeByName(std::string_view name, uint16_t kind, std::span<Variant> args, Variant* result,
                        CallError* error = nullptr);
    Result get(DispId id, Variant* value, CallError* error = nullptr);
    Result put(DispId id, Variant value, CallError* error = nullptr);
    Result call(DispId id, std::span<Variant> args, Variant* result = nullptr, CallError* error = nullptr);
};

// The arguments of a resolved call as a member sees them: one local per
// parameter, of the declared type, and a result slot of the member's type.
// at<T>/result<T> throw std::logic_error for a T that is not the declared
// type (which the call turns into kException).
class ZVK_PLATFORM_API CallArgs {
public:
    size_t size() const { return locals_.size(); }

    template <typename T>
    T& at(size_t i) {
        if (i >= locals_.size())
            throw std::logic_error("argument " + std::to_string(i) + " of " + std::to_string(locals_.size()));
        return locals_[i].get<T>();
    }
    const Variant& value(size_t i) const { return locals_.at(i); }

    template <typename T>
    T& result() {
        return result_.get<T>();
    }

private:
    friend class Object;
    std::vector<Variant> locals_;
    Variant result_;
};

// An object described by constant tables: the generic late-bound side of a
// class. A class derives from it and implements invokeMember, which runs one
// resolved, checked call.
class ZVK_PLATFORM_API Object : public Dispatch {
public:
    // The class's default interface and default event interface.
    explicit Object(const ClassDesc& cls);
    // An object with an interface and optionally an event interface (a host
    // may describe its event sink this way, with the event interface).
    explicit Object(const InterfaceDesc& iface, const InterfaceDesc* events = nullptr);
    ~Object() override;

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const InterfaceDesc* typeInfo() const override { return iface_; }
    const InterfaceDesc* eventInfo() const override { return events_; }
    const ClassDesc* classInfo() const { return cls_; }

    Result idOfName(std::string_view name, DispId* id) const override;
    Result invoke(DispId id, uint16_t kind, std::span<Variant> args, Variant* result,
                  CallError* error = nullptr) override;
    Result setEventSink(std::shared_ptr<Dispatch> sink) override;
    bool hasEventSink() const { return sink_ != nullptr; }

protected:
    // Runs a member: reads args.at<T>(i), writes by-reference locals and
    // args.result<T>(). For Get the result slot takes the property's value;
    // for Put args.at<T>(0) is the new value. May throw.
    virtual void invokeMember(const MemberDesc& member, Access access, CallArgs& args) = 0;

    // Raises an event of the event interface with the object's variables
    // (usually by reference). kFalse when no sink is connected (nothing is
    // called); otherwise the sink's result. kUnknownMember, kBadArgCount,
    // kTypeMismatch, kOverflow as for a call when the event or its arguments
    // do not fit the table.
    Result fireEvent(DispId id, std::span<Variant> args, CallError* error = nullptr);

private:
    const ClassDesc* cls_ = nullptr;
    const InterfaceDesc* iface_;
    const InterfaceDesc* events_;
    std::thread::id owner_;
    std::shared_ptr<Dispatch> sink_;
};

// An event sink made of a function: the host gets each event's DISPID and
// its arguments (references to the source's locals) and may write through
// them. It takes only method calls; it has no names.
class ZVK_PLATFORM_API FunctionSink : public Dispatch {
public:
    using Handler = std::function<void(DispId id, std::span<Variant> args)>;
    explicit FunctionSink(Handler handler) : handler_(std::move(handler)) {}

    const InterfaceDesc* typeInfo() const override { return nullptr; }
    Result idOfName(std::string_view name, DispId* id) const override;
    Result invoke(DispId id, uint16_t kind, std::span<Variant> args, Variant* result,
                  CallError* error = nullptr) override;

private:
    Handler handler_;
};

// The type a variant must have for a value of a described type.
ZVK_PLATFORM_API Variant::Kind storageKind(VarType t);

// A type library as text, one line per entry, member, parameterless event
// or enumeration value, in table order:
//   library ZVK_KX_OCX {id} version 1.0 lcid 0x409 "help"
//   1 interface IZVK_KX {id} dual "help"
//     0xC9 CreateWND method : void
//     0xCB WithDialog method (fnam string ref) : bool
//     0xCE AutoMeassure property get put : int32
//   3 class ZVK_KX {id} creatable control "help" default IZVK_KX source IZVK_KXEvents
//   4 enum TxMouseButton
//     mbLeft = 0
// Negative DISPIDs are written in decimal.
ZVK_PLATFORM_API std::string typeLibText(const TypeLibDesc& lib);

}  // namespace disp

#include "platform/dispatch_registry.h"
