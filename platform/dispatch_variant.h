// Result codes and variants of the dispatch stand-in (see dispatch.h).
//
// A Variant holds one value (empty, int32, unsigned int32, single, double,
// boolean, string) or a reference to a variable of one of those types that
// someone else owns. Variants own their strings and are copyable; copying a
// reference copies the reference, not the variable behind it.
//
// Coercion (Variant::coerce), the rules every late-bound argument passes:
//   - A reference is read through: its value is what gets converted.
//   - Empty converts to 0, 0.0, false or "".
//   - Numbers convert to each other by value. A real becomes an integer by
//     rounding to nearest, halves to even (plat::roundToInt); a value outside
//     the target's range, NaN or an infinity is kOverflow. A double beyond the
//     largest single is kOverflow; NaN and infinities stay what they are.
//   - Booleans: true is -1, false is 0 when read as a number (so true is
//     kOverflow as an unsigned int32); any non-zero number (NaN too) is true.
//   - Strings to numbers: a decimal number with a point (blanks around it
//     allowed), whatever the locale says; anything else is kTypeMismatch.
//     Strings to booleans: "true"/"false" in any case, or a number.
//   - Numbers to strings: integers in decimal, reals as the shortest text
//     that reads back as the same value, with a point; booleans as "True" and
//     "False".
//   - Nothing converts to Empty except Empty.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "platform/api.h"

namespace disp {

// Outcome of every dispatch call, in the numbering COM hosts know: zero and
// positive values are success, negative values failure.
enum Result : int32_t {
    kOk = 0,
    kFalse = 1,  // success, nothing done (no event sink connected, cannot unload yet)
    kNoInterface = static_cast<int32_t>(0x80004002u),       // no event interface to connect to
    kNullPointer = static_cast<int32_t>(0x80004003u),       // an out-pointer was null
    kFail = static_cast<int32_t>(0x80004005u),              // unspecified failure
    kWrongThread = static_cast<int32_t>(0x8001010Eu),       // called from a thread other than its creator's
    kUnknownMember = static_cast<int32_t>(0x80020003u),     // no such DISPID, or not for this kind of call
    kTypeMismatch = static_cast<int32_t>(0x80020005u),      // an argument cannot become the declared type
    kUnknownName = static_cast<int32_t>(0x80020006u),       // no member of that name
    kException = static_cast<int32_t>(0x80020009u),         // the member threw; text in CallError
    kOverflow = static_cast<int32_t>(0x8002000Au),          // an argument is out of the declared type's range
    kBadArgCount = static_cast<int32_t>(0x8002000Eu),       // wrong number of arguments
    kClassNotAvailable = static_cast<int32_t>(0x80040111u), // the library does not offer that class
    kClassNotRegistered = static_cast<int32_t>(0x80040154u),// ProgID or class id not in the class registry
    kRegistrationFailed = static_cast<int32_t>(0x80040201u),// the class registry could not be written
    kModuleNotFound = static_cast<int32_t>(0x8007007Eu),    // the class's library could not be loaded
    kEntryPointMissing = static_cast<int32_t>(0x8007007Fu), // the library lacks the entry point
    kInvalidArg = static_cast<int32_t>(0x80070057u),        // a malformed argument (flags, names)
};

constexpr bool succeeded(int32_t r) { return r >= 0; }
constexpr bool failed(int32_t r) { return r < 0; }

// A short English text for a result ("unknown member", ...).
ZVK_PLATFORM_API const char* resultText(int32_t r);

// What went wrong in a call, beyond its result code.
struct CallError {
    int32_t argIndex = -1;    // the first argument that failed (0 = first), -1 when none
    std::string source;       // the member or event that failed
    std::string description;  // the exception's text, or why the call was refused
};

class ZVK_PLATFORM_API Variant {
public:
    // Kinds of values; a reference has the kind of the variable it refers to.
    enum class Kind : uint8_t { Empty, Int32, UInt32, Single, Double, Bool, String };

    Variant() = default;
    Variant(int32_t v) : v_(v) {}
    Variant(uint32_t v) : v_(v) {}
    Variant(float v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(bool v) : v_(v) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(std::string_view v) : v_(std::string(v)) {}
    Variant(const char* v) : v_(std::string(v ? v : "")) {}  // never the bool constructor

    // By-reference variants: the variable must outlive every use of the variant.
    static Variant ref(int32_t& v) { return Variant(RefTag{}, &v); }
    static Variant ref(uint32_t& v) { return Variant(RefTag{}, &v); }
    static Variant ref(float& v) { return Variant(RefTag{}, &v); }
    static Variant ref(double& v) { return Variant(RefTag{}, &v); }
    static Variant ref(bool& v) { return Variant(RefTag{}, &v); }
    static Variant ref(std::string& v) { return Variant(RefTag{}, &v); }
    // A reference to the value held by another (by-value) variant; an empty
    // or by-reference target gives a copy of it instead.
    static Variant refTo(Variant& target);

    Kind kind() const;
    bool isRef() const { return v_.index() > kLastValue; }
    bool isEmpty() const { return v_.index() == 0; }

    // The value, read through a reference.
    Variant value() const;

    // The value as kind `target` by the rules above; `out` gets the new value
    // (Empty on failure). Returns kOk, kTypeMismatch, kOverflow or kNullPointer.
    Result coerce(Kind target, Variant* out) const;

    // The value converted to T (int32_t, uint32_t, float, double, bool,
    // std::string); empty when the conversion fails.
    template <typename T>
    std::optional<T> as() const {
        Variant out;
        if (coerce(kindOf<T>(), &out) != kOk) return std::nullopt;
        return std::get<T>(out.v_);
    }

    // The value itself when it is exactly a T (held or referred to); throws
    // std::logic_error for any other kind. For code that knows the kind.
    template <typename T>
    T& get() {
        if (T* p = std::get_if<T>(&v_)) return *p;
        if (T** p = std::get_if<T*>(&v_)) return **p;
        throw std::logic_error(std::string("variant holds ") + kindName(kind()) + ", not " + kindName(kindOf<T>()));
    }
    template <typename T>
    const T& get() const {
        return const_cast<Variant*>(this)->get<T>();
    }

    // Stores a value: into the referred variable (converted to its kind) when
    // this is a reference, else replaces what this holds. Returns the
    // coercion's result; on failure nothing changes.
    Result store(const Variant& v);

    // Same kind and equal value, both read through references.
    bool operator==(const Variant& other) const;

    // "Int32 7", "ref Single 1.5", "String \"x\"": for logs and test output.
    std::string describe() const;

    static const char* kindName(Kind k);
    template <typename T>
    static constexpr Kind kindOf() {
        if constexpr (std::is_same_v<T, int32_t>) return Kind::Int32;
        else if constexpr (std::is_same_v<T, uint32_t>) return Kind::UInt32;
        else if constexpr (std::is_same_v<T, float>) return Kind::Single;
        else if constexpr (std::is_same_v<T, double>) return Kind::Double;
        else if constexpr (std::is_same_v<T, bool>) return Kind::Bool;
        else if constexpr (std::is_same_v<T, std::string>) return Kind::String;
        else static_assert(sizeof(T) == 0, "a variant holds int32_t, uint32_t, float, double, bool or std::string");
    }

    // A variant of the given kind holding its zero value (0, false, "").
    static Variant zero(Kind k);

private:
    // Values first, in the order of Kind; then references in the same order.
    using Storage = std::variant<std::monostate, int32_t, uint32_t, float, double, bool, std::string,
                                 int32_t*, uint32_t*, float*, double*, bool*, std::string*>;
    static constexpr size_t kLastValue = 6;

    struct RefTag {};
    template <typename T>
    Variant(RefTag, T* p) : v_(p) {}

    Storage v_;
};

inline std::ostream& operator<<(std::ostream& os, const Variant& v) { return os << v.describe(); }

}  // namespace disp
