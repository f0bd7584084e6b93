/*
 * Carries out Variant conversion, storage and text forms, plus the result-code texts. Every
 * coercion to a number reads the source through numberOf into a double with a status. Integer
 * targets are then range-checked and rounded by toInteger, while booleans and strings have their
 * own paths. value() reads through references; store and operator== build on it. store writes into
 * a referred variable only after coerce has succeeded for that variable's kind. kind() relies on
 * the Storage layout, where the reference alternatives follow the values in the same order.
 */
#include "platform/dispatch_variant.h"

#include <strings.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/numeric.h"

namespace disp {

namespace {

using Kind = Variant::Kind;

// A number read from any kind, or why it cannot be one.
struct Number {
    // numberOf sets this to kOk or kTypeMismatch.
    Result status = kOk;
    double real = 0.0;
    bool integral = false;  // exact integer source (int32, uint32, bool, empty)
};

// Empty reads as 0, and Bool true reads as -1, which is why true is out of range for UInt32.
// get<T> reads through references, so a reference yields its variable's value. A string that
// plat::parseDouble rejects gives kTypeMismatch.
Number numberOf(const Variant& v) {
    switch (v.kind()) {
        case Kind::Empty: return {kOk, 0.0, true};
        case Kind::Int32: return {kOk, static_cast<double>(v.get<int32_t>()), true};
        case Kind::UInt32: return {kOk, static_cast<double>(v.get<uint32_t>()), true};
        case Kind::Single: return {kOk, static_cast<double>(v.get<float>()), false};
        case Kind::Double: return {kOk, v.get<double>(), false};
        case Kind::Bool: return {kOk, v.get<bool>() ? -1.0 : 0.0, true};
        case Kind::String: {
            auto d = plat::parseDouble(v.get<std::string>());
            if (!d) return {kTypeMismatch, 0.0, false};
            return {kOk, *d, false};
        }
    }
    return {kTypeMismatch, 0.0, false};
}

// Rounds to an integer in [lo, hi]; kOverflow outside or for NaN/infinity.
Result toInteger(double d, double lo, double hi, int64_t* out) {
    // This test must come first: NaN compares false against both bounds, so it would otherwise
    // slip through the range check.
    if (!std::isfinite(d)) return kOverflow;
    // The rounded value is what gets range-checked. 2147483647.4 rounds to 2147483647 and passes
    // for Int32; 2147483647.6 rounds to 2147483648 and is kOverflow.
    const double r = std::nearbyint(d);
    if (r < lo || r > hi) return kOverflow;
    *out = hi > 2147483647.0 ? plat::roundToInt64(d) : plat::roundToInt(d);
    return kOk;
}

// std::to_chars gives the shortest locale-independent text that reads back as the same float, so
// 0.1f prints as "0.1" rather than its double expansion.
std::string floatText(float f) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, res.ptr);
}

std::string doubleText(double d) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

}  // namespace

// Named codes get fixed texts. Any other code falls back by sign, so 2 gives "success" and any
// unlisted negative code gives "failure".
const char* resultText(int32_t r) {
    switch (r) {
        case kOk: return "success";
        case kFalse: return "success, nothing done";
        case kNoInterface: return "no such interface";
        case kNullPointer: return "null pointer";
        case kFail: return "failure";
        case kWrongThread: return "called from another thread than the object's";
        case kUnknownMember: return "unknown member";
        case kTypeMismatch: return "type mismatch";
        case kUnknownName: return "unknown name";
        case kException: return "exception in member";
        case kOverflow: return "value out of range";
        case kBadArgCount: return "wrong number of arguments";
        case kClassNotAvailable: return "class not available";
        case kClassNotRegistered: return "class not registered";
        case kRegistrationFailed: return "registration failed";
        case kModuleNotFound: return "library not found";
        case kEntryPointMissing: return "entry point missing";
        case kInvalidArg: return "invalid argument";
        default: return succeeded(r) ? "success" : "failure";
    }
}

const char* Variant::kindName(Kind k) {
    switch (k) {
        case Kind::Empty: return "Empty";
        case Kind::Int32: return "Int32";
        case Kind::UInt32: return "UInt32";
        case Kind::Single: return "Single";
        case Kind::Double: return "Double";
        case Kind::Bool: return "Bool";
        case Kind::String: return "String";
    }
    return "?";
}

// Indexes 1 to 6 are values and 7 to 12 are references. Subtracting kLastValue (6) maps a
// reference onto its value kind, for example index 7 (int32_t*) to 1 (Int32).
Variant::Kind Variant::kind() const {
    const size_t i = v_.index();
    return static_cast<Kind>(i > kLastValue ? i - kLastValue : i);
}

Variant Variant::zero(Kind k) {
    switch (k) {
        case Kind::Empty: return Variant();
        case Kind::Int32: return Variant(int32_t{0});
        case Kind::UInt32: return Variant(uint32_t{0});
        case Kind::Single: return Variant(0.0f);
        case Kind::Double: return Variant(0.0);
        case Kind::Bool: return Variant(false);
        case Kind::String: return Variant(std::string());
    }
    return Variant();
}

// The result never holds a reference. A referred variable is copied into a new by-value Variant.
Variant Variant::value() const {
    if (!isRef()) return *this;
    return std::visit(
        [](const auto& alt) -> Variant {
            using A = std::decay_t<decltype(alt)>;
            if constexpr (std::is_pointer_v<A>) return Variant(*alt);
            else return Variant();  // not reached: isRef() holds a pointer
        },
        v_);
}

// A reference is made to the alternative stored inside target.v_. It stays valid only while target
// lives and keeps that kind.
Variant Variant::refTo(Variant& target) {
    if (target.isRef() || target.isEmpty()) return target;
    return std::visit(
        [](auto& alt) -> Variant {
            using A = std::decay_t<decltype(alt)>;
            // The monostate branch is never taken, since an empty target returned earlier; it
            // exists so that every alternative compiles.
            if constexpr (std::is_pointer_v<A> || std::is_same_v<A, std::monostate>) return Variant();
            else return Variant::ref(alt);
        },
        target.v_);
}

Result Variant::coerce(Kind target, Variant* out) const {
    if (!out) return kNullPointer;
    const Kind from = kind();
    // Going through value() means a same-kind reference comes back as a plain copy, never as a
    // reference.
    if (from == target) {
        *out = value();
        return kOk;
    }
    *out = Variant();
    switch (target) {
        case Kind::Empty: return kTypeMismatch;
        case Kind::String: {
            switch (from) {
                case Kind::Empty: *out = Variant(std::string()); break;
                case Kind::Int32: *out = Variant(std::to_string(get<int32_t>())); break;
                case Kind::UInt32: *out = Variant(std::to_string(get<uint32_t>())); break;
                case Kind::Single: *out = Variant(floatText(get<float>())); break;
                case Kind::Double: *out = Variant(doubleText(get<double>())); break;
                case Kind::Bool: *out = Variant(get<bool>() ? "True" : "False"); break;
                case Kind::String: break;  // handled above
            }
            return kOk;
        }
        case Kind::Bool: {
            // Blanks and tabs are trimmed, so "  TRUE " gives true. Any other string goes on to
            // numberOf, so "2" gives true and "abc" gives kTypeMismatch.
            if (from == Kind::String) {
                const std::string& s = get<std::string>();
                const auto trimmed = [&] {
                    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
                    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
                }();
                if (::strcasecmp(trimmed.c_str(), "true") == 0) { *out = Variant(true); return kOk; }
                if (::strcasecmp(trimmed.c_str(), "false") == 0) { *out = Variant(false); return kOk; }
            }
            const Number n = numberOf(*this);
            if (n.status != kOk) return n.status;
            *out = Variant(n.real != 0.0);  // NaN compares unequal: true
            return kOk;
        }
        case Kind::Int32:
        case Kind::UInt32: {
            const Number n = numberOf(*this);
            if (n.status != kOk) return n.status;
            int64_t v = 0;
            // wide selects the unsigned range [0, 4294967295]. Bool true (-1) is therefore
            // kOverflow for UInt32 but fine for Int32, and Double 2.5 rounds to 2.
            const bool wide = target == Kind::UInt32;
            const Result r = toInteger(n.real, wide ? 0.0 : -2147483648.0, wide ? 4294967295.0 : 2147483647.0, &v);
            if (r != kOk) return r;
            *out = wide ? Variant(static_cast<uint32_t>(v)) : Variant(static_cast<int32_t>(v));
            return kOk;
        }
        case Kind::Single: {
            const Number n = numberOf(*this);
            if (n.status != kOk) return n.status;
            // A finite magnitude above FLT_MAX, such as 1e39, is kOverflow. NaN and infinities
            // skip this test and convert to themselves.
            if (std::isfinite(n.real) && std::fabs(n.real) > static_cast<double>(FLT_MAX)) return kOverflow;
            *out = Variant(static_cast<float>(n.real));
            return kOk;
        }
        case Kind::Double: {
            // Every numeric source fits a double, so there is no range check; only a failing
            // string read can fail here.
            const Number n = numberOf(*this);
            if (n.status != kOk) return n.status;
            *out = Variant(n.real);
            return kOk;
        }
    }
    return kTypeMismatch;
}

// A non-reference takes v's value outright, and may change kind in doing so. A reference converts
// v to the referred variable's kind first, so a failed coercion leaves the variable untouched.
Result Variant::store(const Variant& v) {
    if (!isRef()) {
        *this = v.value();
        return kOk;
    }
    Variant converted;
    const Result r = v.coerce(kind(), &converted);
    if (r != kOk) return r;
    std::visit(
        [&](auto& alt) {
            using A = std::decay_t<decltype(alt)>;
            // converted has exactly the pointee's kind, so this get cannot throw.
            if constexpr (std::is_pointer_v<A>) *alt = converted.get<std::remove_pointer_t<A>>();
        },
        v_);
    return kOk;
}

bool Variant::operator==(const Variant& other) const {
    const Variant a = value(), b = other.value();
    return a.v_ == b.v_;
}

std::string Variant::describe() const {
    std::string text = isRef() ? "ref " : "";
    text += kindName(kind());
    // Strings are wrapped in quotes without escaping, and reals use the same shortest text as
    // coercion to String.
    switch (kind()) {
        case Kind::Empty: break;
        case Kind::Int32: text += " " + std::to_string(get<int32_t>()); break;
        case Kind::UInt32: text += " " + std::to_string(get<uint32_t>()); break;
        case Kind::Single: text += " " + floatText(get<float>()); break;
        case Kind::Double: text += " " + doubleText(get<double>()); break;
        case Kind::Bool: text += get<bool>() ? " true" : " false"; break;
        case Kind::String: text += " \"" + get<std::string>() + "\""; break;
    }
    return text;
}

}  // namespace disp
