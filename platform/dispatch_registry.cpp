/*
 * Implements class registration and creation by ProgID on top of a per-user registry file.
 * registerServer writes each creatable class of a server under its class section and then its
 * ProgID line; createObject reads them back, turning a ProgID into a class id and the class id
 * into a factory. That factory is either one already known in this process (registerFactories and
 * getClassObject fill that map) or is obtained by loading the named library from the deliverables
 * directory and calling its DllGetClassObject. ClassFactory::createInstance counts live objects
 * through the shared pointer's deleter, which is what canUnloadNow reads.
 */
#include "platform/dispatch_registry.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/dispatch.h"
#include "platform/dispatch_error.h"
#include "platform/profile.h"

namespace disp {

const char* const kClassRegistryFile = "zvk_classes.ini";

namespace {

constexpr const char* kProgIdSection = "ProgID";

// The class id goes into the section name as given, not upper-cased, as in "[CLSID {class id}]".
std::string classSection(std::string_view classId) { return "CLSID " + std::string(classId); }

// Class ids compare without regard to the case of their hex digits.
std::string upperCase(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// Factories made known in this process, by upper-case class id.
std::mutex g_mutex;
// Raw pointers into servers' factory arrays; registering the same class id again replaces the
// earlier entry.
std::map<std::string, ClassFactory*> g_factories;

ClassFactory* knownFactory(std::string_view classId) {
    std::lock_guard lock(g_mutex);
    // The key is upper-cased on both sides, so "{ab}" and "{AB}" find the same factory.
    auto it = g_factories.find(upperCase(classId));
    return it == g_factories.end() ? nullptr : it->second;
}

// A ProgID as the registry can hold it: letters, digits, '_', '.' and '-'.
bool isProgIdText(std::string_view p) {
    // Empty or overlong text is refused, and so is any other character, so text such as "a=b" or a
    // line break never becomes a key in the registry file.
    if (p.empty() || p.size() > 255) return false;
    for (char c : p)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '-'))
            return false;
    return true;
}

// The registry names libraries by file name only; anything that could
// leave the deliverables directory is refused.
bool isBareFileName(std::string_view n) {
    // "lib.so" passes; "../lib.so", "sub/lib.so", "." and ".." fail. An embedded NUL is refused
    // because the name ends up as a C string.
    return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
           n.find('\0') == std::string_view::npos;
}

// A null string counts as one line. Class help text is checked with it because it is written as
// the one-line Name value.
bool isOneLine(const char* s) {
    for (; s && *s; ++s)
        if (*s == '\n' || *s == '\r') return false;
    return true;
}

std::string realPathOf(const std::string& path) {
    char buf[PATH_MAX];
    // Symbolic links are resolved, so paths compare in canonical form; empty when the path cannot
    // be resolved.
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The file of the library (or program) that holds an address.
std::string modulePathOf(const void* address) {
    Dl_info info{};
    // Zero when the address lies in no loaded object.
    if (::dladdr(address, &info) == 0) return {};
    std::string name = info.dli_fname ? info.dli_fname : "";
    // The main program may be reported by a bare name; ask the kernel then.
    if (name.find('/') == std::string::npos) {
        char buf[PATH_MAX];
        // readlink does not terminate the text, so the returned length n is used to take it.
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return {};
        name.assign(buf, static_cast<size_t>(n));
    }
    return realPathOf(name);
}

std::string dirOf(const std::string& path) {
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string baseOf(const std::string& path) {
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// dladdr maps this object's address to the file of this platform library, from which
// deliverablesDir is derived.
const char g_anchor = 0;  // an address inside this library

// Loads a library of the deliverables directory by bare name.
Result loadLibrary(std::string_view fileName, void** handle, CallError* error) {
    *handle = nullptr;
    if (!isBareFileName(fileName))
        return fail(error, kInvalidArg, fileName, "library \"" + std::string(fileName) + "\" is not a bare file name");
    const std::string path = deliverablesDir() + "/" + std::string(fileName);
    *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!*handle) {
        const char* why = ::dlerror();
        return fail(error, kModuleNotFound, fileName, why ? why : ("cannot load " + path));
    }
    return kOk;
}

Result callLibraryEntry(std::string_view fileName, const char* entry, CallError* error) {
    if (error) *error = CallError{};
    try {
        void* handle = nullptr;
        if (Result r = loadLibrary(fileName, &handle, error); r != kOk) return r;
        void* sym = ::dlsym(handle, entry);
        if (!sym) return fail(error, kEntryPointMissing, fileName, std::string("no entry point ") + entry);
        // The entry point is called as a function taking nothing and returning int32, and its
        // value is taken as a Result.
        const Result r = static_cast<Result>(reinterpret_cast<int32_t (*)()>(sym)());
        // A failing result is also recorded with its text; the code is returned either way.
        if (failed(r)) fail(error, r, fileName, std::string(entry) + " failed: " + resultText(r));
        return r;
    } catch (...) {
        return fail(error, kException, fileName, currentExceptionText());
    }
}

}  // namespace

// ---- ClassFactory ---------------------------------------------------------

Result ClassFactory::createInstance(std::shared_ptr<Dispatch>* out, CallError* error) {
    if (error) *error = CallError{};
    if (!out) return kNullPointer;
    // *out is null on every failing path.
    out->reset();
    try {
        // A factory without a function is treated like one that made nothing.
        std::unique_ptr<Dispatch> made = create_ ? create_() : nullptr;
        if (!made) return fail(error, kException, cls_->name, "the factory made no object");
        // The count rises before the shared pointer exists. If allocating the control block
        // throws, the deleter still runs, deletes the object and lowers the count again, so it
        // stays balanced.
        live_.fetch_add(1);
        ClassFactory* self = this;
        // Should the control block fail to allocate, the deleter still runs.
        *out = std::shared_ptr<Dispatch>(made.release(), [self](Dispatch* p) {
            delete p;
            self->live_.fetch_sub(1);
        });
        return kOk;
    } catch (...) {
        return fail(error, kException, cls_->name, currentExceptionText());
    }
}

// ---- Server entry points --------------------------------------------------

Result registerServer(const ServerDesc& server) {
    try {
        const TypeLibDesc& lib = server.typeLib;
        // All tables are checked before anything is written, so one unsound class means nothing at
        // all is written.
        if (typeLibProblem(lib)) return kRegistrationFailed;
        for (const ClassFactory& f : server.factories)
            if (classProblem(f.classInfo()) || !isOneLine(f.classInfo().help)) return kRegistrationFailed;

        // The server's own address finds the file of the library holding it; a library loaded from
        // outside the deliverables directory is refused here.
        const std::string path = modulePathOf(&server);
        if (path.empty() || dirOf(path) != deliverablesDir()) return kRegistrationFailed;
        const std::string library = baseOf(path);
        // Major 1, minor 0 gives "1.0".
        const std::string version = std::to_string(lib.major) + "." + std::to_string(lib.minor);

        bool ok = true;
        for (const ClassFactory& f : server.factories) {
            const ClassDesc& c = f.classInfo();
            // Classes that are not creatable are never written to the registry and are never
            // served by getClassObject.
            if (!(c.flags & kCreatable)) continue;
            const std::string progId = progIdOf(lib, c);
            const std::string section = classSection(c.classId);
            // The class first, the ProgID last: a reader never finds a ProgID
            // whose class is not complete.
            ok = ok && plat::profileWrite(section, "ProgID", progId, kClassRegistryFile);
            ok = ok && plat::profileWrite(section, "Library", library, kClassRegistryFile);
            ok = ok && plat::profileWrite(section, "Name", c.help, kClassRegistryFile);
            ok = ok && plat::profileWrite(section, "TypeLib", lib.libId, kClassRegistryFile);
            ok = ok && plat::profileWrite(section, "Version", version, kClassRegistryFile);
            ok = ok && plat::profileWrite(kProgIdSection, progId, c.classId, kClassRegistryFile);
        }
        return ok ? kOk : kRegistrationFailed;
    } catch (...) {
        return kRegistrationFailed;
    }
}

Result unregisterServer(const ServerDesc& server) {
    try {
        bool ok = true;
        for (const ClassFactory& f : server.factories) {
            const ClassDesc& c = f.classInfo();
            if (!(c.flags & kCreatable)) continue;
            const std::string progId = progIdOf(server.typeLib, c);
            // The ProgID first, so no reader finds it without its class.
            if (sameNameNoCase(classIdOfProgId(progId), c.classId))
                ok = ok && plat::profileDelete(kProgIdSection, progId, kClassRegistryFile);
            ok = ok && plat::profileDelete(classSection(c.classId), "", kClassRegistryFile);
        }
        return ok ? kOk : kRegistrationFailed;
    } catch (...) {
        return kRegistrationFailed;
    }
}

Result getClassObject(const ServerDesc& server, const char* classId, ClassFactory** factory) {
    // *factory is cleared before the class id is checked, so it is null on every failure.
    if (!factory) return kNullPointer;
    *factory = nullptr;
    if (!classId) return kNullPointer;
    try {
        // As a side effect, all of the server's creatable factories become known in this process,
        // so later createObject calls for them skip loading. Only an exception here gives kFail.
        registerFactories(server);
    } catch (...) {
        return kFail;
    }
    for (ClassFactory& f : server.factories) {
        if ((f.classInfo().flags & kCreatable) && sameNameNoCase(f.classInfo().classId, classId)) {
            *factory = &f;
            return kOk;
        }
    }
    return kClassNotAvailable;
}

Result canUnloadNow(const ServerDesc& server) {
    // One factory with a live object is enough to give kFalse.
    for (const ClassFactory& f : server.factories)
        if (f.liveObjects() > 0) return kFalse;
    return kOk;
}

// ---- Hosts ------------------------------------------------------------------

void registerFactories(const ServerDesc& server) {
    std::lock_guard lock(g_mutex);
    for (ClassFactory& f : server.factories)
        if (f.classInfo().flags & kCreatable) g_factories[upperCase(f.classInfo().classId)] = &f;
}

std::string progIdOf(const TypeLibDesc& lib, const ClassDesc& cls) {
    // Type library "ZVK_KX_OCX" and class "ZVK_KX" give "ZVK_KX_OCX.ZVK_KX".
    return std::string(lib.name) + "." + cls.name;
}

std::string classIdOfProgId(std::string_view progId) {
    // Text that is not a ProgID gives empty, just as an unregistered ProgID does.
    if (!isProgIdText(progId)) return {};
    return plat::profileString(kProgIdSection, progId, "", kClassRegistryFile);
}

namespace {

// What both ways of creating an object share: the checks of the ProgID and
// the output, exceptions turned into results, and the instance made by the
// factory that `find` names (null: `find` has said why through `error`).
template <class Find>
Result createByProgId(std::string_view progId, std::shared_ptr<Dispatch>* out, CallError* error, Find find) {
    if (error) *error = CallError{};
    if (!out) return kNullPointer;
    out->reset();
    try {
        if (!isProgIdText(progId))
            return fail(error, kInvalidArg, progId, "\"" + std::string(progId) + "\" is not a ProgID");
        ClassFactory* factory = nullptr;
        // find either sets factory and returns kOk, or returns a failure with error already
        // filled.
        if (const Result r = find(factory); r != kOk) return r;
        const Result r = factory->createInstance(out, error);
        // The source becomes the ProgID instead of the class name that createInstance put there.
        if (failed(r) && error) error->source = std::string(progId);
        return r;
    } catch (...) {
        // Reset again in case the exception came after *out was set.
        out->reset();
        return fail(error, kException, progId, currentExceptionText());
    }
}

}  // namespace

Result createObject(std::string_view progId, std::shared_ptr<Dispatch>* out, CallError* error) {
    return createByProgId(progId, out, error, [&](ClassFactory*& factory) -> Result {
        const std::string classId = classIdOfProgId(progId);
        if (classId.empty()) return fail(error, kClassNotRegistered, progId, "ProgID is not registered");

        // A factory already known in this process is used first; the library is loaded only when
        // none is known.
        factory = knownFactory(classId);
        if (!factory) {
            const std::string library =
                plat::profileString(classSection(classId), "Library", "", kClassRegistryFile);
            if (library.empty())
                return fail(error, kClassNotRegistered, progId, "class " + classId + " names no library");
            // The registry's text is checked before a path is built from it, so the registry
            // cannot point outside the deliverables directory.
            if (!isBareFileName(library))
                return fail(error, kClassNotRegistered, progId,
                            "library \"" + library + "\" of class " + classId + " is not a bare file name");
            // Not under g_mutex: loading runs the library's code, which
            // registers its factories.
            void* handle = nullptr;
            if (Result r = loadLibrary(library, &handle, error); r != kOk) {
                if (error) error->source = std::string(progId);
                return r;
            }
            void* sym = ::dlsym(handle, "DllGetClassObject");
            if (!sym) return fail(error, kEntryPointMissing, progId, library + " has no DllGetClassObject");
            const Result r = static_cast<Result>(
                reinterpret_cast<DllGetClassObjectFn>(sym)(classId.c_str(), &factory));
            // A library that answers with a factory for a different class is refused as well.
            if (failed(r) || !factory || !sameNameNoCase(factory->classInfo().classId, classId))
                return fail(error, kClassNotAvailable, progId, library + " does not offer class " + classId);
        }
        return kOk;
    });
}

Result createLocalObject(const ServerDesc& server, std::string_view progId, std::shared_ptr<Dispatch>* out,
                         CallError* error) {
    return createByProgId(progId, out, error, [&](ClassFactory*& factory) -> Result {
        for (ClassFactory& f : server.factories) {
            // The ProgID is built from the server's tables and compared ignoring case; the
            // registry is not read.
            if ((f.classInfo().flags & kCreatable) && sameNameNoCase(progIdOf(server.typeLib, f.classInfo()), progId)) {
                factory = &f;
                return kOk;
            }
        }
        return fail(error, kClassNotAvailable, progId, "no class of this program has that ProgID");
    });
}

Result registerLibrary(std::string_view fileName, CallError* error) {
    return callLibraryEntry(fileName, "DllRegisterServer", error);
}

Result unregisterLibrary(std::string_view fileName, CallError* error) {
    return callLibraryEntry(fileName, "DllUnregisterServer", error);
}

std::string deliverablesDir() {
    // Computed once on the first call from this library's own file; it is empty if that file
    // cannot be found.
    static const std::string dir = dirOf(modulePathOf(&g_anchor));
    return dir;
}

}  // namespace disp
