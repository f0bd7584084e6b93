// One sweep over the exports of the core library as a host sees them: every
// name of the table must be exported by bin/libZVK_KXBd.so, and each shim
// calls its export with null, negative, huge, NaN and unknown arguments,
// expecting the documented answer and no sanitizer report. A new family adds
// its rows to kExports (name and shim).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "tests/support/test_env.h"

// The function is compiled as C in its own file; the extern "C" declaration lets this C++ test
// link to it by its unmangled name.
extern "C" int zvk_c_header_check(void);

namespace {

// The library is opened once, on the first call, and the static keeps the handle for every later
// call in the process. RTLD_NOW makes every undefined symbol resolve at load time, so a missing
// dependency fails here rather than at some later export. A failed open stays nullptr for good;
// the tests check for that and print dlerror.
void* library() {
    static void* handle = ::dlopen(ZVK_BINARY_DIR "/bin/libZVK_KXBd.so", RTLD_NOW | RTLD_GLOBAL);
    return handle;
}

// Casts a symbol found by dlsym to a function type, mostly decltype of the header's own
// declaration. Each shim therefore calls the export through exactly the signature the public
// header promises.
template <typename Fn>
Fn* as(void* symbol) {
    return reinterpret_cast<Fn*>(symbol);
}

// Integer arguments the shims try: both int32 extremes, -257, -1, zero, 512 and 262144. Several
// shims expect fixed answers only outside -256..255, 0..511 or 0..262143, and these values fall on
// both sides of those bounds.
constexpr int32_t kHostile[] = {INT_MIN, -257, -1, 0, 512, 262144, INT_MAX};

// -v without overflow.
constexpr int32_t opposite(int32_t v) { return v == INT_MIN ? INT_MAX : -v; }

// The three angle exports share their arguments: a null list is refused, a
// traced contour of a hostile window and a hostile list given back both end
// in a documented code.
template <typename Fn>
void sweepAngles(Fn* fn) {
    // Storage for the four doubles, four floats and eight integers the angle calls write back.
    double d[4];
    float m[4];
    int32_t e[8];
    // A null edge list must be refused with -1, even though every output pointer is valid.
    EXPECT_EQ(fn(-50, -50, 50, 50, 120, 120, 0, 1, nullptr, &d[0], &d[1], &d[2], &d[3], &m[0], &m[1], &m[2], &m[3],
                 &e[0], &e[1], &e[2], &e[3], &e[4], &e[5], &e[6], &e[7]),
              -1);
    EdgePointList list{};
    // The window runs from (v, v) to (INT_MAX, INT_MAX), so its corner arithmetic can overflow.
    // The only answers allowed are 0, 2 and 406.
    for (int32_t v : kHostile) {
        int32_t r = fn(v, v, INT_MAX, INT_MAX, v, v, v, 1, &list, &d[0], &d[1], &d[2], &d[3], &m[0], &m[1], &m[2],
                       &m[3], &e[0], &e[1], &e[2], &e[3], &e[4], &e[5], &e[6], &e[7]);
        EXPECT_TRUE(r == 0 || r == 2 || r == 406) << r;
        // The same list is then given the hostile value itself as its count, INT_MIN and INT_MAX
        // included, and every output pointer is left null. Only 0 or 406 may come back.
        list.count = v;
        r = fn(0, 0, 0, 0, 0, 0, 0, 0, &list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(r == 0 || r == 406) << r;
    }
}

// Object numbers the object calls must refuse or take without harm.
constexpr int32_t kHostileNumbers[] = {INT_MIN, -51, -1, 0, 1, 50, 51, 1999, 2000, 2001, 2002, INT_MAX};
// Real arguments: NaN, both infinities, values close to the float maximum of about 3.4e38 with
// either sign, and zero.
constexpr float kHostileReals[] = {NAN, INFINITY, -INFINITY, 3.4e38f, -3.4e38f, 0.0f};

// Object numbers are taken as valid from 0 to 50 inclusive, so 51 in kHostileNumbers is the first
// one past the top.
bool isObjectNumber(int32_t r) { return r >= 0 && r <= 50; }

// SCR_DISTANCE's answer for a first object number: a new line, or 403.
bool isObjectOrBad(int32_t n, int32_t r) { return isObjectNumber(n) ? isObjectNumber(r) : r == 403; }

// The five calls that make an object at a display point without a band.
template <typename Fn>
void sweepPlainDefine(Fn* fn) {
    // x and y get v and opposite(v), so the point lies at opposite extremes, for example INT_MIN
    // and INT_MAX. The call must still return an object number and report a finite point. With
    // both outputs null, it must still return an object number.
    for (int32_t v : kHostile) {
        float x = 0, y = 0;
        EXPECT_TRUE(isObjectNumber(fn(v, opposite(v), v, &x, &y)));
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
        EXPECT_TRUE(isObjectNumber(fn(v, v, 0, nullptr, nullptr)));
    }
}

// Calls that take an object number and a colour only.
template <typename Fn>
void sweepNumberAndColour(Fn* fn, std::initializer_list<int32_t> codes) {
    // The same number is passed as object number and as colour. A result passes if it is 0 or one
    // of the listed codes: with {403}, only 0 and 403 are allowed.
    for (int32_t n : kHostileNumbers) {
        const int32_t r = fn(n, n);
        EXPECT_TRUE(r == 0 || std::find(codes.begin(), codes.end(), r) != codes.end()) << n << " " << r;
    }
}

// One row per export: the name dlsym looks up, and the shim that calls it.
struct ExportRow {
    const char* name;
    // Takes the raw symbol and casts it itself, so each row can use its export's own signature.
    std::function<void(void*)> sweep;  // calls the export with hostile arguments
};

// All rows run in this order within one test and share the library's state. IO_CLOSEPROC reads a
// request an earlier row may have left. SCR_GETKOORDZ, SCR_GETFONTPARAM and SCR_GETSCREENPARAM
// read back what the row before each of them set. FG_DEINIBS has to stay last.
const ExportRow kExports[] = {
    // ---- FG_ ------------------------------------------------------------------
    {"FG_INIBS", [](void* f) { EXPECT_EQ(as<int32_t()>(f)(), 0); }},
    {"FG_SETWNDHANDLES",
     [](void* f) {
         // Nine hostile handles per call. Nothing is expected back; the call must just return
         // without a sanitizer report.
         for (int32_t v : kHostile) as<decltype(FG_SETWNDHANDLES)>(f)(v, v, v, v, v, v, v, v, v);
     }},
    {"FG_GETWNDHANDLES",
     [](void* f) {
         // Every one of the nine output pointers is null.
         as<decltype(FG_GETWNDHANDLES)>(f)(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr);
     }},
    {"FG_GETBSPIX",
     [](void* f) {
         for (int32_t v : kHostile) {
             // Only coordinates outside -256..255 have a fixed answer, 0. Inside that range the
             // value depends on the picture, so of kHostile only INT_MIN, -257, 512, 262144 and
             // INT_MAX are checked.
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
                 // The same rule as FG_GETBSPIX, with only the first coordinate hostile and the
                 // second 0.
                 EXPECT_EQ(as<decltype(FG_GETZAPIX)>(f)(v, 0), 0) << v;
             }
         }
     }},
    {"FG_SETZAPIX",
     [](void* f) {
         for (int32_t v : kHostile) {
             // Each coordinate is made hostile on its own while the other stays 0, so both bounds
             // checks are reached separately.
             as<decltype(FG_SETZAPIX)>(f)(v, 0, v);
             as<decltype(FG_SETZAPIX)>(f)(0, v, v);
         }
     }},
    {"FG_GETBSPIXLIN",
     [](void* f) {
         // The shim fixes four answers: 255 for -1, INT_MIN and INT_MAX, and 0 for -2.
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
         // Only indices outside 0..511 have a fixed answer: a null pointer instead of an address
         // into the picture.
         for (int32_t v : kHostile) {
             if (v < 0 || v > 511) {
                 EXPECT_EQ(as<decltype(FG_PTBSPIX)>(f)(v, 0), nullptr) << v;
             }
         }
     }},
    {"FG_GETLINESTART",
     [](void* f) {
         // Both extremes come back unchanged, INT_MAX for INT_MAX and INT_MIN for INT_MIN, so the
         // computation does not wrap around.
         EXPECT_EQ(as<decltype(FG_GETLINESTART)>(f)(INT_MAX, INT_MAX), INT_MAX);
         EXPECT_EQ(as<decltype(FG_GETLINESTART)>(f)(INT_MIN, INT_MIN), INT_MIN);
     }},
    {"FG_GETUETRAPIX",
     [](void* f) {
         // Every hostile pair, the in-range ones included, gives 0.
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
         // The setter row before this one passed all of kHostile, yet the active buffer read back
         // must lie between 1 and 4.
         const int32_t n = as<decltype(KXB_GETACTIVECALCFRAMEBUFFER)>(f)();
         EXPECT_TRUE(n >= 1 && n <= 4) << n;
     }},
    // ---- ZVK_INITYP_ ----------------------------------------------------------
    {"ZVK_INITYP_GETCON", [](void* f) { EXPECT_EQ(as<decltype(ZVK_INITYP_GETCON)>(f)(nullptr), -1); }},
    {"ZVK_INITYP_PUTCON",
     [](void* f) {
         // A null record is refused with -1.
         EXPECT_EQ(as<decltype(ZVK_INITYP_PUTCON)>(f)(nullptr), -1);
         // The record has extreme integers, NaN, an infinity, a negative value, a huge float and
         // -0.0 all at once. Storing it must be refused as a whole.
         const TConRecord hostile{INT_MIN, INT_MAX, NAN, -INFINITY, -1, 1000, 3.4e38f, -0.0f};
         EXPECT_EQ(as<decltype(ZVK_INITYP_PUTCON)>(f)(&hostile), -1) << "unusable sizes and slopes are refused";
     }},
    // ---- IO_ ------------------------------------------------------------------
    {"IO_SETMESSAGEHANDLER", [](void* f) { EXPECT_EQ(as<decltype(IO_SETMESSAGEHANDLER)>(f)(nullptr), 0); }},
    {"IO_RUNMESSAGEHANDLER", [](void* f) { EXPECT_EQ(as<decltype(IO_RUNMESSAGEHANDLER)>(f)(), -1); }},
    {"IO_RUNMESSAGEHANDLERSHORT", [](void* f) { EXPECT_EQ(as<decltype(IO_RUNMESSAGEHANDLERSHORT)>(f)(), -1); }},
    {"IO_OKPROC", [](void* f) { EXPECT_EQ(as<decltype(IO_OKPROC)>(f)(), 0); }},
    {"IO_EXITPROC", [](void* f) { EXPECT_EQ(as<decltype(IO_EXITPROC)>(f)(), 0); }},
    {"IO_CLOSEPROC",
     [](void* f) {
         // IO_ISEXIT is looked up directly, because IO_EXITPROC ran two rows earlier and its
         // request may still be pending.
         auto isExit = as<decltype(IO_ISEXIT)>(::dlsym(library(), "IO_ISEXIT"));
         isExit();  // a request an earlier row left
         EXPECT_EQ(as<decltype(IO_CLOSEPROC)>(f)(), 0);
         // Closing must not itself set the request that IO_ISEXIT reports.
         EXPECT_EQ(isExit(), 0) << "closing is no exit request";
     }},
    {"IO_ISOK", [](void* f) { as<decltype(IO_ISOK)>(f)(); }},
    {"IO_ISEXIT", [](void* f) { as<decltype(IO_ISEXIT)>(f)(); }},
    // ---- GR_ ------------------------------------------------------------------
    {"GR_SETDRAWPAR",
     [](void* f) {
         // The setter returns the value it replaces. The loop ends by setting INT_MAX, so set(1)
         // hands INT_MAX back and leaves 1 in place for the rows that follow.
         auto set = as<decltype(GR_SETDRAWPAR)>(f);
         for (int32_t v : kHostile) set(v);
         EXPECT_EQ(set(1), INT_MAX);
     }},
    {"GR_DRAWTHICKLINE",
     [](void* f) {
         // Four targets, seven integers and five doubles make 140 calls. Each call also passes the
         // reciprocal 1/d: infinity for 0, NaN for NaN, 0 for infinity, and about 1e308 for
         // 1e-308. ~v equals -v-1 without overflow, and v + (v < INT_MAX) adds one except at
         // INT_MAX.
         for (int32_t target : {0, 1, 2, 3})
             for (int32_t v : kHostile)
                 for (double d : std::initializer_list<double>{0.0, NAN, INFINITY, -1e308, 1e-308}) {
                     // Calls the header's function directly, since this test links against it, to
                     // choose the target for the export under test.
                     GR_SETDRAWPAR(target);
                     as<decltype(GR_DRAWTHICKLINE)>(f)(v, ~v, v, v + (v < INT_MAX), v, v, d, 1.0 / d);
                 }
         // Leaves target 1 set, as the GR_SETDRAWPAR row did, for the rows that follow.
         GR_SETDRAWPAR(1);
     }},
    {"GR_DRAWLINE",
     [](void* f) {
         // NaN as a thickness-like real, and ~v as an end coordinate on the other side of zero.
         for (int32_t v : kHostile) as<decltype(GR_DRAWLINE)>(f)(v, v, ~v, 0, v, NAN, 0.0);
     }},
    {"GR_DRAWCIRCLE",
     [](void* f) {
         for (int32_t v : kHostile)
             for (double d : std::initializer_list<double>{0.0, NAN, -INFINITY, 1e300}) as<decltype(GR_DRAWCIRCLE)>(f)(v, ~v, v, v, d, 1e-300);
     }},
    {"GR_DRAWDEBUGCIRCLE",
     [](void* f) {
         // NaN in both reals for every hostile integer.
         for (int32_t v : kHostile) as<decltype(GR_DRAWDEBUGCIRCLE)>(f)(v, v, v, v, NAN, NAN);
     }},
    {"GR_OUTTEXT",
     [](void* f) {
         for (int32_t v : kHostile) {
             // A null text; on the next line, a text that starts with two high bytes.
             as<decltype(GR_OUTTEXT)>(f)(v, v, v, v, v, nullptr, v);
             as<decltype(GR_OUTTEXT)>(f)(v, v, v, v, v, "\xff\xfe text", v);
         }
     }},
    {"GR_DEBUGOUT",
     [](void* f) {
         for (int32_t v : kHostile) {
             // Null, empty and one-character texts all give 0.
             EXPECT_EQ(as<decltype(GR_DEBUGOUT)>(f)(v, v, nullptr), 0);
             EXPECT_EQ(as<decltype(GR_DEBUGOUT)>(f)(v, v, ""), 0);
             EXPECT_EQ(as<decltype(GR_DEBUGOUT)>(f)(v, v, "x"), 0);
         }
     }},
    {"GR_DRAWBMP",
     [](void* f) {
         // Seven hostile arguments at once. Only the absence of a crash is checked.
         for (int32_t v : kHostile) as<decltype(GR_DRAWBMP)>(f)(v, v, v, v, v, v, v);
     }},
    {"GR_DRAWBMPTOWND",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(GR_DRAWBMPTOWND)>(f)(v, v, v);
     }},
    {"GR_COPYPICTURE",
     [](void* f) {
         for (int32_t v : kHostile) {
             // Each argument is made hostile on its own, with the other set to 1.
             as<decltype(GR_COPYPICTURE)>(f)(v, 1);
             as<decltype(GR_COPYPICTURE)>(f)(1, v);
         }
     }},
    {"GR_LOADPALETTE",
     [](void* f) {
         // After clearSettingsAndData no settings file exists, so a null, a real or an empty
         // section name all give 117.
         EXPECT_EQ(as<decltype(GR_LOADPALETTE)>(f)(nullptr), 117);
         EXPECT_EQ(as<decltype(GR_LOADPALETTE)>(f)("[COL2]"), 117);  // no settings file
         EXPECT_EQ(as<decltype(GR_LOADPALETTE)>(f)(""), 117);
     }},
    // ---- KXB_ (display, palettes) --------------------------------------------
    {"KXB_SHOWFRAMEBUFFER",
     [](void* f) {
         // Only the absence of a crash or sanitizer report is checked.
         for (int32_t v : kHostile) as<decltype(KXB_SHOWFRAMEBUFFER)>(f)(v);
     }},
    {"KXB_MOVEFRAMEBUFFER",
     [](void* f) {
         // The third argument is ~v, so the displacement components have opposite signs.
         for (int32_t v : kHostile) as<decltype(KXB_MOVEFRAMEBUFFER)>(f)(v, v, ~v);
     }},
    {"KXB_GETXYDISPLACEMENT", [](void* f) { as<decltype(KXB_GETXYDISPLACEMENT)>(f)(nullptr, nullptr); }},
    {"KXB_DISPLAY", [](void* f) { as<decltype(KXB_DISPLAY)>(f)(); }},
    {"KXB_SHOWLINE",
     [](void* f) {
         auto showLine = as<decltype(KXB_SHOWLINE)>(f);
         int32_t lo = INT_MAX, hi = INT_MIN;
         for (int32_t v : kHostile) {
             // Either out pointer null is refused with -1. With both given, every hostile argument
             // answers 0. lo starts at INT_MAX and hi at INT_MIN, so any value the call writes
             // changes them.
             EXPECT_EQ(showLine(v, v, v, nullptr, &hi, v, v), -1);
             EXPECT_EQ(showLine(v, v, v, &lo, nullptr, v, v), -1);
             EXPECT_EQ(showLine(v, v, v, &lo, &hi, v, v), 0);
         }
     }},
    {"KXB_CVCCOLPALINI",
     [](void* f) {
         // Every hostile value gives 0 without reaching the settings file. Only 2 goes on to read
         // it, and fails with 117.
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(KXB_CVCCOLPALINI)>(f)(v), 0) << v;
         EXPECT_EQ(as<decltype(KXB_CVCCOLPALINI)>(f)(2), 117);  // no settings file
     }},
    {"KXB_CVCLINCOLPAL", [](void* f) { EXPECT_EQ(as<decltype(KXB_CVCLINCOLPAL)>(f)(), 117); }},
    // ---- KXB_ (acquisition, live callback) ------------------------------------
    {"KXB_FGINI", [](void* f) { EXPECT_EQ(as<decltype(KXB_FGINI)>(f)(), 117); }},  // no "[COL2]" palette
    {"KXB_LIVE", [](void* f) { as<decltype(KXB_LIVE)>(f)(); }},
    {"KXB_LIVEON",
     [](void* f) {
         for (int32_t v : kHostile) {
             // Each call returns the setting it replaces. That value must lie in 0..255 even right
             // after INT_MIN or INT_MAX was passed.
             const int32_t previous = as<decltype(KXB_LIVEON)>(f)(v);
             EXPECT_TRUE(previous >= 0 && previous <= 255) << previous;
         }
         // Sets 0 so that later rows do not start from the last hostile value.
         as<decltype(KXB_LIVEON)>(f)(0);
     }},
    {"KXB_ONLYFULLPICT",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(KXB_ONLYFULLPICT)>(f)(v);
     }},
    {"KXB_GETFRAME", [](void* f) { as<decltype(KXB_GETFRAME)>(f)(); }},
    {"KXB_STOREME", [](void* f) { as<decltype(KXB_STOREME)>(f)(); }},
    {"KXB_SUMMPICT",
     [](void* f) {
         // Every hostile count answers 0.
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(KXB_SUMMPICT)>(f)(v), 0) << v;
     }},
    {"KXB_INISUMMLIVE", [](void* f) { as<decltype(KXB_INISUMMLIVE)>(f)(); }},
    {"KXB_GETBLACKPIXELS", [](void* f) { EXPECT_GE(as<decltype(KXB_GETBLACKPIXELS)>(f)(), 0); }},
    {"KXB_INITISOURCE",
     [](void* f) {
         // Seven sources times seven channels: 49 calls.
         for (int32_t v : kHostile)
             for (int32_t channel : kHostile) as<decltype(KXB_INITISOURCE)>(f)(v, channel);
     }},
    {"KXB_ADCLUTINI",
     [](void* f) {
         // A zero-filled 256-entry table.
         int32_t table[256] = {};
         EXPECT_EQ(as<decltype(KXB_ADCLUTINI)>(f)(nullptr, 255), -1);
         // The table is taken only with a second argument of 255 or more. Of kHostile, 512, 262144
         // and INT_MAX give 0; the rest give -1.
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(KXB_ADCLUTINI)>(f)(table, v), v >= 255 ? 0 : -1) << v;
     }},
    {"KXB_ADCLINLUT", [](void* f) { EXPECT_EQ(as<decltype(KXB_ADCLINLUT)>(f)(), 0); }},
    {"KXB_LUTBIN", [](void* f) { as<decltype(KXB_LUTBIN)>(f)(); }},
    {"KXB_JUSTISOURCE",
     [](void* f) {
         int32_t offset = 0, gain = 0;
         // Either pointer null is refused with -1.
         EXPECT_EQ(as<decltype(KXB_JUSTISOURCE)>(f)(nullptr, &gain, 0, 0, 0), -1);
         EXPECT_EQ(as<decltype(KXB_JUSTISOURCE)>(f)(&offset, nullptr, 0, 0, 0), -1);
         // With both pointers and extreme arguments the call answers 0; gain must land in 0..63
         // and offset at 0.
         EXPECT_EQ(as<decltype(KXB_JUSTISOURCE)>(f)(&offset, &gain, INT_MIN, INT_MAX, INT_MIN), 0);
         EXPECT_TRUE(gain >= 0 && gain <= 63) << gain;
         EXPECT_EQ(offset, 0);
     }},
    {"KXB_TEST",
     [](void* f) {
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(KXB_TEST)>(f)(v), 0);
     }},
    // ---- KXB_ (text commands) ----------------------------------------------------
    {"KXB_ASCORDER",
     [](void* f) {
         // The export takes the address of a text pointer. run passes the buffer of a string that
         // lives for the whole call.
         auto run = [&](const std::string& text) {
             const char* p = text.c_str();
             return as<decltype(KXB_ASCORDER)>(f)(&p);
         };
         // Both a null outer pointer and a null inner text are refused.
         EXPECT_EQ(as<decltype(KXB_ASCORDER)>(f)(nullptr), -1);
         const char* none = nullptr;
         EXPECT_EQ(as<decltype(KXB_ASCORDER)>(f)(&none), -1);
         // A value too big for int32, twenty digits or five thousand nines, is refused. Five
         // thousand '=' after SetOp, ten thousand unknown letters and an empty value are all taken
         // with 0. A missing file, an overlong path and the empty /dev/null all fail to load with
         // -1.
         EXPECT_EQ(run("SetPar=99999999999999999999"), -1);
         EXPECT_EQ(run("SetPar=" + std::string(5000, '9')), -1);
         EXPECT_EQ(run("SetOp" + std::string(5000, '=')), 0);
         EXPECT_EQ(run("LoadOperand2=LoadFromFile=/nonexistent/operand.raw"), -1);
         EXPECT_EQ(run("LoadOperand2=LoadFromFile=" + std::string(5000, 'p')), -1);
         EXPECT_EQ(run("LoadOperand2=LoadFromFile=/dev/null"), -1);
         EXPECT_EQ(run(std::string(10000, 'x')), 0);
         EXPECT_EQ(run("SetOp="), 0);
     }},
    // ---- DRW2_ ----------------------------------------------------------------
    {"DRW2_KOORDINTOBMP",
     [](void* f) {
         // Seven reals times seven integers: 49 calls. The second real stays at 10.0.
         for (int32_t v : kHostile)
             for (double p : std::initializer_list<double>{0.0, -1.0, NAN, INFINITY, 1e-300, 1e300, 10.0})
                 as<decltype(DRW2_KOORDINTOBMP)>(f)(p, 10.0, v, v);
     }},
    {"DRW2_KOORDSKAL",
     [](void* f) {
         // Only the second real varies, over zero, a negative, NaN, an infinity and values near
         // the double limits.
         for (double p : std::initializer_list<double>{0.0, -1.0, NAN, -INFINITY, 1e-300, 1e300, 10.0}) as<decltype(DRW2_KOORDSKAL)>(f)(10.0, p);
     }},
    // ---- LED_ ------------------------------------------------------------------
    {"LED_INILED",
     [](void* f) {
         // A second start right after the first must also answer 0.
         EXPECT_EQ(as<decltype(LED_INILED)>(f)(), 0);
         EXPECT_EQ(as<decltype(LED_INILED)>(f)(), 0);
     }},
    {"LED_LOADLED", [](void* f) { EXPECT_EQ(as<decltype(LED_LOADLED)>(f)(), 0); }},
    {"LED_STREUINIT",
     [](void* f) {
         // 114 is accepted next to 0, since the outcome may depend on what the start finds.
         const int32_t r = as<decltype(LED_STREUINIT)>(f)();
         EXPECT_TRUE(r == 0 || r == 114) << r;
     }},
    {"LED_GETLEDPIX",
     [](void* f) {
         // The answers for in-range values depend on the data, so only the absence of a crash is
         // checked.
         for (int32_t v : kHostile) as<decltype(LED_GETLEDPIX)>(f)(v, v);
     }},
    {"LED_SETLEDPIX",
     [](void* f) {
         // opposite(v) gives the other extreme, so the two coordinates lie on both sides of zero.
         for (int32_t v : kHostile) as<decltype(LED_SETLEDPIX)>(f)(v, opposite(v), v);
     }},
    {"LED_GETLEDPIXLIN",
     [](void* f) {
         for (int32_t v : kHostile) {
             // Indices outside 0..262143 give 0; of kHostile that means the negatives, 262144 and
             // INT_MAX.
             if (v < 0 || v >= 262144) {
                 EXPECT_EQ(as<decltype(LED_GETLEDPIXLIN)>(f)(v), 0) << v;
             }
         }
     }},
    {"LED_SETLEDPIXLIN",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(LED_SETLEDPIXLIN)>(f)(v, v);
     }},
    {"LED_STREUKORRKOORD",
     [](void* f) {
         for (int32_t v : kHostile) {
             // Every answer must fit in 0..255, and any coordinate outside -256..255 must give
             // exactly 0.
             const int32_t r = as<decltype(LED_STREUKORRKOORD)>(f)(v, v);
             EXPECT_TRUE(r >= 0 && r <= 255) << r;
             if (v < -256 || v > 255) {
                 EXPECT_EQ(r, 0) << v;
             }
         }
     }},
    {"LED_STREUKORRPIX",
     [](void* f) {
         // Fixed answers: 255 for -1, INT_MIN and 262144, and 0 for -2.
         EXPECT_EQ(as<decltype(LED_STREUKORRPIX)>(f)(-1), 255);
         EXPECT_EQ(as<decltype(LED_STREUKORRPIX)>(f)(-2), 0);
         EXPECT_EQ(as<decltype(LED_STREUKORRPIX)>(f)(INT_MIN), 255);
         EXPECT_EQ(as<decltype(LED_STREUKORRPIX)>(f)(262144), 255);
     }},
    {"LED_STREUKORRWERTPIX",
     [](void* f) {
         // All 49 pairs must answer within 0..255.
         for (int32_t a : kHostile)
             for (int32_t v : kHostile) {
                 const int32_t r = as<decltype(LED_STREUKORRWERTPIX)>(f)(a, v);
                 EXPECT_TRUE(r >= 0 && r <= 255) << a << " " << v << " " << r;
             }
     }},
    // ---- MOV_ (measuring on the picture) ---------------------------------------
    {"MOV_SUCHWERK",
     [](void* f) {
         for (int32_t v : kHostile) {
             // direction starts at 0 and must be within -1..7 after the call. The second call
             // passes null for every output and checks nothing.
             int32_t p[4], caseNo = 0, direction = 0;
             as<decltype(MOV_SUCHWERK)>(f)(&p[0], &p[1], &p[2], &p[3], v, v, opposite(v), -1, v, &caseNo,
                                           &direction, v);
             EXPECT_TRUE(direction >= -1 && direction <= 7) << direction;
             as<decltype(MOV_SUCHWERK)>(f)(nullptr, nullptr, nullptr, nullptr, v, v, v, v, v, nullptr, nullptr, 0);
         }
     }},
    {"MOV_GETKANTENPIXEL",
     [](void* f) {
         EdgePointList list{};
         // A null edge list is refused with -1, even with a sane window.
         EXPECT_EQ(as<decltype(MOV_GETKANTENPIXEL)>(f)(-50, -50, 50, 50, -50, 0, 120, 120, nullptr, 0), -1);
         for (int32_t v : kHostile) {
             const int32_t r = as<decltype(MOV_GETKANTENPIXEL)>(f)(v, v, INT_MAX, INT_MAX, v, v, v, v, &list, 0);
             // Hostile windows that can overflow must end in 0 or 119.
             EXPECT_TRUE(r == 0 || r == 119) << r;
         }
     }},
    {"MOV_SUBPIXKNT",
     [](void* f) {
         for (int32_t v : kHostile) {
             float sx = 1, sy = 1;
             // Both calls answer 0, with and without the two outputs.
             EXPECT_EQ(as<decltype(MOV_SUBPIXKNT)>(f)(v, v, v, v, v, v, &sx, &sy), 0);
             EXPECT_EQ(as<decltype(MOV_SUBPIXKNT)>(f)(v, v, v, v, v, v, nullptr, nullptr), 0);
         }
     }},
    {"MOV_SUBPIX",
     [](void* f) {
         for (int32_t v : kHostile) {
             float sx = 1, sy = 1;
             EXPECT_EQ(as<decltype(MOV_SUBPIX)>(f)(v, v, v, 1, v, &sx, &sy), 0);
             // The fourth argument is 1 in the first call and 0 in this one, so both cases meet
             // hostile coordinates.
             EXPECT_EQ(as<decltype(MOV_SUBPIX)>(f)(v, opposite(v), v, 0, v, nullptr, nullptr), 0);
         }
     }},
    {"MOV_MESSWINKEL", [](void* f) { sweepAngles(as<decltype(MOV_MESSWINKEL)>(f)); }},
    {"MOV_MESSANGLES", [](void* f) { sweepAngles(as<decltype(MOV_MESSANGLES)>(f)); }},
    {"MOV_MESS1WINKEL", [](void* f) { sweepAngles(as<decltype(MOV_MESS1WINKEL)>(f)); }},
    {"MOV_MESSKANTEN",
     [](void* f) {
         for (int32_t v : kHostile) {
             float x = 0, y = 0;
             const int32_t r = as<decltype(MOV_MESSKANTEN)>(f)(v, v, INT_MAX, INT_MAX, v, v, v, v, &x, &y);
             // The same three codes the angle calls allow. The next call leaves both outputs null
             // and checks nothing.
             EXPECT_TRUE(r == 0 || r == 2 || r == 406) << r;
             as<decltype(MOV_MESSKANTEN)>(f)(-50, -50, 50, 50, v, v, v, v, nullptr, nullptr);
         }
     }},
    {"MOV_MESSPUNKTLINIE",
     [](void* f) {
         double d[4];
         int32_t e[8];
         // A null edge list is refused with -1 while every output is valid.
         EXPECT_EQ(as<decltype(MOV_MESSPUNKTLINIE)>(f)(-50, -50, 50, 50, 6, 120, 120, 0, nullptr, &d[0], &d[1], &d[2],
                                                       &d[3], &e[0], &e[1], &e[2], &e[3], &e[4], &e[5], &e[6], &e[7]),
                   -1);
         EdgePointList list{};
         for (int32_t v : kHostile) {
             const int32_t r = as<decltype(MOV_MESSPUNKTLINIE)>(f)(v, v, INT_MAX, INT_MAX, v, v, v, v, &list, nullptr,
                                                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
             // With all outputs null and a hostile window, only 0, 2 or 406 may come back.
             EXPECT_TRUE(r == 0 || r == 2 || r == 406) << r;
         }
     }},
    {"MOV_MESSRADI",
     [](void* f) {
         EdgePointList list{};
         double r = 0;
         int32_t cx = 0, cy = 0;
         // The first real argument is NaN, infinite, zero or negative while the second stays 15.
         // Each case is refused with -1.
         for (float k : {NAN, INFINITY, -INFINITY, 0.0f, -1.0f})
             EXPECT_EQ(as<decltype(MOV_MESSRADI)>(f)(-50, -50, 50, 50, 120, 120, k, 15.0f, 0, 0, &list, &r, &cx, &cy),
                       -1);
         // A null edge list is refused with -1, with both reals at 15.
         EXPECT_EQ(as<decltype(MOV_MESSRADI)>(f)(-50, -50, 50, 50, 120, 120, 15.0f, 15.0f, 0, 0, nullptr, &r, &cx,
                                                 &cy),
                   -1);
         for (int32_t v : kHostile) {
             const int32_t code =
                 as<decltype(MOV_MESSRADI)>(f)(v, v, INT_MAX, INT_MAX, v, v, 15.0f, 15.0f, v, 1, &list, &r, &cx, &cy);
             // Hostile windows may also end in 128 or 130, besides 0, 2 and 406.
             EXPECT_TRUE(code == 0 || code == 2 || code == 406 || code == 128 || code == 130) << code;
         }
     }},
    {"MOV_GETXYDIST",
     [](void* f) {
         for (int32_t v : kHostile) {
             float x = 0, y = 0;
             const int32_t r = as<decltype(MOV_GETXYDIST)>(f)(v, v, INT_MAX, INT_MAX, v, v, v, v, 2, v, &x, &y, v);
             // Only 0 and -1 are allowed.
             EXPECT_TRUE(r == 0 || r == -1) << r;
             // The window spans the whole int32 range, with null outputs.
             as<decltype(MOV_GETXYDIST)>(f)(INT_MIN, INT_MIN, INT_MAX, INT_MAX, v, v, v, v, v, -1, nullptr, nullptr, 0);
         }
     }},
    {"MOV_GETKALIBDIST",
     [](void* f) {
         for (int32_t v : kHostile) {
             float a = 0, b = 0;
             const int32_t r = as<decltype(MOV_GETKALIBDIST)>(f)(v, v, INT_MAX, INT_MAX, v, v, v, &a, &b, 0);
             // Accepts 95 as well as 0, 2 and 406.
             EXPECT_TRUE(r == 0 || r == 2 || r == 95 || r == 406) << r;
             as<decltype(MOV_GETKALIBDIST)>(f)(-50, -50, 50, 50, v, v, 0, nullptr, nullptr, 0);
         }
     }},
    {"MOV_MESSTOOLRADIDIST",
     [](void* f) {
         EdgePointList list{};
         double r = 0, tx = 0, ty = 0;
         int32_t cx = 0, cy = 0;
         // A bad second real gives 95 rather than -1, unlike MOV_MESSRADI's first real.
         for (float k : {NAN, INFINITY, 0.0f, -1.0f})
             EXPECT_EQ(as<decltype(MOV_MESSTOOLRADIDIST)>(f)(-50, -50, 50, 50, 120, 120, 15.0f, k, 0, &list, &r, &tx,
                                                             &ty, &cx, &cy),
                       95);
         // A null edge list is refused with -1.
         EXPECT_EQ(as<decltype(MOV_MESSTOOLRADIDIST)>(f)(-50, -50, 50, 50, 120, 120, 15.0f, 15.0f, 0, nullptr, &r, &tx,
                                                         &ty, &cx, &cy),
                   -1);
         // Every output is null, so only the absence of a crash is checked.
         for (int32_t v : kHostile)
             as<decltype(MOV_MESSTOOLRADIDIST)>(f)(v, v, INT_MAX, INT_MAX, v, v, 15.0f, 15.0f, 0, &list, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
     }},
    {"MOV_GRAUWERTEPROMY",
     [](void* f) {
         for (int32_t v : kHostile) {
             int32_t sx = 0, sy = 0;
             const int32_t r = as<decltype(MOV_GRAUWERTEPROMY)>(f)(v, v, INT_MAX, INT_MAX, v, v, 0, &sx, &sy);
             // The same three codes the measuring calls allow.
             EXPECT_TRUE(r == 0 || r == 2 || r == 406) << r;
         }
     }},
    {"MOV_GRAUWERTEPROMYINX",
     [](void* f) {
         for (int32_t v : kHostile) {
             int32_t step = -1;
             // The window spans INT_MIN..INT_MAX in x. The call must answer 0, and step, set to -1
             // beforehand, must end in 0..255.
             EXPECT_EQ(as<decltype(MOV_GRAUWERTEPROMYINX)>(f)(INT_MIN, v, INT_MAX, v, v, v, 0, &step), 0);
             EXPECT_TRUE(step >= 0 && step <= 255) << step;
             EXPECT_EQ(as<decltype(MOV_GRAUWERTEPROMYINX)>(f)(v, v, v, v, v, v, 0, nullptr), 0);
         }
     }},
    {"MOV_GRAUWERTEPROMYINY",
     [](void* f) {
         for (int32_t v : kHostile) {
             int32_t step = -1;
             // The same check, with the window spanning the whole range in y.
             EXPECT_EQ(as<decltype(MOV_GRAUWERTEPROMYINY)>(f)(v, INT_MIN, v, INT_MAX, v, v, 0, &step), 0);
             EXPECT_TRUE(step >= 0 && step <= 255) << step;
         }
     }},
    // ---- SCR_, HAT_, UTI_ (screen objects, window tasks, error texts) ---------
    {"SCR_INITIALIZE", [](void* f) { EXPECT_EQ(as<decltype(SCR_INITIALIZE)>(f)(), 0); }},
    {"SCR_DEINITIALIZE", [](void* f) { EXPECT_EQ(as<decltype(SCR_DEINITIALIZE)>(f)(), 0); }},
    {"SCR_CLEAR", [](void* f) { EXPECT_EQ(as<decltype(SCR_CLEAR)>(f)(), 0); }},
    {"SCR_HIDERESULTS", [](void* f) { as<decltype(SCR_HIDERESULTS)>(f)(); }},
    {"SCR_SHOWRESULTS", [](void* f) { as<decltype(SCR_SHOWRESULTS)>(f)(); }},
    {"SCR_DRAWCROSSATXY",
     [](void* f) {
         for (int32_t v : kHostile) {
             float x = 0, y = 0;
             const int32_t r = as<decltype(SCR_DRAWCROSSATXY)>(f)(v, v, opposite(v), v, &x, &y);
             // Only 0 or 402 is allowed. The next call uses fixed in-range arguments with null
             // outputs.
             EXPECT_TRUE(r == 0 || r == 402) << r;
             as<decltype(SCR_DRAWCROSSATXY)>(f)(1, 100, 100, v, nullptr, nullptr);
         }
     }},
    {"SCR_DEFINEFIXEDCROSSATXY",
     [](void* f) {
         for (int32_t v : kHostile) {
             float x = 0, y = 0;
             const int32_t r = as<decltype(SCR_DEFINEFIXEDCROSSATXY)>(f)(v, v, opposite(v), v, &x, &y);
             // A fixed cross gives an object number or 402.
             EXPECT_TRUE(r == 402 || isObjectNumber(r)) << r;
             // v & 1 reduces each hostile value to 0 or 1: INT_MIN & 1 is 0 and -1 & 1 is 1.
             as<decltype(SCR_DEFINEFIXEDCROSSATXY)>(f)(v & 1, 100, 100, v, nullptr, nullptr);
         }
     }},
    {"SCR_DEFINEWINDOWATXY",
     [](void* f) {
         for (int32_t v : kHostile) {
             int32_t nr = -1;
             const int32_t r = as<decltype(SCR_DEFINEWINDOWATXY)>(f)(v, opposite(v), v, v, v, &nr);
             EXPECT_TRUE(r == 0 || r == 402) << r;
             // nr starts at -1, and even when the call answers 402 it must hold a number from 1 to
             // 50.
             EXPECT_TRUE(nr >= 1 && nr <= 50) << nr;
             as<decltype(SCR_DEFINEWINDOWATXY)>(f)(v, v, v, v, 0, nullptr);
         }
     }},
    {"SCR_DEFINEWINDOWSTARTATXY",
     [](void* f) {
         for (int32_t v : kHostile) {
             int32_t nr = -1;
             float x = 0, y = 0;
             const int32_t r = as<decltype(SCR_DEFINEWINDOWSTARTATXY)>(f)(v, opposite(v), &nr, &x, &y);
             // Only 0 or 402 is allowed. The next call leaves every output null.
             EXPECT_TRUE(r == 0 || r == 402) << r;
             as<decltype(SCR_DEFINEWINDOWSTARTATXY)>(f)(v, v, nullptr, nullptr, nullptr);
         }
     }},
    {"SCR_DEFINEDIFFPOINTSX", [](void* f) { sweepPlainDefine(as<decltype(SCR_DEFINEDIFFPOINTSX)>(f)); }},
    {"SCR_DEFINEDIFFPOINTSY", [](void* f) { sweepPlainDefine(as<decltype(SCR_DEFINEDIFFPOINTSY)>(f)); }},
    {"SCR_DEFINEDIFFPOINTSDIAG", [](void* f) { sweepPlainDefine(as<decltype(SCR_DEFINEDIFFPOINTSDIAG)>(f)); }},
    {"SCR_DEFINERADIUSMETER", [](void* f) { sweepPlainDefine(as<decltype(SCR_DEFINERADIUSMETER)>(f)); }},
    {"SCR_DEFINEGONIOMETER", [](void* f) { sweepPlainDefine(as<decltype(SCR_DEFINEGONIOMETER)>(f)); }},
    {"SCR_DISTANCE",
     [](void* f) {
         for (int32_t n : kHostileNumbers) {
             float d = -1;
             const int32_t r = as<decltype(SCR_DISTANCE)>(f)(n, 1, n, &d);
             // Numbers 0..50 must yield an object number; any other must give 403. d starts at -1
             // and must be finite and at least 0 afterwards.
             EXPECT_TRUE(isObjectOrBad(n, r)) << n << " " << r;
             EXPECT_TRUE(std::isfinite(d) && d >= 0.0f);
             as<decltype(SCR_DISTANCE)>(f)(1, n, 2, nullptr);
         }
     }},
    {"SCR_SETWINDOWTASK",
     [](void* f) {
         int32_t nr = 0;
         // Defines a window with sane arguments first, so that nr names a real object for the
         // real-value loop below.
         SCR_DEFINEWINDOWATXY(200, 200, 300, 300, 0, &nr);
         for (int32_t n : kHostileNumbers) {
             // Twelve numbers times ten tasks: 120 calls. Each of the seven outputs starts at 1
             // and must stay finite.
             for (int32_t task : {INT_MIN, -1, 0, 2, 8, 15, 16, 17, 130, INT_MAX}) {
                 float o[7] = {1, 1, 1, 1, 1, 1, 1};
                 as<decltype(SCR_SETWINDOWTASK)>(f)(n, task, n, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6]);
                 for (float v : o) EXPECT_TRUE(std::isfinite(v));
             }
         }
         for (float k : kHostileReals) {
             float kx = k, ky = k;
             // Task 8 is given hostile reals in two of its inputs and must not answer 95. It is
             // then followed by task 9 with 7.
             const int32_t r = as<decltype(SCR_SETWINDOWTASK)>(f)(nr, 8, -1, nullptr, nullptr, nullptr, &kx, &ky,
                                                                  nullptr, nullptr);
             EXPECT_NE(r, 95);
             as<decltype(SCR_SETWINDOWTASK)>(f)(nr, 9, 7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
         }
         // 51 is one past the highest object number, so it gives 403.
         EXPECT_EQ(as<decltype(SCR_SETWINDOWTASK)>(f)(51, 2, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr),
                   403);
     }},
    {"SCR_SELECT",
     [](void* f) {
         for (int32_t v : kHostile) {
             int32_t cls = 0;
             const int32_t r = as<decltype(SCR_SELECT)>(f)(v, opposite(v), &cls, v);
             // Allowed answers: 402, 408, an object number, or 2000 or 2001.
             EXPECT_TRUE(r == 402 || r == 408 || isObjectNumber(r) || r == 2000 || r == 2001) << r;
             as<decltype(SCR_SELECT)>(f)(100, 100, nullptr, v);
         }
     }},
    {"SCR_SELECTOBJECT",
     [](void* f) {
         for (int32_t n : kHostileNumbers) {
             int32_t cls = 0;
             const int32_t r = as<decltype(SCR_SELECTOBJECT)>(f)(n, &cls, n);
             // An object is selected by its own number, which comes back as the answer; otherwise
             // the code is 403 or 408.
             EXPECT_TRUE(r == 403 || r == 408 || r == n) << n << " " << r;
             as<decltype(SCR_SELECTOBJECT)>(f)(n, nullptr, 0);
         }
     }},
    {"SCR_DESELECT",
     [](void* f) {
         for (int32_t v : kHostile) {
             const int32_t r = as<decltype(SCR_DESELECT)>(f)(v, opposite(v));
             EXPECT_TRUE(r == 402 || r == 408 || isObjectNumber(r) || r == 2000 || r == 2001) << r;
         }
     }},
    {"SCR_DESELECTOBJECT",
     [](void* f) {
         for (int32_t n : kHostileNumbers) {
             const int32_t r = as<decltype(SCR_DESELECTOBJECT)>(f)(n);
             EXPECT_TRUE(r == 403 || r == 408 || r == n) << n << " " << r;
         }
     }},
    {"SCR_SELECTWINDOW",
     [](void* f) {
         for (int32_t v : kHostile) {
             int32_t nr = 0;
             const int32_t r = as<decltype(SCR_SELECTWINDOW)>(f)(v, opposite(v), &nr, v);
             // Only 0, 132 or 403.
             EXPECT_TRUE(r == 0 || r == 132 || r == 403) << r;
             as<decltype(SCR_SELECTWINDOW)>(f)(200, 200, nullptr, v);
         }
     }},
    {"SCR_STARTMOVEOBJECT",
     [](void* f) { sweepNumberAndColour(as<decltype(SCR_STARTMOVEOBJECT)>(f), {403}); }},
    {"SCR_MOVEOBJECT",
     [](void* f) {
         for (int32_t n : kHostileNumbers)
             for (int32_t v : kHostile) {
                 int32_t c[4];
                 // Twelve numbers times seven values: 84 calls. Only 0 or 403 may come back.
                 const int32_t r = as<decltype(SCR_MOVEOBJECT)>(f)(n, v, opposite(v), v, &c[0], &c[1], &c[2], &c[3]);
                 EXPECT_TRUE(r == 0 || r == 403) << r;
                 as<decltype(SCR_MOVEOBJECT)>(f)(n, v, v, 0, nullptr, nullptr, nullptr, nullptr);
             }
     }},
    {"SCR_STOPMOVEOBJECT",
     [](void* f) {
         for (int32_t n : kHostileNumbers) {
             int32_t c[4];
             const int32_t r = as<decltype(SCR_STOPMOVEOBJECT)>(f)(n, n, &c[0], &c[1], &c[2], &c[3]);
             // The same rule for stopping. The second call passes colour 0 and null outputs.
             EXPECT_TRUE(r == 0 || r == 403) << r;
             as<decltype(SCR_STOPMOVEOBJECT)>(f)(n, 0, nullptr, nullptr, nullptr, nullptr);
         }
     }},
    {"SCR_STARTSIZEOBJECT",
     [](void* f) { sweepNumberAndColour(as<decltype(SCR_STARTSIZEOBJECT)>(f), {403}); }},
    {"SCR_SIZEOBJECT",
     [](void* f) {
         for (int32_t n : kHostileNumbers)
             for (int32_t v : kHostile) {
                 int32_t c[4];
                 float radius = 0, angle = 0;
                 const int32_t r = as<decltype(SCR_SIZEOBJECT)>(f)(n, v, opposite(v), v, &c[0], &c[1], &c[2], &c[3],
                                                                   &radius, &angle);
                 EXPECT_TRUE(r == 0 || r == 403) << r;
                 // radius and angle must stay finite whatever the number and position.
                 EXPECT_TRUE(std::isfinite(radius) && std::isfinite(angle));
                 as<decltype(SCR_SIZEOBJECT)>(f)(n, v, v, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
             }
     }},
    {"SCR_STOPSIZEOBJECT",
     [](void* f) {
         for (int32_t n : kHostileNumbers) {
             int32_t c[4];
             float a = 1, b = 1;
             const int32_t r = as<decltype(SCR_STOPSIZEOBJECT)>(f)(n, n, &c[0], &c[1], &c[2], &c[3], &a, &b);
             EXPECT_TRUE(r == 0 || r == 403) << r;
             // a starts at 1 and must come back 0, even when the call answers 403. b is not
             // checked.
             EXPECT_EQ(a, 0.0f);
             as<decltype(SCR_STOPSIZEOBJECT)>(f)(n, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         }
     }},
    {"SCR_WHEREIS",
     [](void* f) {
         for (int32_t n : kHostileNumbers) {
             float x = 0, y = 0;
             const int32_t r = as<decltype(SCR_WHEREIS)>(f)(n, &x, &y);
             // Exact rule: 0 for 0..50, 403 for every other number, 2000 and 2001 included.
             EXPECT_EQ(r, isObjectNumber(n) ? 0 : 403) << n;
             as<decltype(SCR_WHEREIS)>(f)(n, nullptr, nullptr);
         }
     }},
    {"SCR_OBJECTCOUNT",
     [](void* f) {
         for (int32_t v : kHostile) {
             int32_t count = 0;
             const int32_t r = as<decltype(SCR_OBJECTCOUNT)>(f)(v, &count);
             // Classes 0..3 give 0; any other value gives 409.
             EXPECT_EQ(r, v >= 0 && v <= 3 ? 0 : 409) << v;
             as<decltype(SCR_OBJECTCOUNT)>(f)(v, nullptr);
         }
     }},
    {"SCR_SETOBJECTPARAMS",
     [](void* f) {
         for (int32_t n : kHostileNumbers)
             for (float k : kHostileReals) {
                 const int32_t r = as<decltype(SCR_SETOBJECTPARAMS)>(f)(n, n, k, k, n, n);
                 // NaN and infinities in both reals: 0, 403 or -1.
                 EXPECT_TRUE(r == 0 || r == 403 || r == -1) << r;
             }
     }},
    {"SCR_SETOBJECTPARAMSREALWORLD",
     [](void* f) {
         for (int32_t n : kHostileNumbers)
             for (float k : kHostileReals) {
                 const int32_t r = as<decltype(SCR_SETOBJECTPARAMSREALWORLD)>(f)(n, n, k, k, k, -k, k, k);
                 EXPECT_TRUE(r == 0 || r == 403 || r == -1) << r;
                 // Only the seventh argument is hostile here.
                 as<decltype(SCR_SETOBJECTPARAMSREALWORLD)>(f)(n, 0, 1, 1, 0, 0, k, 1);
             }
     }},
    {"SCR_GETOBJECTPARAMS",
     [](void* f) {
         for (int32_t n : kHostileNumbers) {
             int32_t c = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
             float a = 0, r = 0;
             EXPECT_EQ(as<decltype(SCR_GETOBJECTPARAMS)>(f)(n, &c, &a, &r, &x1, &y1, &x2, &y2),
                       isObjectNumber(n) ? 0 : 403);
             as<decltype(SCR_GETOBJECTPARAMS)>(f)(n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         }
     }},
    {"SCR_GETOBJECTPARAMSREALWORLD",
     [](void* f) {
         for (int32_t n : kHostileNumbers) {
             int32_t c = 0;
             float v[6] = {};
             EXPECT_EQ(as<decltype(SCR_GETOBJECTPARAMSREALWORLD)>(f)(n, &c, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]),
                       isObjectNumber(n) ? 0 : 403);
             // The six values start at 0 and must stay finite for every number, refused ones
             // included.
             for (float x : v) EXPECT_TRUE(std::isfinite(x)) << n;
             as<decltype(SCR_GETOBJECTPARAMSREALWORLD)>(f)(n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                           nullptr);
         }
     }},
    {"SCR_GETKNTPIX",
     [](void* f) {
         // 24016 bytes is 4 + 12 × 2001, the size the SCR_RECALL row also uses.
         std::vector<unsigned char> block(24016, 0xA5);
         for (int32_t v : kHostile) {
             const int32_t r = as<decltype(SCR_GETKNTPIX)>(f)(v, opposite(v), opposite(v), v, block.data(),
                                                              static_cast<int32_t>(block.size()));
             EXPECT_TRUE(r == 0 || r == 2 || r == 128 || r == -1) << r;
             // A null block is refused with -1 whatever length is given.
             EXPECT_EQ(as<decltype(SCR_GETKNTPIX)>(f)(-240, 240, 240, -240, nullptr, v), -1);
             // std::min(v, 0) makes the length zero or negative; the answer must be 2, 128 or -1.
             const int32_t small = as<decltype(SCR_GETKNTPIX)>(f)(-240, 240, 240, -240, block.data(), std::min(v, 0));
             EXPECT_TRUE(small == 2 || small == 128 || small == -1) << small;
         }
     }},
    {"SCR_RECALL",
     [](void* f) {
         // A null block is refused with -1.
         EXPECT_EQ(as<decltype(SCR_RECALL)>(f)(nullptr, 24016, 0), -1);
         std::vector<unsigned char> block(24016, 0);
         for (int32_t count : kHostile) {
             // The count sits in the first four bytes. Counts from 0 to 2001 are taken with 0; all
             // others give -1.
             std::memcpy(block.data(), &count, sizeof count);
             const int32_t r = as<decltype(SCR_RECALL)>(f)(block.data(), static_cast<int32_t>(block.size()), 0);
             EXPECT_EQ(r, count >= 0 && count <= 2001 ? 0 : -1) << count;
             // Only lengths below 24016 are tried: INT_MIN, -257, -1, 0 and 512. Each must give 0
             // or -1.
             for (int32_t len : kHostile)
                 if (len < 4 + 12 * 2001) {
                     const int32_t shorter = as<decltype(SCR_RECALL)>(f)(block.data(), len, 0);
                     EXPECT_TRUE(shorter == 0 || shorter == -1) << count << " " << len;
                 }
         }
     }},
    {"SCR_SETLISTPOINT",
     [](void* f) {
         for (int32_t v : kHostile)
             for (float x : kHostileReals)
                 EXPECT_EQ(as<decltype(SCR_SETLISTPOINT)>(f)(v, x, x), v >= 0 && v <= 1000 ? 0 : -1) << v;
     }},
    {"SCR_CALCRADIUS",
     [](void* f) {
         for (int32_t v : kHostile) {
             float r = 1, x = 1, y = 1, limit = 0.5f;
             const int32_t code = as<decltype(SCR_CALCRADIUS)>(f)(v, 0, &r, &x, &y, &limit);
             // The radius calculation may also answer 128, 130 or 407. The second call passes null
             // outputs.
             EXPECT_TRUE(code == 0 || code == 128 || code == 130 || code == 407) << v << " " << code;
             as<decltype(SCR_CALCRADIUS)>(f)(v, 0, nullptr, nullptr, nullptr, nullptr);
         }
     }},
    {"SCR_GETRADIUSDATA",
     [](void* f) {
         intptr_t a = 0, b = 0, c = 0;
         int32_t n = -1;
         // The three addresses written back must all be non-zero.
         EXPECT_EQ(as<decltype(SCR_GETRADIUSDATA)>(f)(&a, &b, &c, &n), 0);
         EXPECT_TRUE(a != 0 && b != 0 && c != 0);
         // With every output null it still answers 0.
         EXPECT_EQ(as<decltype(SCR_GETRADIUSDATA)>(f)(nullptr, nullptr, nullptr, nullptr), 0);
     }},
    {"SCR_COPYPICTTOFILE",
     [](void* f) {
         EXPECT_EQ(as<decltype(SCR_COPYPICTTOFILE)>(f)(nullptr), -1);
         EXPECT_EQ(as<decltype(SCR_COPYPICTTOFILE)>(f)(""), -1);
         // A path of 100000 characters is refused like a null or empty one.
         EXPECT_EQ(as<decltype(SCR_COPYPICTTOFILE)>(f)(std::string(100000, 'x').c_str()), -1);
     }},
    {"SCR_COPYPICTTOCLIPBOARD", [](void* f) { as<decltype(SCR_COPYPICTTOCLIPBOARD)>(f)(); }},
    {"SCR_PRINT",
     [](void* f) {
         for (float v : kHostileReals) {
             // Every real argument is hostile; only 0 or -1 may come back.
             const int32_t r = as<decltype(SCR_PRINT)>(f)(v, v, v, v, 1);
             EXPECT_TRUE(r == 0 || r == -1) << r;
         }
     }},
    {"SCR_DELETE",
     [](void* f) {
         for (int32_t n : kHostileNumbers) {
             const int32_t r = as<decltype(SCR_DELETE)>(f)(n);
             // 0..50, 2000 and 2001 can be deleted; every other number gives 403.
             EXPECT_EQ(r, isObjectNumber(n) || n == 2000 || n == 2001 ? 0 : 403) << n;
         }
     }},
    {"SCR_SELECTSOURCE",
     [](void* f) {
         // Still and freeze only: live and summed need a started camera.
         for (int32_t v : kHostile) {
             const int32_t r = as<decltype(SCR_SELECTSOURCE)>(f)(v);
             // Of kHostile only 0 is accepted; the rest give 401.
             EXPECT_EQ(r, v == 0 ? 0 : 401) << v;
         }
         EXPECT_EQ(as<decltype(SCR_SELECTSOURCE)>(f)(4), 0);
     }},
    {"SCR_INITSOURCE", [](void* f) { EXPECT_EQ(as<decltype(SCR_INITSOURCE)>(f)(), 0); }},
    {"SCR_ZOOMWINDOW",
     [](void* f) {
         for (int32_t v : kHostile) {
             const int32_t r = as<decltype(SCR_ZOOMWINDOW)>(f)(v);
             // Factors below 1 give 400; 1 and above give 0.
             EXPECT_EQ(r, v < 1 ? 400 : 0) << v;
         }
         EXPECT_EQ(as<decltype(SCR_ZOOMWINDOW)>(f)(1), 0);
     }},
    {"SCR_DEFINEZOOMCENTER",
     [](void* f) {
         for (int32_t v : kHostile) {
             float x = 1, y = 1;
             const int32_t r = as<decltype(SCR_DEFINEZOOMCENTER)>(f)(v, opposite(v), &x, &y);
             // Both coordinates must lie in -512..512. Of kHostile, -257, -1, 0 and 512 pass,
             // since opposite(512) is -512.
             EXPECT_EQ(r, v >= -512 && v <= 512 && opposite(v) >= -512 && opposite(v) <= 512 ? 0 : 402) << v;
             as<decltype(SCR_DEFINEZOOMCENTER)>(f)(v, v, nullptr, nullptr);
         }
     }},
    {"SCR_SETKOORDZ",
     [](void* f) {
         // Only NaN is refused with -1; infinities and huge values answer 0.
         for (float v : kHostileReals) EXPECT_EQ(as<decltype(SCR_SETKOORDZ)>(f)(v, v), std::isnan(v) ? -1 : 0);
         // Sets 256, 256, which the next row reads back.
         EXPECT_EQ(as<decltype(SCR_SETKOORDZ)>(f)(256.0f, 256.0f), 0);
     }},
    {"SCR_GETKOORDZ",
     [](void* f) {
         float x = 0, y = 0;
         EXPECT_EQ(as<decltype(SCR_GETKOORDZ)>(f)(&x, &y), 0);
         // The 256 set by the SCR_SETKOORDZ row.
         EXPECT_EQ(x, 256.0f);
         EXPECT_EQ(as<decltype(SCR_GETKOORDZ)>(f)(nullptr, nullptr), 0);
     }},
    {"SCR_GETKOORDMSSK",
     [](void* f) {
         float x = -1, y = -1;
         EXPECT_EQ(as<decltype(SCR_GETKOORDMSSK)>(f)(&x, &y), 0);
         // x starts at -1 and must come back at least 0.
         EXPECT_GE(x, 0.0f);
         EXPECT_EQ(as<decltype(SCR_GETKOORDMSSK)>(f)(nullptr, nullptr), 0);
     }},
    {"SCR_SETFONTPARAM",
     [](void* f) {
         EXPECT_EQ(as<decltype(SCR_SETFONTPARAM)>(f)(nullptr, 20, 1), -1);
         const std::string longName(5000, 'A');
         // A 5000-character name is taken with 0 for any size and mode.
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(SCR_SETFONTPARAM)>(f)(longName.c_str(), v, v), 0);
         // Sets "Arial", which the next row reads back into a 32-byte buffer.
         EXPECT_EQ(as<decltype(SCR_SETFONTPARAM)>(f)("Arial", 20, 1), 0);
     }},
    {"SCR_GETFONTPARAM",
     [](void* f) {
         char name[32];
         int32_t h = 0, m = 0;
         EXPECT_EQ(as<decltype(SCR_GETFONTPARAM)>(f)(name, &h, &m), 0);
         // The name the SCR_SETFONTPARAM row set last.
         EXPECT_STREQ(name, "Arial");
         EXPECT_EQ(as<decltype(SCR_GETFONTPARAM)>(f)(nullptr, nullptr, nullptr), 0);
     }},
    {"SCR_SETSCREENPARAM",
     [](void* f) {
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(SCR_SETSCREENPARAM)>(f)(v, v, v, v), 0);
         // Sets 10 first, which the next row reads back.
         EXPECT_EQ(as<decltype(SCR_SETSCREENPARAM)>(f)(10, 3, 15, 5), 0);
     }},
    {"SCR_GETSCREENPARAM",
     [](void* f) {
         int32_t g = 0, a = 0, b = 0, c = 0;
         EXPECT_EQ(as<decltype(SCR_GETSCREENPARAM)>(f)(&g, &a, &b, &c), 0);
         // The 10 set by the SCR_SETSCREENPARAM row.
         EXPECT_EQ(g, 10);
         EXPECT_EQ(as<decltype(SCR_GETSCREENPARAM)>(f)(nullptr, nullptr, nullptr, nullptr), 0);
     }},
    {"SCR_REPAINT", [](void* f) { EXPECT_EQ(as<decltype(SCR_REPAINT)>(f)(), 0); }},
    {"SCR_WHOAREYOU",
     [](void* f) {
         std::string text(1001, 'x');
         // The string is 1001 characters long with its terminator behind them. Afterwards strlen
         // must be below 1001, so the call has ended its text inside the buffer.
         as<decltype(SCR_WHOAREYOU)>(f)(text.data());
         EXPECT_LT(std::strlen(text.c_str()), 1001u);
         as<decltype(SCR_WHOAREYOU)>(f)(nullptr);
     }},
    {"HAT_TWTXY",
     [](void* f) {
         for (int32_t n : kHostileNumbers)
             for (int32_t v : kHostile) {
                 float x = 0, y = 0;
                 const int32_t r = as<decltype(HAT_TWTXY)>(f)(n, v, opposite(v), v, &x, &y);
                 // For 0..50 the answer is 0 or 402; for any other number it is 403.
                 EXPECT_TRUE(isObjectNumber(n) ? (r == 0 || r == 402) : r == 403) << n << " " << r;
             }
     }},
    {"HAT_DWEATXY",
     [](void* f) {
         for (int32_t n : kHostileNumbers)
             for (int32_t v : kHostile) {
                 const int32_t r = as<decltype(HAT_DWEATXY)>(f)(n, v, opposite(v), v, nullptr, nullptr);
                 EXPECT_TRUE(isObjectNumber(n) ? (r == 0 || r == 402) : r == 403) << n << " " << r;
             }
     }},
    {"HAT_RMCENTER",
     [](void* f) {
         for (int32_t n : kHostileNumbers)
             for (int32_t v : kHostile) {
                 float a = 0, b = 0, c = 0;
                 const int32_t r = as<decltype(HAT_RMCENTER)>(f)(n, v, opposite(v), &a, &b, &c);
                 // An exact rule: 0 for 0..50, 403 otherwise, whatever the coordinates.
                 EXPECT_EQ(r, isObjectNumber(n) ? 0 : 403);
             }
     }},
    {"HAT_RMRAD",
     [](void* f) {
         for (int32_t n : kHostileNumbers)
             for (float k : kHostileReals) {
                 const int32_t r = as<decltype(HAT_RMRAD)>(f)(n, k);
                 // For valid numbers a hostile real gives 0 or -1; other numbers give 403.
                 EXPECT_TRUE(isObjectNumber(n) ? (r == 0 || r == -1) : r == 403) << n << " " << r;
             }
     }},
    {"HAT_RMFIX",
     [](void* f) {
         for (int32_t n : kHostileNumbers) {
             float a = 0, b = 0, c = 0;
             // 0 for 0..50, 403 otherwise. The second call passes null outputs.
             EXPECT_EQ(as<decltype(HAT_RMFIX)>(f)(n, n, &a, &b, &c), isObjectNumber(n) ? 0 : 403);
             as<decltype(HAT_RMFIX)>(f)(n, n, nullptr, nullptr, nullptr);
         }
     }},
    {"HAT_GMEND",
     [](void* f) {
         for (int32_t n : kHostileNumbers)
             for (int32_t v : kHostile) {
                 float a = 0, b = 0, c = 0;
                 const int32_t r = as<decltype(HAT_GMEND)>(f)(n, v, opposite(v), &a, &b, &c);
                 EXPECT_TRUE(isObjectNumber(n) ? (r == 0 || r == 402) : r == 403) << n << " " << r;
             }
     }},
    {"HAT_GMANGLE",
     [](void* f) {
         for (int32_t n : kHostileNumbers)
             for (float k : kHostileReals) {
                 const int32_t r = as<decltype(HAT_GMANGLE)>(f)(n, k);
                 EXPECT_TRUE(isObjectNumber(n) ? (r == 0 || r == -1) : r == 403) << n << " " << r;
             }
     }},
    {"HAT_SHOWWTP", [](void* f) { sweepNumberAndColour(as<decltype(HAT_SHOWWTP)>(f), {403}); }},
    {"HAT_RADMPOINT",
     [](void* f) {
         for (int32_t n : kHostileNumbers)
             for (int32_t v : kHostile) {
                 float radius = 0;
                 const int32_t r = as<decltype(HAT_RADMPOINT)>(f)(n, v, opposite(v), v, &radius);
                 // Any of 0, 402 or 403 may come back, but radius must stay finite.
                 EXPECT_TRUE(r == 0 || r == 402 || r == 403) << r;
                 EXPECT_TRUE(std::isfinite(radius));
             }
     }},
    {"HAT_DFSKL",
     [](void* f) {
         // Hostile coordinates and size still yield an object number.
         for (int32_t v : kHostile) EXPECT_TRUE(isObjectNumber(as<decltype(HAT_DFSKL)>(f)(v, opposite(v), v)));
     }},
    {"HAT_DFLGT", [](void* f) { EXPECT_TRUE(isObjectNumber(as<decltype(HAT_DFLGT)>(f)(INT_MIN))); }},
    {"HAT_SWLGT",
     [](void* f) {
         // static keeps the large array out of the shim's stack. Every point is set to INT_MIN,
         // INT_MAX.
         static TProfilePoint points[ZVK_PROFILE_POINT_COUNT];
         for (auto& p : points) p = {INT_MIN, INT_MAX};
         // A null point array is refused with -1.
         EXPECT_EQ(as<decltype(HAT_SWLGT)>(f)(nullptr, 1, 0, 0, 0), -1);
         for (int32_t n : kHostileNumbers)
             EXPECT_EQ(as<decltype(HAT_SWLGT)>(f)(points, n, n, n, n), isObjectNumber(n) ? 0 : 403) << n;
         SCR_CLEAR();  // the profiles drawn above are hostile; nothing else needs them
     }},
    {"UTI_MELDEERROR",
     [](void* f) {
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(UTI_MELDEERROR)>(f)(v), 0) << "headless: OK";
     }},
    {"UTI_GETMESSBMAX", [](void* f) { EXPECT_EQ(as<decltype(UTI_GETMESSBMAX)>(f)(), 255); }},
    {"UTI_GETLAGEN",
     [](void* f) {
         for (int32_t v : kHostile) {
             int32_t next = -5, previous = -5;
             as<decltype(UTI_GETLAGEN)>(f)(v, &next, &previous);
             // next starts at -5 and must not stay negative unless v is below -1, which leaves
             // INT_MIN and -257 unchecked.
             EXPECT_TRUE(next >= 0 || v < -1) << v;
             as<decltype(UTI_GETLAGEN)>(f)(v, nullptr, nullptr);
         }
     }},
    {"UTI_SUMMENBILDAUFNEHMEN",
     [](void* f) {
         // With no pump installed, the call is refused with -1.
         IO_SETMESSAGEHANDLER(nullptr);
         EXPECT_EQ(as<decltype(UTI_SUMMENBILDAUFNEHMEN)>(f)(INT_MIN, -1, 0, 1, INT_MAX, 0, 0, 0, 0), -1);
     }},
    {"NW_UTI_RAHMEN",
     [](void* f) {
         // ~v puts the second argument on the other side of zero.
         for (int32_t v : kHostile) as<decltype(NW_UTI_RAHMEN)>(f)(v, ~v, v, v, v);
     }},
    // ---- SEG_ ------------------------------------------------------------------
    {"SEG_FILLHSP",
     [](void* f) {
         for (int32_t v : kHostile) {
             const int32_t n = as<decltype(SEG_FILLHSP)>(f)(v);
             // The count must lie between 0 and 262144.
             EXPECT_TRUE(n >= 0 && n <= 262144) << n;
         }
     }},
    {"SEG_SEARCHOBJECTS",
     [](void* f) {
         // SEG_FREEKC is looked up directly so that each block can be released. A failed ASSERT
         // ends only this shim; the loop over rows goes on.
         auto* search = as<decltype(SEG_SEARCHOBJECTS)>(f);
         auto* release = as<decltype(SEG_FREEKC)>(::dlsym(library(), "SEG_FREEKC"));
         ASSERT_NE(release, nullptr);
         // With all outputs null the search is refused with -1.
         EXPECT_EQ(search(0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
         for (int32_t v : kHostile) {
             ChainCodeBlock* block = nullptr;
             intptr_t handle = 0;
             float a = 0, l = 0, ff = 0;
             const int32_t r = search(v, opposite(v), v, INT_MAX, &block, &handle, &a, &l, &ff);
             EXPECT_TRUE(r == 0 || r == -1) << r;
             // block must be set even when the search answers -1, and release then frees it
             // through both block and handle.
             EXPECT_NE(block, nullptr);
             release(&block, &handle);
             const int32_t again = search(v, v, opposite(v), opposite(v), &block, &handle, nullptr, nullptr, nullptr);
             EXPECT_TRUE(again == 0 || again == -1) << again;
             // The second search's result is released through its handle alone.
             release(nullptr, &handle);
         }
     }},
    {"SEG_BERRADI",
     [](void* f) {
         auto* fit = as<decltype(SEG_BERRADI)>(f);
         ChainCodeBlock* none = nullptr;
         // A block this library did not make, with count INT_MAX.
         auto foreign = std::make_unique<ChainCodeBlock>();
         foreign->count = INT_MAX;
         ChainCodeBlock* notOurs = foreign.get();
         float r = 1, cx = 1, cy = 1, dev = 1;
         EXPECT_EQ(fit(nullptr, &r, &cx, &cy, &dev), -1);
         EXPECT_EQ(fit(&none, nullptr, nullptr, nullptr, nullptr), -1);
         // A block the library did not make is refused with -1.
         EXPECT_EQ(fit(&notOurs, &r, &cx, &cy, &dev), -1);
         // The four outputs were all 1 before; their sum must be 0 after the refusals.
         EXPECT_EQ(r + cx + cy + dev, 0.0f);
     }},
    {"SEG_MAXDIST",
     [](void* f) {
         auto* farthest = as<decltype(SEG_MAXDIST)>(f);
         ChainCodeBlock* none = nullptr;
         auto foreign = std::make_unique<ChainCodeBlock>();
         ChainCodeBlock* notOurs = foreign.get();
         for (float v : {0.0f, NAN, INFINITY, -1e30f}) {
             float x = 1, y = 1, d = 1;
             EXPECT_EQ(farthest(nullptr, v, v, &x, &y, &d), -1);
             EXPECT_EQ(farthest(&none, v, v, nullptr, nullptr, nullptr), -1);
             // Refused with -1 even when the reals are sane.
             EXPECT_EQ(farthest(&notOurs, v, v, &x, &y, &d), -1);
             // x, y and d start at 1 and must sum to 0 afterwards.
             EXPECT_EQ(x + y + d, 0.0f);
         }
     }},
    {"SEG_FREEKC",
     [](void* f) {
         auto* release = as<decltype(SEG_FREEKC)>(f);
         // Both pointers null.
         release(nullptr, nullptr);
         for (int32_t v : kHostile) {
             const intptr_t handle = v;
             // Handles made from hostile integers, never given out by a search.
             release(nullptr, &handle);
         }
     }},
    {"LED_DEINILED", [](void* f) { EXPECT_EQ(as<decltype(LED_DEINILED)>(f)(), 0); }},
    // ---- HD_ (DXF overlay) --------------------------------------------------
    {"HD_RASDIA",
     [](void* f) {
         EXPECT_EQ(as<decltype(HD_RASDIA)>(f)(nullptr), -1);
         EXPECT_EQ(as<decltype(HD_RASDIA)>(f)(""), -1);
         // A missing file is refused like a null or empty name.
         EXPECT_EQ(as<decltype(HD_RASDIA)>(f)("/no/such/drawing.dxf"), -1);
     }},
    {"HD_RD", [](void* f) { EXPECT_EQ(as<decltype(HD_RD)>(f)(nullptr), -1); }},
    {"HD_RASDIW",
     [](void* f) {
         // A null name is refused for every hostile second argument.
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
    {"HD_SOIDF",
     [](void* f) {
         as<decltype(HD_SOIDF)>(f)(nullptr);
         as<decltype(HD_SOIDF)>(f)("");
         as<decltype(HD_SOIDF)>(f)(std::string(5000, 'x').c_str());
         as<decltype(HD_SOIDF)>(f)("/no/such/dir/objects.dxf");
     }},
    {"HD_DFISO",
     [](void* f) {
         as<decltype(HD_DFISO)>(f)(nullptr);
         as<decltype(HD_DFISO)>(f)("");
         as<decltype(HD_DFISO)>(f)(std::string(5000, 'x').c_str());
         as<decltype(HD_DFISO)>(f)("/no/such/objects.dxf");
     }},
    {"HD_SMDD",
     [](void* f) {
         auto smdd = as<decltype(HD_SMDD)>(f);
         const int32_t points[4] = {1, 2, 3, 4};
         float dx = 9, dy = 9;
         int32_t counter = INT_MIN;
         // A null point list is refused with 402 for every count.
         for (int32_t v : kHostile) EXPECT_EQ(smdd(nullptr, v, &dx, &dy, &counter), 402);
         // Missing outputs, a negative count and INT_MIN are all refused with 402.
         EXPECT_EQ(smdd(points, 1, nullptr, nullptr, nullptr), 402);
         EXPECT_EQ(smdd(points, 1, &dx, &dy, nullptr), 402);
         EXPECT_EQ(smdd(points, -1, &dx, &dy, &counter), 402);
         EXPECT_EQ(smdd(points, INT_MIN, &dx, &dy, &counter), 402);
         // dx and dy started at 9 and are 0 after the refusals.
         EXPECT_EQ(dx, 0.0f);
         EXPECT_EQ(dy, 0.0f);
     }},
    // ---- KX_: gain search ----------------------------------------------------------
    // The library never started here (KXB_FGINI found no palette): nothing is searched or stored.
    {"KX_GETIQST", [](void* f) { EXPECT_EQ(as<decltype(KX_GETIQST)>(f)(), -1); }},
    // ---- KX_: procedures and lighting adjustment ------------------------------------
    // Without a settings file the "[COL2]" palette is missing: the start's 117.
    {"KX_INITIALIZE", [](void* f) { EXPECT_EQ(as<decltype(KX_INITIALIZE)>(f)(), 117); }},
    // No calibration left a record: nothing to put back.
    {"KX_RESTORELEFTCON", [](void* f) { EXPECT_EQ(as<decltype(KX_RESTORELEFTCON)>(f)(), 0); }},
    {"KX_LEDTEST",
     [](void* f) {
         const int32_t r = as<decltype(KX_LEDTEST)>(f)();
         // 114 is accepted next to 0, as in LED_STREUINIT.
         EXPECT_TRUE(r == 0 || r == 114) << r;
     }},
    {"KX_GETGWPROMY",
     [](void* f) {
         const int32_t r = as<decltype(KX_GETGWPROMY)>(f)();
         // Any answer but 406 passes.
         EXPECT_NE(r, 406) << "no exception";
     }},
    {"KX_FOCUS",
     [](void* f) {
         // Every hostile argument set answers 0.
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(KX_FOCUS)>(f)(v, v, v, v, v, v), 0);
         // Sets 0 through KXB_LIVEON after the focus calls, as its own row does.
         as<decltype(KXB_LIVEON)>(::dlsym(library(), "KXB_LIVEON"))(0);
     }},
    {"KX_FOCUSWNDSHOW", [](void* f) { EXPECT_EQ(as<decltype(KX_FOCUSWNDSHOW)>(f)(), 0); }},
    {"KX_FOCUSWNDWIPEOUT",
     [](void* f) {
         EXPECT_EQ(as<decltype(KX_FOCUSWNDWIPEOUT)>(f)(), 0);
         // A second call in a row must also answer 0.
         EXPECT_EQ(as<decltype(KX_FOCUSWNDWIPEOUT)>(f)(), 0);
     }},
    {"KX_ANGLERADIUSSHOW",
     [](void* f) {
         auto show = as<decltype(KX_ANGLERADIUSSHOW)>(f);
         for (int32_t type : kHostile) {
             if (type < 1 || type > 3) {
                 // Types outside 1..3 give 131.
                 EXPECT_EQ(show(type, 1.0f, 0.0f, 0.0f, 1.0f, 2.0f), 131) << type;
             }
         }
         for (float v : kHostileReals) {
             for (int32_t type : {1, 2, 3}) {
                 const int32_t r = show(type, v, v, v, v, v);
                 // For valid types, hostile reals may give 0, -1 or 131.
                 EXPECT_TRUE(r == 0 || r == -1 || r == 131) << type << " " << v << " " << r;
             }
         }
     }},
    {"KX_ANGLERADIUSDELETE",
     [](void* f) {
         as<decltype(KX_ANGLERADIUSDELETE)>(f)();
         // Two calls in a row; only the absence of a crash is checked.
         as<decltype(KX_ANGLERADIUSDELETE)>(f)();
     }},
    {"KX_CUTTINGEDGEINSPECT",
     [](void* f) {
         for (int32_t v : kHostile) {
             if (v != 0) {
                 // Every non-zero value gives -1.
                 EXPECT_EQ(as<decltype(KX_CUTTINGEDGEINSPECT)>(f)(v), -1) << v;
             }
         }
         // 0 is accepted and answers 1 or 2.
         const int32_t r = as<decltype(KX_CUTTINGEDGEINSPECT)>(f)(0);
         EXPECT_TRUE(r == 1 || r == 2) << r;
     }},
    {"KX_LIGHTNINGADJUST",
     [](void* f) {
         int32_t status = -7;
         char text[255] = "x";
         // Either pointer null, or both, answers 0 without writing anything.
         EXPECT_EQ(as<decltype(KX_LIGHTNINGADJUST)>(f)(nullptr, text), 0);
         EXPECT_EQ(as<decltype(KX_LIGHTNINGADJUST)>(f)(&status, nullptr), 0);
         EXPECT_EQ(as<decltype(KX_LIGHTNINGADJUST)>(f)(nullptr, nullptr), 0);
         // status and text keep the values they held before the calls.
         EXPECT_EQ(status, -7);
         EXPECT_EQ(text[0], 'x');
     }},
    // ---- KX_: calibration -----------------------------------------------------------
    {"KX_CALIBRATE2",
     [](void* f) {
         // Without a started station no window measures. From its second call
         // on the pump asks for the exit, which ends the gain search or the
         // passes whatever they measure.
         static int pumpCalls;
         // A lambda passed as a plain function pointer cannot capture anything, so the call count
         // lives in a static.
         IO_SETMESSAGEHANDLER([] {
             if (++pumpCalls >= 2) IO_EXITPROC();
         });
         auto calibrate = as<decltype(KX_CALIBRATE2)>(f);
         pumpCalls = 0;
         int32_t progress = -1;
         // NaN and infinity as inputs. The answer must be -1 or 8, and progress must end at 55.
         int32_t r = calibrate(NAN, INFINITY, &progress, nullptr);
         EXPECT_TRUE(r == -1 || r == 8) << r;
         EXPECT_EQ(progress, 55);
         pumpCalls = 0;
         // The counter is reset so that the second run also gets one call before the exit request.
         r = calibrate(-3.4e38f, 0.0f, nullptr, std::string(5000, 'x').c_str());
         EXPECT_TRUE(r == -1 || r == 9) << r;
         // Removes the pump so that no later row is cut short by an exit request.
         IO_SETMESSAGEHANDLER(nullptr);
     }},
    // ---- DXF_ -----------------------------------------------------------------------
    {"DXF_READANDSHOWDATAINKQN",
     [](void* f) {
         auto load = as<decltype(DXF_READANDSHOWDATAINKQN)>(f);
         // Null, overlong and missing names are all refused with -1.
         EXPECT_EQ(load(nullptr), -1);
         EXPECT_EQ(load(std::string(5000, 'x').c_str()), -1);
         EXPECT_EQ(load("/no/such/drawing.dxf"), -1);
     }},
    {"DXF_READANDSHOWDATAINWINDOW",
     [](void* f) {
         // A null name is refused with -1 for every hostile window.
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(DXF_READANDSHOWDATAINWINDOW)>(f)(nullptr, v), -1);
     }},
    {"DXF_READDATA", [](void* f) { EXPECT_EQ(as<decltype(DXF_READDATA)>(f)(std::string(5000, 'x').c_str()), -1); }},
    {"DXF_DRAWDATA",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(DXF_DRAWDATA)>(f)(v);
     }},
    {"DXF_DRAWDATAINWND",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(DXF_DRAWDATAINWND)>(f)(v);
     }},
    {"DXF_DRAWDATAINDC",
     [](void* f) {
         for (int32_t v : kHostile) as<decltype(DXF_DRAWDATAINDC)>(f)(v, v, v);
     }},
    {"DXF_SETZOOMFACTOR", [](void* f) { as<decltype(DXF_SETZOOMFACTOR)>(f)(); }},
    {"DXF_SCROBJECTINDXFFILE",
     [](void* f) {
         as<decltype(DXF_SCROBJECTINDXFFILE)>(f)(nullptr);
         // A 5000-character path and a directory that does not exist are only required not to
         // crash.
         as<decltype(DXF_SCROBJECTINDXFFILE)>(f)(std::string(5000, 'x').c_str());
         as<decltype(DXF_SCROBJECTINDXFFILE)>(f)("/no/such/dir/objects.dxf");
     }},
    {"DXF_DXFFILEINSCROBJECT",
     [](void* f) {
         as<decltype(DXF_DXFFILEINSCROBJECT)>(f)(nullptr);
         as<decltype(DXF_DXFFILEINSCROBJECT)>(f)(std::string(5000, 'x').c_str());
         as<decltype(DXF_DXFFILEINSCROBJECT)>(f)("/no/such/objects.dxf");
     }},
    {"DXF_HIDE", [](void* f) { as<decltype(DXF_HIDE)>(f)(); }},
    {"DXF_SHOW", [](void* f) { as<decltype(DXF_SHOW)>(f)(); }},
    {"DXF_STARTMOVEPICTURE",
     [](void* f) {
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(DXF_STARTMOVEPICTURE)>(f)(v, v), 0);
     }},
    {"DXF_MOVEPICTURE",
     [](void* f) {
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(DXF_MOVEPICTURE)>(f)(v, -v - 1), 0);
     }},
    {"DXF_STOPMOVEPICTURE", [](void* f) { EXPECT_EQ(as<decltype(DXF_STOPMOVEPICTURE)>(f)(INT_MIN, INT_MAX), 0); }},
    {"DXF_MOVEDXFPICTURECENTERABS",
     [](void* f) { EXPECT_EQ(as<decltype(DXF_MOVEDXFPICTURECENTERABS)>(f)(NAN, 3.4e38f), 0); }},
    {"DXF_MOVEDXFPICTURECENTERDIFF",
     [](void* f) { EXPECT_EQ(as<decltype(DXF_MOVEDXFPICTURECENTERDIFF)>(f)(-3.4e38f, INFINITY), 0); }},
    {"DXF_SEARCHMINDXFDIST",
     [](void* f) {
         auto search = as<decltype(DXF_SEARCHMINDXFDIST)>(f);
         float dx = 9, dy = 9;
         int32_t counter = 0;
         // A null point list is refused with 402 for any count.
         for (int32_t v : kHostile) EXPECT_EQ(search(nullptr, v, &dx, &dy, &counter), 402);
         const int32_t points[2] = {1, 2};
         EXPECT_EQ(search(points, INT_MIN, &dx, &dy, &counter), 402);
         // A count of INT_MIN, and null outputs, are refused too.
         EXPECT_EQ(search(points, 0, nullptr, nullptr, nullptr), 402);
     }},
    {"DXF_NEWPICTUREANGLEBORDER",
     [](void* f) { EXPECT_EQ(as<decltype(DXF_NEWPICTUREANGLEBORDER)>(f)(NAN, INFINITY, -3.4e38f), 0); }},
    {"DXF_NEWPICTUREANGLEBORDERABS",
     [](void* f) { EXPECT_EQ(as<decltype(DXF_NEWPICTUREANGLEBORDERABS)>(f)(3.4e38f, 3.4e38f, NAN), 0); }},
    {"DXF_NEWPICTUREANGLEBORDERDIFF",
     [](void* f) { EXPECT_EQ(as<decltype(DXF_NEWPICTUREANGLEBORDERDIFF)>(f)(3.4e38f), 0); }},
    {"DXF_NEWPICTUREANGLECENTER", [](void* f) { EXPECT_EQ(as<decltype(DXF_NEWPICTUREANGLECENTER)>(f)(NAN), 0); }},
    {"DXF_NEWPICTUREANGLECENTERABS",
     [](void* f) { EXPECT_EQ(as<decltype(DXF_NEWPICTUREANGLECENTERABS)>(f)(-INFINITY), 0); }},
    {"DXF_NEWPICTUREANGLECENTERDIFF",
     [](void* f) { EXPECT_EQ(as<decltype(DXF_NEWPICTUREANGLECENTERDIFF)>(f)(1e30f), 0); }},
    {"DXF_RESETANGLEANDMOVEVALUES", [](void* f) { as<decltype(DXF_RESETANGLEANDMOVEVALUES)>(f)(); }},
    {"DXF_SELECT",
     [](void* f) {
         // No host installed a chooser: a name that does not exist ends at -1.
         char missing[104] = "/no/such/drawing.dxf";
         // With no chooser installed, a missing name gives -1 for any arguments, and the name
         // buffer is left as it was.
         for (int32_t v : kHostile) EXPECT_EQ(as<decltype(DXF_SELECT)>(f)(missing, v, v), -1);
         EXPECT_EQ(as<decltype(DXF_SELECT)>(f)(nullptr, 0, 0), -1);
         EXPECT_STREQ(missing, "/no/such/drawing.dxf");
     }},
    {"DXF_SELECTFIXDIR",
     [](void* f) {
         char buffer[104] = "";
         // An empty buffer with extreme arguments is refused, and so is a null buffer.
         EXPECT_EQ(as<decltype(DXF_SELECTFIXDIR)>(f)(buffer, INT_MIN, INT_MAX), -1);
         EXPECT_EQ(as<decltype(DXF_SELECTFIXDIR)>(f)(nullptr, 0, 0), -1);
     }},
    // ---- last: the store goes down after every other row has used it ----------
    {"FG_DEINIBS", [](void* f) { EXPECT_EQ(as<int32_t()>(f)(), 0); }},
};

TEST(Exports, EveryExportExistsAndSurvivesHostileArguments) {
    // Removes settings and data first; several rows expect 117 because no settings file exists.
    zvktest::clearSettingsAndData();
    ASSERT_NE(library(), nullptr) << ::dlerror();
    // A missing export fails with ASSERT, which ends the whole test at the first missing name; the
    // rows after it are not run.
    for (const auto& row : kExports) {
        SCOPED_TRACE(row.name);
        void* symbol = ::dlsym(library(), row.name);
        ASSERT_NE(symbol, nullptr) << row.name << " is not exported";
        row.sweep(symbol);
    }
}

// Mangled C++ names of internal functions must not resolve, so the library exports only its C
// interface.
TEST(Exports, OnlyTheCInterfaceIsVisible) {
    ASSERT_NE(library(), nullptr) << ::dlerror();
    for (const char* internal : {"_ZN4fgio13bufferAddressEi", "_ZN7initype7readConEv", "_ZN2io5getmsEv"})
        EXPECT_EQ(::dlsym(library(), internal), nullptr) << internal;
}

// The C file answers -1, -2 or -3 when one of its first three calls fails. It returns
// FG_GETLINESTART(3, 5) only after all of them pass, so 1541 means every call went through.
TEST(Exports, PublicHeaderCompilesAsC) { EXPECT_EQ(zvk_c_header_check(), 1541); }

}  // namespace
