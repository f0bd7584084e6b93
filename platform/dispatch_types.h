// Type descriptions of the dispatch stand-in (see dispatch.h): constant
// tables a library writes once for each interface, event interface,
// enumeration, class and type library it offers. Everything here is a
// literal type, so the tables are constexpr and checked at compile time:
//
//   constexpr disp::ParamDesc kScaleParams[] = {
//       {"factor", disp::kSingle}, {"x", disp::kSingle, true}, {"y", disp::kSingle, true}};
//   constexpr disp::MemberDesc kGaugeMembers[] = {
//       {0xC9, "Level", disp::MemberKind::PropertyGetPut, disp::kInt32},
//       {0xCA, "Scale", disp::MemberKind::Method, disp::kInt32, kScaleParams},
//   };
//   constexpr disp::InterfaceDesc kIGauge{"IGauge", "Gauge interface",
//       "{00000000-0000-0000-0000-000000000001}", disp::kDualInterface, kGaugeMembers};
//   static_assert(!disp::interfaceProblem(kIGauge));
//
// A method's result is its declared type (kVoid when it has none): in the
// dual view it is the last parameter, by reference, marked as the return
// value; late-bound callers receive it as the call's result. Members keep
// the order of their table (the slot order of the dual view: a property
// with get and put takes two slots, get first).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace disp {

using DispId = int32_t;

// Types a parameter, property, result or event argument can have. Colours
// (the OLE colour type) travel as unsigned int32, enumerations as int32.
enum class VarType : uint8_t { Void, Int32, UInt32, Single, Double, Bool, String, Color, Enum };

struct EnumValue {
    const char* name;
    int32_t value;
};

struct EnumDesc {
    const char* name;
    std::span<const EnumValue> values;
};

struct TypeRef {
    VarType type = VarType::Void;
    const EnumDesc* enumeration = nullptr;  // set exactly when type is Enum
};

inline constexpr TypeRef kVoid{VarType::Void};
inline constexpr TypeRef kInt32{VarType::Int32};
inline constexpr TypeRef kUInt32{VarType::UInt32};
inline constexpr TypeRef kSingle{VarType::Single};
inline constexpr TypeRef kDouble{VarType::Double};
inline constexpr TypeRef kBool{VarType::Bool};
inline constexpr TypeRef kString{VarType::String};
inline constexpr TypeRef kColor{VarType::Color};
constexpr TypeRef enumType(const EnumDesc& e) { return TypeRef{VarType::Enum, &e}; }

struct ParamDesc {
    const char* name;
    TypeRef type;
    bool byRef = false;  // the callee's value is copied back to the caller's variable
};

enum class MemberKind : uint8_t {
    Method,          // called with its parameters; may have a result
    PropertyGet,     // read only
    PropertyGetPut,  // read and written
};

struct MemberDesc {
    DispId id;
    const char* name;
    MemberKind kind;
    TypeRef type;                          // a property's type, a method's result (kVoid: none)
    std::span<const ParamDesc> params{};   // methods only
};

// Interface flags: a dual interface is also called directly; events are
// plain dispatch interfaces (kDispatchable only).
enum InterfaceFlags : uint8_t {
    kDual = 1,
    kOleAutomation = 2,
    kDispatchable = 4,
    kDualInterface = kDual | kOleAutomation | kDispatchable,
    kEventInterface = kDispatchable,
};

struct InterfaceDesc {
    const char* name;
    const char* help;
    const char* iid;  // "{8-4-4-4-12 hex digits}"
    uint8_t flags;
    std::span<const MemberDesc> members;
};

enum ClassFlags : uint8_t {
    kCreatable = 1,  // hosts may create it by ProgID (only these are registered)
    kControl = 2,    // a window control
};

struct ClassDesc {
    const char* name;
    const char* help;
    const char* classId;  // "{8-4-4-4-12 hex digits}"
    uint8_t flags;
    const InterfaceDesc* defaultInterface;
    const InterfaceDesc* defaultSource;  // the event interface, or null
};

enum class EntryKind : uint8_t { Interface, Enumeration, Class };

// One entry of a type library: an interface, an enumeration or a class.
struct TypeEntry {
    constexpr TypeEntry(const InterfaceDesc& i) : kind(EntryKind::Interface), iface(&i) {}
    constexpr TypeEntry(const EnumDesc& e) : kind(EntryKind::Enumeration), enumeration(&e) {}
    constexpr TypeEntry(const ClassDesc& c) : kind(EntryKind::Class), cls(&c) {}
    constexpr const char* name() const {
        return kind == EntryKind::Interface ? iface->name : kind == EntryKind::Enumeration ? enumeration->name : cls->name;
    }

    EntryKind kind;
    const InterfaceDesc* iface = nullptr;
    const EnumDesc* enumeration = nullptr;
    const ClassDesc* cls = nullptr;
};

struct TypeLibDesc {
    const char* name;  // also the first half of every class's ProgID
    const char* help;
    const char* libId;
    uint16_t major, minor;
    uint32_t lcid;
    std::span<const TypeEntry> entries;
};

// ---- Lookups --------------------------------------------------------------

constexpr bool sameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

constexpr const MemberDesc* findMember(const InterfaceDesc& iface, DispId id) {
    for (const MemberDesc& m : iface.members)
        if (m.id == id) return &m;
    return nullptr;
}

// Names match without regard to ASCII case, as late-bound hosts expect.
constexpr const MemberDesc* findMember(const InterfaceDesc& iface, std::string_view name) {
    for (const MemberDesc& m : iface.members)
        if (sameNameNoCase(m.name, name)) return &m;
    return nullptr;
}

constexpr const EnumValue* findEnumValue(const EnumDesc& e, std::string_view name) {
    for (const EnumValue& v : e.values)
        if (sameNameNoCase(v.name, name)) return &v;
    return nullptr;
}

// ---- Checks (usable in static_assert) ------------------------------------

// The first fault of a table, or none: `what` says what is wrong, `where`
// names the entry.
struct TableProblem {
    const char* what = nullptr;
    const char* where = nullptr;
    constexpr explicit operator bool() const { return what != nullptr; }
};

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with hex digits.
constexpr bool isGuidText(const char* s) {
    if (!s) return false;
    std::string_view t(s);
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const char c = t[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// A name hosts can call and the class registry can hold: letters, digits
// and '_', not starting with a digit.
constexpr bool isPlainName(const char* s) {
    if (!s || !*s || (*s >= '0' && *s <= '9')) return false;
    for (; *s; ++s) {
        const char c = *s;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

constexpr TableProblem typeProblem(TypeRef t, const char* where) {
    if (t.type == VarType::Enum && (!t.enumeration || t.enumeration->values.empty()))
        return {"an enumeration type without its table", where};
    if (t.type != VarType::Enum && t.enumeration) return {"an enumeration table on a type that is not one", where};
    return {};
}

constexpr TableProblem enumProblem(const EnumDesc& e) {
    if (!isPlainName(e.name)) return {"enumeration name is not a plain name", e.name};
    for (size_t i = 0; i < e.values.size(); ++i) {
        if (!isPlainName(e.values[i].name)) return {"enumeration value name is not a plain name", e.name};
        for (size_t j = 0; j < i; ++j)
            if (sameNameNoCase(e.values[i].name, e.values[j].name))
                return {"two enumeration values share a name", e.values[i].name};
    }
    return {};
}

constexpr TableProblem interfaceProblem(const InterfaceDesc& iface) {
    if (!isPlainName(iface.name)) return {"interface name is not a plain name", iface.name};
    if (!iface.help) return {"interface without help string", iface.name};
    if (!isGuidText(iface.iid)) return {"interface id is not a GUID text", iface.name};
    const bool events = (iface.flags & kDual) == 0;
    for (size_t i = 0; i < iface.members.size(); ++i) {
        const MemberDesc& m = iface.members[i];
        if (!isPlainName(m.name)) return {"member name is not a plain name", iface.name};
        for (size_t j = 0; j < i; ++j) {
            if (iface.members[j].id == m.id) return {"two members share a DISPID", m.name};
            if (sameNameNoCase(iface.members[j].name, m.name)) return {"two members share a name", m.name};
        }
        if (auto p = typeProblem(m.type, m.name)) return p;
        if (m.kind != MemberKind::Method) {
            if (m.type.type == VarType::Void) return {"a property without a type", m.name};
            if (!m.params.empty()) return {"a property with parameters", m.name};
            if (events) return {"an event interface with a property", m.name};
        } else if (events && m.type.type != VarType::Void) {
            return {"an event with a result", m.name};
        }
        for (const ParamDesc& p : m.params) {
            if (!p.name || !*p.name) return {"a parameter without a name", m.name};
            if (p.type.type == VarType::Void) return {"a parameter without a type", m.name};
            if (auto q = typeProblem(p.type, m.name)) return q;
        }
    }
    return {};
}

constexpr TableProblem classProblem(const ClassDesc& c) {
    if (!isPlainName(c.name)) return {"class name is not a plain name", c.name};
    if (!c.help) return {"class without help string", c.name};
    if (!isGuidText(c.classId)) return {"class id is not a GUID text", c.name};
    if (!c.defaultInterface) return {"class without default interface", c.name};
    if (auto p = interfaceProblem(*c.defaultInterface)) return p;
    if (c.defaultSource) {
        if (c.defaultSource->flags & kDual) return {"an event interface marked dual", c.name};
        if (auto p = interfaceProblem(*c.defaultSource)) return p;
    }
    return {};
}

constexpr TableProblem typeLibProblem(const TypeLibDesc& lib) {
    if (!isPlainName(lib.name)) return {"type library name is not a plain name", lib.name};
    if (!lib.help) return {"type library without help string", lib.name};
    if (!isGuidText(lib.libId)) return {"type library id is not a GUID text", lib.name};
    for (size_t i = 0; i < lib.entries.size(); ++i) {
        const TypeEntry& e = lib.entries[i];
        TableProblem p = e.kind == EntryKind::Interface     ? interfaceProblem(*e.iface)
                         : e.kind == EntryKind::Enumeration ? enumProblem(*e.enumeration)
                                                            : classProblem(*e.cls);
        if (p) return p;
        for (size_t j = 0; j < i; ++j)
            if (sameNameNoCase(lib.entries[j].name(), e.name())) return {"two entries share a name", e.name()};
        if (e.kind == EntryKind::Class) {
            // A class's interfaces belong to the same library.
            for (const InterfaceDesc* used : {e.cls->defaultInterface, e.cls->defaultSource}) {
                if (!used) continue;
                bool listed = false;
                for (const TypeEntry& other : lib.entries)
                    if (other.kind == EntryKind::Interface && other.iface == used) listed = true;
                if (!listed) return {"a class's interface is not an entry of the library", e.cls->name};
            }
        }
    }
    return {};
}

}  // namespace disp
