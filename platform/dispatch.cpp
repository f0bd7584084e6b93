/*
 * Carries out late-bound calls on objects described by interface tables. A name resolves to a
 * DispId, and invoke then checks the calling thread, the kind of call, the member and the argument
 * count. It binds each argument into a local of the member's declared storage kind, runs the
 * member, writes by-reference locals back to the caller's variables and hands over the result.
 * Events run the other way: fireEvent binds its arguments the same way and gives the sink
 * references to the locals. Objects answer only on the thread that constructed them, and the call
 * paths turn thrown exceptions into a Result with an optional CallError.
 */
#include "platform/dispatch.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "platform/dispatch_error.h"

namespace disp {

// Fills error only when the caller passed one, and returns code unchanged so every failure path
// can be written as a single return fail(...).
Result fail(CallError* error, Result code, std::string_view source, std::string description, int32_t argIndex) {
    if (error) {
        error->argIndex = argIndex;
        error->source = std::string(source);
        error->description = std::move(description);
    }
    return code;
}

// Only valid inside a catch handler, because the bare throw rethrows the exception being handled
// so its what() text can be read; anything not derived from std::exception gets a fixed text.
std::string currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

namespace {

using Kind = Variant::Kind;

// Formats an id for messages: negative ids in decimal, others in hex, so 255 gives "0xFF" and -5
// gives "-5". Sixteen bytes hold the longest of either, "-2147483648".
std::string hexId(DispId id) {
    char buf[16];
    if (id < 0) std::snprintf(buf, sizeof buf, "%d", id);
    else std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(id));
    return buf;
}

// Step 3 of a call (dispatch.h): one local per parameter, of the declared
// type; copyBack marks the locals that go back to the caller's variables.
Result bindArguments(const char* source, std::span<const ParamDesc> params, std::span<Variant> args,
                     std::vector<Variant>& locals, std::vector<char>& copyBack, CallError* error) {
    // Expects args to hold at least params.size() entries; invoke and fireEvent check the counts
    // are equal first. It stops at the first argument that cannot be bound and reports that
    // argument's index.
    locals.clear();
    locals.reserve(params.size());
    copyBack.assign(params.size(), 0);
    for (size_t i = 0; i < params.size(); ++i) {
        const ParamDesc& p = params[i];
        const Kind want = storageKind(p.type.type);
        const Variant& a = args[i];
        const int32_t index = static_cast<int32_t>(i);
        // A reference argument to a by-ref parameter must already be exactly the storage kind,
        // with no conversion, because its value is stored back later. Any other argument is
        // coerced into a fresh local and never copied back.
        if (p.byRef && a.isRef()) {
            if (a.kind() != want)
                return fail(error, kTypeMismatch, source,
                            std::string("argument ") + std::to_string(i) + " (" + p.name + ") must refer to " +
                                Variant::kindName(want) + ", not " + a.describe(),
                            index);
            locals.push_back(a.value());
            copyBack[i] = 1;
            continue;
        }
        Variant local;
        const Result r = a.coerce(want, &local);
        if (r != kOk)
            return fail(error, r, source,
                        std::string("argument ") + std::to_string(i) + " (" + p.name + "): " + a.describe() +
                            " cannot become " + Variant::kindName(want),
                        index);
        locals.push_back(std::move(local));
    }
    return kOk;
}

// locals and args line up index for index, because bindArguments pushes one local per parameter in
// order.
void copyBackArguments(std::span<Variant> args, const std::vector<Variant>& locals, const std::vector<char>& copyBack) {
    for (size_t i = 0; i < copyBack.size(); ++i)
        if (copyBack[i]) args[i].store(locals[i]);  // same kind as bound: cannot fail
}

// Compares addresses, so a result pointer that points into the argument array is caught.
bool aliasesArgument(const Variant* result, std::span<Variant> args) {
    for (const Variant& a : args)
        if (&a == result) return true;
    return false;
}

}  // namespace

// Colours are stored as UInt32 and enums as Int32. A value outside the listed types falls back to
// Empty.
Variant::Kind storageKind(VarType t) {
    switch (t) {
        case VarType::Void: return Kind::Empty;
        case VarType::Int32: return Kind::Int32;
        case VarType::UInt32: return Kind::UInt32;
        case VarType::Single: return Kind::Single;
        case VarType::Double: return Kind::Double;
        case VarType::Bool: return Kind::Bool;
        case VarType::String: return Kind::String;
        case VarType::Color: return Kind::UInt32;
        case VarType::Enum: return Kind::Int32;
    }
    return Kind::Empty;
}

// ---- Dispatch ---------------------------------------------------------------

Result Dispatch::setEventSink(std::shared_ptr<Dispatch>) { return kNoInterface; }

// When the name is unknown, the result is cleared and the name itself is reported as the source of
// the error.
Result Dispatch::invokeByName(std::string_view name, uint16_t kind, std::span<Variant> args, Variant* result,
                              CallError* error) {
    DispId id = 0;
    const Result r = idOfName(name, &id);
    if (failed(r)) {
        if (result) *result = Variant();
        return fail(error, r, name, "no member named \"" + std::string(name) + "\"");
    }
    return invoke(id, kind, args, result, error);
}

Result Dispatch::get(DispId id, Variant* value, CallError* error) {
    return invoke(id, kPropertyGet, {}, value, error);
}

// A put passes the value as the single argument and asks for no result.
Result Dispatch::put(DispId id, Variant value, CallError* error) {
    Variant args[1] = {std::move(value)};
    return invoke(id, kPropertyPut, args, nullptr, error);
}

Result Dispatch::call(DispId id, std::span<Variant> args, Variant* result, CallError* error) {
    return invoke(id, kMethod, args, result, error);
}

// ---- Object -----------------------------------------------------------------

Object::Object(const ClassDesc& cls)
    : cls_(&cls), iface_(cls.defaultInterface), events_(cls.defaultSource), owner_(std::this_thread::get_id()) {
    if (!iface_) throw std::invalid_argument(std::string("class ") + cls.name + " has no default interface");
}

Object::Object(const InterfaceDesc& iface, const InterfaceDesc* events)
    : iface_(&iface), events_(events), owner_(std::this_thread::get_id()) {}

Object::~Object() = default;

Result Object::idOfName(std::string_view name, DispId* id) const {
    if (!id) return kNullPointer;
    *id = 0;
    const MemberDesc* m = findMember(*iface_, name);
    if (!m) return kUnknownName;
    *id = m->id;
    return kOk;
}

// The result must not alias an argument, because it is cleared before the arguments are bound, and
// clearing it would wipe that argument.
Result Object::invoke(DispId id, uint16_t kind, std::span<Variant> args, Variant* result, CallError* error) {
    if (error) *error = CallError{};
    if (result && aliasesArgument(result, args))
        return fail(error, kInvalidArg, iface_->name, "the result variant is one of the arguments");
    if (result) *result = Variant();
    try {
        if (std::this_thread::get_id() != owner_)
            return fail(error, kWrongThread, iface_->name, "called from a thread that did not make the object");
        constexpr uint16_t kAllKinds = kMethod | kPropertyGet | kPropertyPut;
        // Kind must be non-zero and use only the three known bits, and a put cannot be combined
        // with any other bit. So kMethod|kPropertyGet passes and the member's own kind decides,
        // while kPropertyPut|kPropertyGet is refused.
        if (kind == 0 || (kind & ~kAllKinds) != 0 || ((kind & kPropertyPut) && (kind & ~kPropertyPut)))
            return fail(error, kInvalidArg, iface_->name, "kind of call " + std::to_string(kind) + " is not valid");

        const MemberDesc* m = findMember(*iface_, id);
        if (!m) return fail(error, kUnknownMember, iface_->name, "no member with DISPID " + hexId(id));
        Access access;
        if (m->kind == MemberKind::Method) {
            if (!(kind & kMethod)) return fail(error, kUnknownMember, m->name, "a method cannot be read or written");
            access = Access::Method;
        } else if (kind & kPropertyPut) {
            if (m->kind != MemberKind::PropertyGetPut)
                return fail(error, kUnknownMember, m->name, "the property is read only");
            access = Access::Put;
        } else if (kind & kPropertyGet) {
            access = Access::Get;
        } else {
            return fail(error, kUnknownMember, m->name, "a property cannot be called as a method");
        }

        // A put takes one synthetic by-value parameter of the property's type, and a get takes
        // none.
        const ParamDesc putValue[1] = {{"value", m->type, false}};
        const std::span<const ParamDesc> params = access == Access::Method ? m->params
                                                  : access == Access::Put  ? std::span<const ParamDesc>(putValue)
                                                                           : std::span<const ParamDesc>();
        if (args.size() != params.size())
            return fail(error, kBadArgCount, m->name,
                        "takes " + std::to_string(params.size()) + " arguments, given " + std::to_string(args.size()));
        if (access == Access::Get && !result) return fail(error, kNullPointer, m->name, "no place for the value");

        CallArgs call;
        std::vector<char> copyBack;
        if (Result r = bindArguments(m->name, params, args, call.locals_, copyBack, error); r != kOk) return r;
        // Presetting the result to the zero of the member's storage kind means a member that never
        // sets it still returns a typed zero.
        call.result_ = access == Access::Put ? Variant() : Variant::zero(storageKind(m->type.type));

        try {
            invokeMember(*m, access, call);
        } catch (...) {
            return fail(error, kException, m->name, currentExceptionText());
        }
        // Runs only after the member returned normally, so when the member throws, the caller's
        // by-ref variables keep their old values.
        copyBackArguments(args, call.locals_, copyBack);
        if (result && access != Access::Put) *result = std::move(call.result_);
        return kOk;
    } catch (...) {
        // Bookkeeping that failed (memory): still never crosses the call.
        return fail(error, kException, iface_->name, currentExceptionText());
    }
}

// A null sink disconnects, and later events then return kFalse.
Result Object::setEventSink(std::shared_ptr<Dispatch> sink) {
    if (std::this_thread::get_id() != owner_) return kWrongThread;
    if (!events_) return kNoInterface;
    sink_ = std::move(sink);
    return kOk;
}

Result Object::fireEvent(DispId id, std::span<Variant> args, CallError* error) {
    if (error) *error = CallError{};
    try {
        if (std::this_thread::get_id() != owner_)
            return fail(error, kWrongThread, iface_->name, "event raised from a thread that did not make the object");
        if (!events_) return fail(error, kUnknownMember, iface_->name, "the object raises no events");
        const MemberDesc* m = findMember(*events_, id);
        if (!m) return fail(error, kUnknownMember, events_->name, "no event with DISPID " + hexId(id));
        if (args.size() != m->params.size())
            return fail(error, kBadArgCount, m->name,
                        "takes " + std::to_string(m->params.size()) + " arguments, given " +
                            std::to_string(args.size()));
        std::vector<Variant> locals;
        std::vector<char> copyBack;
        if (Result r = bindArguments(m->name, m->params, args, locals, copyBack, error); r != kOk) return r;

        // A copy: the sink may disconnect itself while it runs.
        const std::shared_ptr<Dispatch> sink = sink_;
        // With no sink connected, the arguments have still been checked and bound, and the call
        // returns kFalse rather than failing.
        if (!sink) return kFalse;

        std::vector<Variant> refs;
        refs.reserve(locals.size());
        // The sink receives references to the locals so it can write through them. The copy-back
        // below then carries those values to the caller's by-ref arguments, whatever result the
        // sink gave.
        for (Variant& local : locals) refs.push_back(Variant::refTo(local));
        Result r;
        try {
            r = sink->invoke(id, kMethod, refs, nullptr, error);
        } catch (...) {
            r = fail(error, kException, m->name, currentExceptionText());
        }
        copyBackArguments(args, locals, copyBack);
        return r;
    } catch (...) {
        return fail(error, kException, iface_->name, currentExceptionText());
    }
}

// ---- FunctionSink -----------------------------------------------------------

Result FunctionSink::idOfName(std::string_view, DispId* id) const {
    // This sink has no names, so it can only be called by id.
    if (!id) return kNullPointer;
    *id = 0;
    return kUnknownName;
}

Result FunctionSink::invoke(DispId id, uint16_t kind, std::span<Variant> args, Variant* result, CallError* error) {
    if (error) *error = CallError{};
    // Unlike Object::invoke, a result that aliases an argument is not refused here; it is simply
    // left as it is.
    if (result && !aliasesArgument(result, args)) *result = Variant();
    if (!(kind & kMethod)) return fail(error, kUnknownMember, "event sink", "an event sink takes only method calls");
    // With no handler set, a method call is accepted and does nothing. A handler receives the
    // caller's arguments directly, not bound copies.
    if (!handler_) return kOk;
    try {
        handler_(id, args);
    } catch (...) {
        return fail(error, kException, "event sink", currentExceptionText());
    }
    return kOk;
}

}  // namespace disp
