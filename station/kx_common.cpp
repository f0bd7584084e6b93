// The routines the ready-made procedures share, and the gain search.
#include "station/kx.h"

#include <cstdint>
#include <string>

#include "ZVK_KXBd.h"
#include "picture/io.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"
#include "platform/profile.h"
#include "station/kxb_live.h"

namespace kx {

namespace {

constexpr size_t kMaxMessageChars = 1000;

}  // namespace

void FlushFrames(FlushEnd end) {
    const int32_t frames = plat::profileInt("SYSTEM", "BUFFERS", 16);
    const io::RequestMark atStart;
    for (int32_t i = 0; i < frames; ++i) {
        if (end == FlushEnd::onClose && atStart.closeSince()) return;
        KXB_LIVE();
        IO_RUNMESSAGEHANDLER();
    }
}

void DebugMessage(const std::string& text, const std::string& caption) {
    if (plat::profileInt("SYSTEM", "KD11", 0) != 88) return;
    plat::messageBox(text.substr(0, kMaxMessageChars), caption.substr(0, kMaxMessageChars), plat::kMbOk);
}

EscapeWatch::EscapeWatch() : pressesAtStart_(plat::escapePressCount()) {}

bool EscapeWatch::pressed() const { return plat::escapePressCount() != pressesAtStart_ && !plat::escapeDown(); }

int32_t SearchGain(const std::function<bool(const TConRecord& found)>& store) {
    try {
        // Before the library start there is no picture to judge: nothing is searched or stored.
        if (!kxb::acquisitionStarted()) return -1;
        TConRecord con{};
        ZVK_INITYP_GETCON(&con);
        const int32_t startOffset = plat::profileInt("BEL", "us", 8);
        const int32_t startGain = plat::profileInt("BEL", "os", 50);
        const int32_t previous = KXB_LIVEON(0);
        const io::RequestMark atStart;
        SCR_SELECTSOURCE(0);  // sets the exit request; the search starts without it
        IO_ISEXIT();

        int32_t offsetA = -1, gainA = -1, offsetB = -1, gainB = -1;
        bool exited = false;
        for (;;) {
            // The settings hear the host while the camera's queue runs empty;
            // an exit or a close asked for during the first ends the search
            // below without a second one.
            constexpr auto kHearing = kxb::SourceWait::hearingHost;
            kxb::justISource(&offsetA, &gainA, startGain, startOffset, kHearing);
            if (!io::exitPending() && !atStart.closeSince())
                kxb::justISource(&offsetB, &gainB, startGain, startOffset, kHearing);
            kx::DebugMessage(std::to_string(offsetA) + " " + std::to_string(gainA) + "/" + std::to_string(offsetB) +
                                 " " + std::to_string(gainB),
                             "IQ");
            IO_RUNMESSAGEHANDLER();
            if (IO_ISEXIT() != 0 || atStart.closeSince()) {
                exited = true;
                break;
            }
            const int32_t gainStep = gainA > gainB ? gainA - gainB : gainB - gainA;
            if (offsetA != -1 && gainA != -1 && offsetA == offsetB && gainStep < 2) break;
        }
        KXB_LIVEON(previous);
        if (exited) {
            kx::DebugMessage(std::to_string(offsetA) + " " + std::to_string(gainA) + "exit", "IQ");
            return -1;
        }
        con.Us = offsetA;
        con.Os = gainA;
        if (!store(con)) return -1;
        kx::DebugMessage(std::to_string(offsetA) + " " + std::to_string(gainA) + "ok", "IQ");
        return 0;
    } catch (...) {
        exinfo::LogException("KX_GetIQSt");
        try {
            kx::DebugMessage("e_undefined", "IQ");
        } catch (...) {
        }
        return -2;
    }
}

}  // namespace kx

extern "C" {

// KX_GETIQST: automatic source settings from the stored starting values
// until two in a row agree (same offset, gain indices less than 2 apart).
// There is no pass limit: only the agreement, the host's exit request or its
// program closing (IO_CLOSEPROC) ends the search.
ZVK_KXBD_API int32_t KX_GETIQST(void) {
    return kx::SearchGain([](const TConRecord& found) { return ZVK_INITYP_PUTCON(&found) == 0; });
}

}  // extern "C"
