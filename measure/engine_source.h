// Where the measuring exports take their input from: the library's picture
// store, the reference picture and the engine parameters. The routines
// themselves never touch the store (measure/engine_input.h).
#pragma once

#include <cstdint>

#include "measure/engine_input.h"

namespace mov {

// Reads the engine parameters anew: the CON record (pixel sizes, grey
// slopes, edge thresholds) and SYSTEM "SubP". They are read at first use and
// taken over from every record ZVK_INITYP_PUTCON writes, so a calibration
// takes effect without reloading the library; the screen-object store's
// start and SCR_INITIALIZE call this as well. Takes the library lock.
void refreshEngineParameters();

// The engine parameters now (read at first use). Takes the library lock.
EngineParams engineParameters();

// Debug output of a measurement: marks and circles on the main window,
// texts on the debug window, and the pause after a marked walk.
class DisplayDebugSink : public DebugSink {
public:
    void mark(int x, int y, int radius, int colourIndex) override;
    void circle(int x, int y, int radius, int colourIndex, double ratio) override;
    void text(int x, int y, const std::string& s) override;
    void pause(int milliseconds) override;
};

// The input of one measurement (made and used with the library lock held):
// the active calculation buffer (all 0 while the store is not built), the
// reference picture (when the shading correction is initialised) and the
// engine parameters. The lock is held from the first read to the last, so a
// frame that arrives meanwhile cannot tear the measurement, and nothing is
// copied: a measurement costs what its window covers. A measurement that
// draws debug output (a debug level other than 0, or marks asked for
// otherwise) calls out of the engine while it reads, so it reads copies
// instead: each 64-pixel piece of a row of the buffer and of the reference
// is copied at its first read, into two library-wide blocks made once.
class StoreInput : private RowSource {
public:
    explicit StoreInput(int debugLevel, bool marks = false);

    const MeasureInput& input() const { return in_; }
    // Parameters a routine reads on every call are set here before it runs.
    EngineParams& params() { return in_.params; }

private:
    void bringIn(int x, int y) const override;

    const uint8_t* storePicture_ = nullptr;    // the active buffer; null while not built
    const uint8_t* storeReference_ = nullptr;  // the captured reference, else null
    uint8_t* picture_ = nullptr;
    uint8_t* reference_ = nullptr;
    DisplayDebugSink sink_;
    MeasureInput in_;
};

}  // namespace mov
