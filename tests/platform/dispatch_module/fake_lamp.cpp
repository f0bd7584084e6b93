// A server library for the dispatch tests: one class, "ZVK_FakeModule.Lamp",
// which the tests register and create by ProgID, so that creation has to load
// this library on demand.
#include <cstdint>
#include <memory>

#include "platform/dispatch.h"

// Gives the four entry points C linkage and default visibility, so the registry and the dispatch
// test can find them with dlsym under their plain names, such as DllRegisterServer and
// DllCanUnloadNow.
#define FAKE_LAMP_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr disp::MemberDesc kLampMembers[] = {
    {0xC9, "State", disp::MemberKind::PropertyGetPut, disp::kInt32},
};
constexpr disp::InterfaceDesc kILamp{"ILamp", "Lamp interface", "{5A0F2D31-6B7E-4C1A-9E21-0B1C2D3E4F50}",
                                     disp::kDualInterface, kLampMembers};
constexpr disp::InterfaceDesc kILampEvents{"ILampEvents", "Lamp events", "{5A0F2D31-6B7E-4C1A-9E21-0B1C2D3E4F51}",
                                           disp::kEventInterface, {}};
constexpr disp::ClassDesc kLamp{"Lamp", "Lamp Element", "{5A0F2D31-6B7E-4C1A-9E21-0B1C2D3E4F52}",
                                disp::kCreatable | disp::kControl, &kILamp, &kILampEvents};
constexpr disp::TypeEntry kEntries[] = {kILamp, kILampEvents, kLamp};
constexpr disp::TypeLibDesc kLib{"ZVK_FakeModule", "Fake module", "{5A0F2D31-6B7E-4C1A-9E21-0B1C2D3E4F53}", 1, 0,
                                 0x409, kEntries};
// Runs the table checks during compilation, so a fault in these descriptions stops the build
// before any registration can happen.
static_assert(!disp::typeLibProblem(kLib));

class Lamp : public disp::Object {
public:
    Lamp() : Object(kLamp) {}

protected:
    void invokeMember(const disp::MemberDesc&, disp::Access access, disp::CallArgs& args) override {
        // State is the lamp's only member, so the member description is ignored and the access
        // alone decides: Get copies state_ into the result, and every other access writes argument
        // 0 into state_.
        if (access == disp::Access::Get) args.result<int32_t>() = state_;
        else state_ = args.at<int32_t>(0);
    }

private:
    // The dispatch test creates a lamp by ProgID and expects to read 2 here before anything has
    // been written.
    int32_t state_ = 2;
};

std::unique_ptr<disp::Dispatch> makeLamp() { return std::make_unique<Lamp>(); }

// Pairs the creatable class with its factory. While an object made here is alive, the test sees
// DllCanUnloadNow answer kFalse, and kOk once that object is released.
disp::ClassFactory g_factories[] = {{kLamp, &makeLamp}};
const disp::ServerDesc kServer{kLib, g_factories};

}  // namespace

FAKE_LAMP_API int32_t DllRegisterServer() { return disp::registerServer(kServer); }
FAKE_LAMP_API int32_t DllUnregisterServer() { return disp::unregisterServer(kServer); }
FAKE_LAMP_API int32_t DllGetClassObject(const char* classId, disp::ClassFactory** factory) {
    return disp::getClassObject(kServer, classId, factory);
}
FAKE_LAMP_API int32_t DllCanUnloadNow() { return disp::canUnloadNow(kServer); }
