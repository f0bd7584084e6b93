// One sweep over the exports of the core library as a host sees them: every
// name of the table must be exported by bin/libZVK_KXBd.so, and each shim
// calls its export with null, negative, huge, NaN and unknown arguments,
// expecting the documented answer and no sanitizer report. A new family adds
// its rows to kExports (name and shim).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "ZVK_KXBd.h"
#include "tests/support/test_env.h"

extern "C" int zvk_c_header_check(void);

namespace {

void* library() {
    static void* handle = ::dlopen(ZVK_BINARY_DIR "/bin/libZVK_KXBd.so", RTLD_NOW | RTLD_GLOBAL);
    return handle;
}

template <typename Fn>
Fn* as(void* symbol) {
    return reinterpret_cast<Fn*>(symbol);
}

constexpr int32_t kHostile[] = {INT_MIN, -257, -1, 0, 512, 262144, INT_MAX};

struct ExportRow {
    const char* name;
    std::function<void(void*)> sweep;  // calls the export with hostile arguments
};

const ExportRow kExports[] = {
    // ---- FG_ ------------------------------------------------------------------
    {"FG_INIBS", [](void* f) { EXPECT_EQ(as<int32_t()>(f)(), 0); }},
    {"FG_SETWNDHANDLES",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(FG_SETWNDHANDLES)>(f)(v, v, v, v, v, v, v, v, v);
     }},
    {"FG_GETWNDHANDLES",
     [](void* f) {
         as<decltype(FG_GETWNDHANDLES)>(f)(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr);
     }},
    {"FG_GETBSPIX",
     [](void* f) {
         for (int32_t v : kHostile) {
             if (v < -256 || v > 255) {
                 EXPECT_EQ(as<decltype(FG_GETBSPIX)>(f)(v, v), 0) << v;
             }
         }
     }},
    {"FG_SETBSPIX",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(FG_SETBSPIX)>(f)(v, v, v);
     }},
    {"FG_GETZAPIX",
     [](void* f) {
         for (int32_t v : kHostile) {
             if (v < -256 || v > 255) {
                 EXPECT_EQ(as<decltype(FG_GETZAPIX)>(f)(v, 0), 0) << v;
             }
         }
     }},
    {"FG_SETZAPIX",
     [](void* f) {
         for (int32_t v : kHostile) {
             as<decltype(FG_SETZAPIX)>(f)(v, 0, v);
             as<decltype(FG_SETZAPIX)>(f)(0, v, v);
         }
     }},
    {"FG_GETBSPIXLIN",
     [](void* f) {
         EXPECT_EQ(as<decltype(FG_GETBSPIXLIN)>(f)(-1), 255);
         EXPECT_EQ(as<decltype(FG_GETBSPIXLIN)>(f)(-2), 0);
         EXPECT_EQ(as<decltype(FG_GETBSPIXLIN)>(f)(INT_MIN), 255);
         EXPECT_EQ(as<decltype(FG_GETBSPIXLIN)>(f)(INT_MAX), 255);
     }},
    {"FG_SETBSPIXLIN",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(FG_SETBSPIXLIN)>(f)(v, v);
     }},
    {"FG_PTBSPIX",
     [](void* f) {
         for (int32_t v : kHostile) {
             if (v < 0 || v > 511) {
                 EXPECT_EQ(as<decltype(FG_PTBSPIX)>(f)(v, 0), nullptr) << v;
             }
         }
     }},
    {"FG_GETLINESTART",
     [](void* f) {
         EXPECT_EQ(as<decltype(FG_GETLINESTART)>(f)(INT_MAX, INT_MAX), INT_MAX);
         EXPECT_EQ(as<decltype(FG_GETLINESTART)>(f)(INT_MIN, INT_MIN), INT_MIN);
     }},
    {"FG_GETUETRAPIX",
     [](void* f) {
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(FG_GETUETRAPIX)>(f)(v, v), 0) << v;
     }},
    // ---- KXB_ (store) ---------------------------------------------------------
    {"KXB_GETDEBUGPTR", [](void* f) { EXPECT_NE(as<decltype(KXB_GETDEBUGPTR)>(f)(), nullptr); }},
    {"KXB_SETACTIVECALCFRAMEBUFFER",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(KXB_SETACTIVECALCFRAMEBUFFER)>(f)(v);
     }},
    {"KXB_GETACTIVECALCFRAMEBUFFER",
     [](void* f) {
         const int32_t n = as<decltype(KXB_GETACTIVECALCFRAMEBUFFER)>(f)();
         EXPECT_TRUE(n >= 1 && n <= 4) << n;
     }},
    // ---- ZVK_INITYP_ ----------------------------------------------------------
    {"ZVK_INITYP_GETCON", [](void* f) { EXPECT_EQ(as<decltype(ZVK_INITYP_GETCON)>(f)(nullptr), -1); }},
    {"ZVK_INITYP_PUTCON",
     [](void* f) {
         EXPECT_EQ(as<decltype(ZVK_INITYP_PUTCON)>(f)(nullptr), -1);
         const TConRecord hostile{INT_MIN, INT_MAX, NAN, -INFINITY, -1, 1000, 3.4e38f, -0.0f};
         EXPECT_EQ(as<decltype(ZVK_INITYP_PUTCON)>(f)(&hostile), 0);
     }},
    // ---- IO_ ------------------------------------------------------------------
    {"IO_SETMESSAGEHANDLER", [](void* f) { EXPECT_EQ(as<decltype(IO_SETMESSAGEHANDLER)>(f)(nullptr), 0); }},
    {"IO_RUNMESSAGEHANDLER", [](void* f) { EXPECT_EQ(as<decltype(IO_RUNMESSAGEHANDLER)>(f)(), -1); }},
    {"IO_RUNMESSAGEHANDLERSHORT", [](void* f) { EXPECT_EQ(as<decltype(IO_RUNMESSAGEHANDLERSHORT)>(f)(), -1); }},
    {"IO_OKPROC", [](void* f) { EXPECT_EQ(as<decltype(IO_OKPROC)>(f)(), 0); }},
    {"IO_EXITPROC", [](void* f) { EXPECT_EQ(as<decltype(IO_EXITPROC)>(f)(), 0); }},
    {"IO_ISOK", [](void* f) { as<decltype(IO_ISOK)>(f)(); }},
    {"IO_ISEXIT", [](void* f) { as<decltype(IO_ISEXIT)>(f)(); }},
    // ---- HD_ (DXF overlay) --------------------------------------------------
    {"HD_RASDIA",
     [](void* f) {
         EXPECT_EQ(as<decltype(HD_RASDIA)>(f)(nullptr), -1);
         EXPECT_EQ(as<decltype(HD_RASDIA)>(f)(""), -1);
         EXPECT_EQ(as<decltype(HD_RASDIA)>(f)("/no/such/drawing.dxf"), -1);
     }},
    {"HD_RD", [](void* f) { EXPECT_EQ(as<decltype(HD_RD)>(f)(nullptr), -1); }},
    {"HD_RASDIW",
     [](void* f) {
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(HD_RASDIW)>(f)(nullptr, v), -1);
     }},
    {"HD_DDIAD",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(HD_DDIAD)>(f)(v);
     }},
    {"HD_DD",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(HD_DD)>(f)(v);
     }},
    {"HD_DDIW",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(HD_DDIW)>(f)(v);
     }},
    {"HD_DDID",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(HD_DDID)>(f)(v, v, v);
     }},
    {"HD_SZF", [](void* f) { as<decltype(HD_SZF)>(f)(); }},
    {"HD_H", [](void* f) { as<decltype(HD_H)>(f)(); }},
    {"HD_S", [](void* f) { as<decltype(HD_S)>(f)(); }},
    {"HD_STAMP",
     [](void* f) {
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(HD_STAMP)>(f)(v, v), 0);
     }},
    {"HD_MP",
     [](void* f) {
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(HD_MP)>(f)(v, -v - 1), 0);
     }},
    {"HD_STOMP", [](void* f) { EXPECT_EQ(as<decltype(HD_STOMP)>(f)(INT_MIN, INT_MAX), 0); }},
    {"HD_MDPCA",
     [](void* f) {
         EXPECT_EQ(as<decltype(HD_MDPCA)>(f)(NAN, INFINITY), 0);
         EXPECT_EQ(as<decltype(HD_MDPCA)>(f)(3.4e38f, -3.4e38f), 0);
     }},
    {"HD_MDPCD",
     [](void* f) {
         EXPECT_EQ(as<decltype(HD_MDPCD)>(f)(3.4e38f, -3.4e38f), 0);
         EXPECT_EQ(as<decltype(HD_MDPCD)>(f)(-INFINITY, NAN), 0);
     }},
    {"HD_NPAB", [](void* f) { EXPECT_EQ(as<decltype(HD_NPAB)>(f)(NAN, INFINITY, -3.4e38f), 0); }},
    {"HD_NPABA", [](void* f) { EXPECT_EQ(as<decltype(HD_NPABA)>(f)(3.4e38f, 3.4e38f, NAN), 0); }},
    {"HD_NPABD",
     [](void* f) {
         EXPECT_EQ(as<decltype(HD_NPABD)>(f)(3.4e38f), 0);
         EXPECT_EQ(as<decltype(HD_NPABD)>(f)(3.4e38f), 0);
     }},
    {"HD_NPAC", [](void* f) { EXPECT_EQ(as<decltype(HD_NPAC)>(f)(NAN), 0); }},
    {"HD_NPACA", [](void* f) { EXPECT_EQ(as<decltype(HD_NPACA)>(f)(-INFINITY), 0); }},
    {"HD_NPACD", [](void* f) { EXPECT_EQ(as<decltype(HD_NPACD)>(f)(1e30f), 0); }},
    {"HD_AD",
     [](void* f) {
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(HD_AD)>(f)(v), 0);
     }},
    {"HD_PD",
     [](void* f) {
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(HD_PD)>(f)(v), 0);
     }},
    {"HD_RAAMV", [](void* f) { as<decltype(HD_RAAMV)>(f)(); }},
    // ---- last: the store goes down after every other row has used it ----------
    {"FG_DEINIBS", [](void* f) { EXPECT_EQ(as<int32_t()>(f)(), 0); }},
};

TEST(Exports, EveryExportExistsAndSurvivesHostileArguments) {
    zvktest::clearSettingsAndData();
    ASSERT_NE(library(), nullptr) << ::dlerror();
    for (const auto& row : kExports) {
        SCOPED_TRACE(row.name);
        void* symbol = ::dlsym(library(), row.name);
        ASSERT_NE(symbol, nullptr) << row.name << " is not exported";
        row.sweep(symbol);
    }
}

TEST(Exports, OnlyTheCInterfaceIsVisible) {
    ASSERT_NE(library(), nullptr) << ::dlerror();
    for (const char* internal : {"_ZN4fgio13bufferAddressEi", "_ZN7initype7readConEv", "_ZN2io5getmsEv"})
        EXPECT_EQ(::dlsym(library(), internal), nullptr) << internal;
}

TEST(Exports, PublicHeaderCompilesAsC) { EXPECT_EQ(zvk_c_header_check(), 1541); }

}  // namespace
