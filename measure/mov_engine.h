// The measuring engine (unit MOV): outcomes, the measuring window, the
// engine's shared buffers and its log file. The routines live in
// mov_edges (border walk, chain, subpixel edges), mov_lines (straight edges,
// angles, corners), mov_circle (circle fits), mov_positions (edge positions,
// ball extremes), mov_tool (tool radius and tip) and mov_steps (grey steps).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "zvk_kxbd/mov.h"
#include "measure/engine_input.h"

namespace mov {

// What a routine found. Only the exports turn these into numbers.
enum class Outcome {
    Found,           // 0
    NotOnLine,       // -1: a scanned row or column without a state change
    NoReference,     // 2: no reference picture captured yet
    NoExtreme,       // 95: ball arc or extreme not found; no tool direction; bad pixel size
    ChainLost,       // 119: the chain lost the edge, closed on itself or grew too long
    NoStraightRuns,  // 125: a contour too short for the straight-run walk (inside only)
    TooFewPoints,    // 128
    CentreTooFar,    // 129
    Collinear,       // 130
    NoEdge,          // 406: no usable edge in the window
    TooManyPoints,   // 407
};

// The number an export returns for an outcome.
int32_t toExportCode(Outcome o);

// A measuring window in centred picture coordinates: (x1, y1) bottom left,
// (x2, y2) top right.
struct Window {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Windows and start points beyond this are refused: every side of such a
// window that lies off the picture reads dark anyway, and the limit keeps the
// walk's lengths and positions far from int overflow.
constexpr int kCoordinateLimit = 4096;

inline bool withinLimit(long long v) { return v >= -kCoordinateLimit && v <= kCoordinateLimit; }
inline bool withinLimit(const Window& w) {
    return withinLimit(w.x1) && withinLimit(w.y1) && withinLimit(w.x2) && withinLimit(w.y2);
}

// Grey values are 0..255: a threshold below 0 or above 255 compares like -1
// or 256, and arithmetic on it stays far from overflow.
inline int boundedThreshold(long long t) { return static_cast<int>(t < -1 ? -1 : (t > 256 ? 256 : t)); }

// The largest int32 marks a border-walk point that was not set.
constexpr int32_t kUnsetPoint = 2147483647;
constexpr int kListCapacity = ZVK_EDGE_POINT_LIST_CAPACITY;

// The engine's log file ("c:\subpix.log" and kin, in the data directory).
// Lines written while it is closed are dropped.
class EngineLog {
public:
    EngineLog() = default;
    ~EngineLog() { close(); }
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    // Rewrites the file named by its fixed drive path; false when it cannot be made.
    bool rewrite(const char* fixedName);
    void line(const std::string& text);
    void close();
    bool isOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
};

// Buffers the engine keeps from call to call. One instance lives in the
// library (engineState()) under the library lock; tests make their own.
struct EngineState {
    EdgePointList contour{};                             // MOV_MESSKANTEN, MOV_MESSPUNKTLINIE
    SubpixelPoint subpixel[kListCapacity]{};             // angles, edges, corners, grey steps
    SubpixelPoint radiusSubpixel[kListCapacity]{};       // MOV_MESSRADI
    float fitX[kListCapacity]{}, fitY[kListCapacity]{};  // last circle fit's input points
    float deviation[kListCapacity]{};                    // their distances from the fitted circle
    int32_t fitCount = 0;
    float radiusInX[kListCapacity]{}, radiusInY[kListCapacity]{};  // MOV_MESSRADI's fit input
    EngineLog log;                                                 // "c:\subpix.log"
};

// The library's engine state. Callers hold the library lock while they use it.
EngineState& engineState();

// Text fields of the log files: right-aligned in width characters.
std::string field(long long v, int width);
std::string field(double v, int width, int decimals);

// Debug output through the input's sink (nothing when there is none).
inline void mark(const MeasureInput& in, int x, int y, int colourIndex) {
    if (in.debug != nullptr) in.debug->mark(x, y, 3, colourIndex);
}

}  // namespace mov
