// The text form of a type library (see dispatch.h).
#include <cstdio>
#include <string>

#include "platform/dispatch.h"

namespace disp {

namespace {

// Negative DISPIDs print in signed decimal ("-4"); all others print in upper-case hex, so 201
// becomes "0xC9". Sixteen bytes hold "0x", eight hex digits and the terminator.
std::string idText(DispId id) {
    if (id < 0) return std::to_string(id);
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(id));
    return text;
}

// Gives the text form of each VarType; "?" is returned only for a value outside the enumerators.
const char* typeName(VarType t) {
    switch (t) {
        case VarType::Void: return "void";
        case VarType::Int32: return "int32";
        case VarType::UInt32: return "uint32";
        case VarType::Single: return "single";
        case VarType::Double: return "double";
        case VarType::Bool: return "bool";
        case VarType::String: return "string";
        case VarType::Color: return "colour";
        case VarType::Enum: return "enum";
    }
    return "?";
}

// An Enum that has its table prints the enumeration's own name. An Enum without one falls back to
// "enum".
std::string typeText(TypeRef t) {
    return t.type == VarType::Enum && t.enumeration ? std::string(t.enumeration->name) : typeName(t.type);
}

// A null string prints as two quote marks with nothing between them.
std::string quoted(const char* s) { return "\"" + std::string(s ? s : "") + "\""; }

// Writes one header line (name, iid, "dual" when kDual is set, quoted help), then one line per
// member in table order, indented two spaces. For example {0xC9, "Level", PropertyGetPut, kInt32}
// gives "  0xC9 Level property get put : int32".
void appendInterface(std::string& out, const InterfaceDesc& iface) {
    out += " interface ";
    out += iface.name;
    out += " ";
    out += iface.iid;
    if (iface.flags & kDual) out += " dual";
    out += " " + quoted(iface.help) + "\n";
    for (const MemberDesc& m : iface.members) {
        out += "  " + idText(m.id) + " " + m.name;
        switch (m.kind) {
            case MemberKind::Method: out += " method"; break;
            case MemberKind::PropertyGet: out += " property get"; break;
            case MemberKind::PropertyGetPut: out += " property get put"; break;
        }
        // A member without parameters gets no parentheses at all, so a method with none and a
        // property look alike apart from their kind word.
        if (!m.params.empty()) {
            out += " (";
            for (size_t i = 0; i < m.params.size(); ++i) {
                const ParamDesc& p = m.params[i];
                if (i) out += ", ";
                out += std::string(p.name) + " " + typeText(p.type);
                // A by-reference parameter is marked after its type, as in "x single ref".
                if (p.byRef) out += " ref";
            }
            out += ")";
        }
        // For a method this is the result type, so a method without one ends in ": void".
        out += " : " + typeText(m.type) + "\n";
    }
}

}  // namespace

// Each entry is numbered from 1 in table order, and the number is followed directly by the entry's
// text, which begins with a space ("1 interface IGauge ..."). The entry's kind decides which
// pointer is dereferenced, since the TypeEntry constructors set only that one.
std::string typeLibText(const TypeLibDesc& lib) {
    char version[64];
    // The format ends in a space so the quoted help follows directly. With major 1, minor 2 and
    // lcid 0 this gives " version 1.2 lcid 0x0 ".
    std::snprintf(version, sizeof version, " version %u.%u lcid 0x%X ", static_cast<unsigned>(lib.major),
                  static_cast<unsigned>(lib.minor), static_cast<unsigned>(lib.lcid));
    std::string out = std::string("library ") + lib.name + " " + lib.libId + version + quoted(lib.help) + "\n";
    for (size_t i = 0; i < lib.entries.size(); ++i) {
        const TypeEntry& e = lib.entries[i];
        out += std::to_string(i + 1);
        switch (e.kind) {
            case EntryKind::Interface: appendInterface(out, *e.iface); break;
            case EntryKind::Enumeration:
                out += std::string(" enum ") + e.enumeration->name + "\n";
                // Writes one indented line per value, such as "  Red = 3".
                for (const EnumValue& v : e.enumeration->values)
                    out += std::string("  ") + v.name + " = " + std::to_string(v.value) + "\n";
                break;
            case EntryKind::Class: {
                const ClassDesc& c = *e.cls;
                out += std::string(" class ") + c.name + " " + c.classId;
                // The flags are written in a fixed order, creatable before control.
                if (c.flags & kCreatable) out += " creatable";
                if (c.flags & kControl) out += " control";
                out += " " + quoted(c.help);
                // The default and source names appear only when their pointers are set; a class
                // without events has no " source" part.
                if (c.defaultInterface) out += std::string(" default ") + c.defaultInterface->name;
                if (c.defaultSource) out += std::string(" source ") + c.defaultSource->name;
                out += "\n";
                break;
            }
        }
    }
    return out;
}

}  // namespace disp
