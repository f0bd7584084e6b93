// Class factories, the per-user class registry and creation by ProgID (part
// of the dispatch stand-in, see dispatch.h).
//
// A library that offers classes ("a server") describes them in one constant
// ServerDesc and exports four entry points, each a single call:
//
//   disp::ClassFactory g_factories[] = {{kGaugeClass, &makeGauge}};
//   const disp::ServerDesc kServer{kTypeLib, g_factories};
//   extern "C" API int32_t DllRegisterServer() { return disp::registerServer(kServer); }
//   extern "C" API int32_t DllUnregisterServer() { return disp::unregisterServer(kServer); }
//   extern "C" API int32_t DllGetClassObject(const char* classId, disp::ClassFactory** factory) {
//       return disp::getClassObject(kServer, classId, factory); }
//   extern "C" API int32_t DllCanUnloadNow() { return disp::canUnloadNow(kServer); }
//
// The class registry is "zvk_classes.ini" in the settings directory (written
// atomically like every settings file):
//
//   [ProgID]
//   ZVK_KX_OCX.ZVK_KX={class id}
//   [CLSID {class id}]
//   ProgID=ZVK_KX_OCX.ZVK_KX
//   Library=libZVK_KX_OCX.so
//   Name=ZVK_KX Element
//   TypeLib={library id}
//   Version=1.0
//
// A class's ProgID is its type library's name, a full stop and the class's
// name. createObject resolves a ProgID through the registry to a class id
// and then to a factory: one the implementing library has registered in this
// process, or else the registered library is loaded (dlopen) and asked with
// its DllGetClassObject. The registry names the library by bare file name
// only; it is loaded from the deliverables directory (where this platform
// library lives), never from a path taken from the registry, and
// registration refuses a library that lives anywhere else. Loaded libraries
// stay loaded for the life of the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/api.h"
#include "platform/dispatch_types.h"
#include "platform/dispatch_variant.h"

namespace disp {

class Dispatch;

// Makes one object of a class. It may throw; createObject turns that into
// kException.
using CreateFn = std::unique_ptr<Dispatch> (*)();

// The factory of one class: makes its objects and counts those alive.
class ZVK_PLATFORM_API ClassFactory {
public:
    constexpr ClassFactory(const ClassDesc& cls, CreateFn create) : cls_(&cls), create_(create) {}
    ClassFactory(const ClassFactory&) = delete;
    ClassFactory& operator=(const ClassFactory&) = delete;

    const ClassDesc& classInfo() const { return *cls_; }

    // A new object; kNullPointer for a null out, kException (text in error)
    // when making it throws or gives nothing. The object is counted until
    // its last reference goes.
    Result createInstance(std::shared_ptr<Dispatch>* out, CallError* error = nullptr);

    int liveObjects() const { return live_.load(); }

private:
    const ClassDesc* cls_;
    CreateFn create_;
    std::atomic<int> live_{0};
};

// What a library offers: its type library and one factory per class it can
// make. Must live in the library itself (registration finds the library's
// file by this object's address).
struct ServerDesc {
    const TypeLibDesc& typeLib;
    std::span<ClassFactory> factories;
};

// The four entry points of a server library.
using DllRegisterServerFn = int32_t (*)();
using DllUnregisterServerFn = int32_t (*)();
using DllGetClassObjectFn = int32_t (*)(const char* classId, ClassFactory** factory);
using DllCanUnloadNowFn = int32_t (*)();

// "zvk_classes.ini": the class registry in the settings directory.
ZVK_PLATFORM_API extern const char* const kClassRegistryFile;

// ---- Bodies of a server's entry points ------------------------------------

// Writes every creatable class of the server into the class registry.
// kRegistrationFailed when the tables are unsound, the library does not live
// in the deliverables directory or the file cannot be written.
ZVK_PLATFORM_API Result registerServer(const ServerDesc& server);

// Removes the server's classes from the class registry (a ProgID only while
// it still names the server's class). kOk also when nothing was registered.
ZVK_PLATFORM_API Result unregisterServer(const ServerDesc& server);

// The factory of a class id (any case) and registers the server's factories
// in this process. kNullPointer for a null out or class id,
// kClassNotAvailable when the server has no such creatable class.
ZVK_PLATFORM_API Result getClassObject(const ServerDesc& server, const char* classId, ClassFactory** factory);

// kOk when none of the server's objects is alive, else kFalse.
ZVK_PLATFORM_API Result canUnloadNow(const ServerDesc& server);

// ---- Hosts ----------------------------------------------------------------

// Makes the server's factories known in this process without writing the
// registry (for a library linked into its host). Creation by ProgID still
// needs the registry entry.
ZVK_PLATFORM_API void registerFactories(const ServerDesc& server);

// The ProgID of a class: "<type library name>.<class name>".
ZVK_PLATFORM_API std::string progIdOf(const TypeLibDesc& lib, const ClassDesc& cls);

// The class id registered for a ProgID (any case); empty when none.
ZVK_PLATFORM_API std::string classIdOfProgId(std::string_view progId);

// Creates an object by ProgID (see above). *out is null on failure:
// kNullPointer, kInvalidArg (not a ProgID), kClassNotRegistered (not in the
// registry, or its library is not named by a bare file name),
// kModuleNotFound, kEntryPointMissing, kClassNotAvailable, kException.
ZVK_PLATFORM_API Result createObject(std::string_view progId, std::shared_ptr<Dispatch>* out,
                                     CallError* error = nullptr);

// Creates an object by ProgID among the classes of a server that lives in
// this process (a library linked into its host), without the registry: for
// a host whose registration failed (a class registry that cannot be
// written). kInvalidArg (not a ProgID), kClassNotAvailable (no creatable
// class of that ProgID in the server), or what making the object gives.
ZVK_PLATFORM_API Result createLocalObject(const ServerDesc& server, std::string_view progId,
                                          std::shared_ptr<Dispatch>* out, CallError* error = nullptr);

// Loads a server library by bare file name from the deliverables directory
// and calls its DllRegisterServer / DllUnregisterServer (what a set-up does).
// kInvalidArg for a name with a path, kModuleNotFound, kEntryPointMissing, or
// the entry point's result.
ZVK_PLATFORM_API Result registerLibrary(std::string_view fileName, CallError* error = nullptr);
ZVK_PLATFORM_API Result unregisterLibrary(std::string_view fileName, CallError* error = nullptr);

// The deliverables directory: where this platform library lives (no
// trailing '/').
ZVK_PLATFORM_API std::string deliverablesDir();

}  // namespace disp
