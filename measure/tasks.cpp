// The window tasks: each task's measuring routine (the engine's routines as
// the MOV_ exports run them, on the parts of the active calculation buffer the
// window needs, through the shading correction), what its results become on
// the window and on the window's result objects, and what its caller gets.
#include "measure/tasks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "zvk_kxbd/mat.h"
#include "measure/mov_engine.h"
#include "measure/mov_exports.h"
#include "measure/mov_lines.h"
#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/numeric.h"
#include "platform/profile.h"

namespace tasks {

namespace {

using scro::ScreenObjectSlot;

constexpr int32_t kNotAWindow = 132;

// The task number without the flag bit 0x80 chooses which outputs a task fills.
constexpr int32_t kTaskNumberBits = 0x7F;

// The rectangle handed to the routines stays this far inside the picture,
// so that the routines' neighbourhoods never leave it.
constexpr int32_t kRectangleLow = -246;
constexpr int32_t kRectangleHigh = 245;

// Result objects that mark a point without the window's colour are red (colour 0).
constexpr int32_t kDefaultColour = 0;

// Calibration-ball tasks search the extremes this way (both of them).
constexpr int32_t kBallAxis = 1;

// What a task needs besides the window's own fields.
struct Context {
    int32_t n = 0;
    int32_t task = 0;
    TaskRectangle rect;
    int32_t gX = 0, gY = 0;
    int32_t debugLevel = 0;
    int32_t param = 0;
    scro::ZoomOrigin z;
    double zoom = 1.0;
    double px = 0.0, py = 0.0;  // micrometres per pixel, 0 while unusable
    double zoomCentreX = 0.0, zoomCentreY = 0.0;
    ReferencePoint ref;  // distance tasks: centred display pixels
};

double usableOrZero(double size) { return scro::usableSize(size) ? size : 0.0; }

ScreenObjectSlot& window(const Context& c) { return *scro::Slot(c.n); }

// A free slot of 1..50 exists: a result object is never made in place of another.
bool freeSlotExists() {
    for (int32_t i = 1; i <= scro::kLastSlot; ++i)
        if (!scro::Slot(i)->inUse) return true;
    return false;
}

// The result object a link names, or a new one of the kind (nullptr when the
// store is full).
ScreenObjectSlot* resultObject(const Context& c, int32_t ScreenObjectSlot::*link, int32_t kind, int32_t colour) {
    const int32_t linked = window(c).*link;
    if (linked != scro::kNoChild) {
        ScreenObjectSlot* s = scro::Slot(linked);
        if (s && s->inUse) return s;
    }
    if (!freeSlotExists()) return nullptr;
    const int32_t made = scro::CreateScreenObject(kind, colour, 0.0, 0.0);
    window(c).*link = made;
    return scro::Slot(made);
}

void deleteResult(const Context& c, int32_t ScreenObjectSlot::*link) {
    const int32_t linked = window(c).*link;
    if (linked != scro::kNoChild) scro::DeleteScreenObject(linked);
}

void placeAt(ScreenObjectSlot& s, double x, double y) {
    s.x1 = s.x2 = x;
    s.y1 = s.y2 = y;
}

// The edge cross of a task: in the window's colour, or red.
ScreenObjectSlot* edgeCross(const Context& c, bool windowColour) {
    return resultObject(c, &ScreenObjectSlot::crossChild, scro::kFixedCrossFullLines,
                        windowColour ? window(c).colour : kDefaultColour);
}

// A point in centred picture pixels of the zoomed picture, in micrometres
// from the coordinate centre.
void setEdgeFromPicturePoint(const Context& c, double x, double y) {
    ScreenObjectSlot& w = window(c);
    w.edgeX = (scro::CentreOffsetX() + x) * c.px / c.zoom + c.zoomCentreX * c.px;
    w.edgeY = (scro::CentreOffsetY() + y) * c.py / c.zoom + c.zoomCentreY * c.py;
}

// ---- Result lines ---------------------------------------------------------------

struct LinePoints {
    int32_t x1, y1, x2, y2;  // overlay pixels plus the zoom origin, as the routines give them
};

// Leg k (1 or 2) of a window: the aspect-corrected angle on the result line
// and the window.
void setLeg(const Context& c, int k, double angle, const LinePoints& p) {
    const double corrected = scro::AspectCorrectAngle(angle);
    int32_t ScreenObjectSlot::*link = k == 1 ? &ScreenObjectSlot::lineChild1 : &ScreenObjectSlot::lineChild2;
    if (ScreenObjectSlot* line = resultObject(c, link, scro::kFixedGoniometer, window(c).colour)) {
        line->x1 = p.x1 - c.z.x;
        line->y1 = p.y1 - c.z.y;
        line->x2 = p.x2 - c.z.x;
        line->y2 = p.y2 - c.z.y;
        line->angle1 = corrected;
        line->foldedAngle1 = scro::FoldAngle(corrected);
        scro::Store().currentLine = line->number;
    }
    (k == 1 ? window(c).angle1 : window(c).angle2) = corrected;
}

// The edge cross of the corner tasks at the routine's point.
void setCornerPoint(const Context& c, double ix, double iy) {
    setEdgeFromPicturePoint(c, ix, iy);
    if (ScreenObjectSlot* cross = edgeCross(c, true)) {
        placeAt(*cross, plat::roundToInt(ix) + 256.0 - c.z.x, 256.0 - plat::roundToInt(iy) - c.z.y);
        scro::Store().currentLine = cross->number;
    }
}

// The contour list the tasks hand their routines: one for the library, used
// with the library lock held (a task holds it from start to end) and not
// cleared between tasks: a routine reads only the records it wrote.
EdgePointList& taskContour() {
    static EdgePointList* list = new EdgePointList{};  // lives to the end of the process
    return *list;
}

// The window's rectangle as the engine's window.
mov::Window engineWindow(const TaskRectangle& r) { return {r.left, r.bottom, r.right, r.top}; }

// Tasks 0, 3 and 16 measure angles and corners; tasks 4 to 7 a corner with
// one leg replaced by a line through the window's edge point.
int32_t runAngleTask(const Context& c) {
    const int32_t task = c.task;
    EdgePointList& list = taskContour();
    const mov::Window w = engineWindow(c.rect);
    double a1 = 0.0, a2 = 0.0, ix = 0.0, iy = 0.0;
    LinePoints line1{}, line2{};
    int32_t code = 0;
    if (task == kx_Winkel || task == kx_Schnittpunkt || task == kx_1Winkel) {
        const mov::AngleRoutine routine = task == kx_Winkel         ? mov::AngleRoutine::Angle
                                          : task == kx_Schnittpunkt ? mov::AngleRoutine::Corner
                                                                    : mov::AngleRoutine::OneAngle;
        mov::AngleResult r = mov::startingAngles(routine);
        code = mov::runAngles(routine, w, c.gX, c.gY, c.debugLevel, true, list, r);
        a1 = r.angle1, a2 = r.angle2, ix = r.ix, iy = r.iy;
        // The corner task draws both lines to the intersection (line 2's end).
        line1 = task == kx_Schnittpunkt ? LinePoints{r.a1x, r.a1y, r.b2x, r.b2y} : LinePoints{r.a1x, r.a1y, r.a2x, r.a2y};
        line2 = {r.b1x, r.b1y, r.b2x, r.b2y};
    } else {
        mov::PointLineResult r;
        code = mov::runPointLine(w, task, c.gX, c.gY, c.debugLevel, list, r);
        a1 = r.angle1, a2 = r.angle2, ix = r.ix, iy = r.iy;
        line1 = {r.a1x, r.a1y, r.a2x, r.a2y};
        line2 = {r.b1x, r.b1y, r.b2x, r.b2y};
    }
    scro::ClearResults(c.n);
    const bool withCross = task != kx_Winkel && task != kx_1Winkel;
    if (code != 0) {
        deleteResult(c, &ScreenObjectSlot::lineChild1);
        deleteResult(c, &ScreenObjectSlot::lineChild2);
        if (withCross) deleteResult(c, &ScreenObjectSlot::crossChild);
        return code;
    }
    switch (task) {
        case kx_Winkel:
            setLeg(c, 1, a1, line1);
            if (a2 == mov::kNoSecondLeg)
                deleteResult(c, &ScreenObjectSlot::lineChild2);
            else
                setLeg(c, 2, a2, line2);
            break;
        case kx_1Winkel:
            setLeg(c, 1, a1, line1);
            break;
        case kx_Schnittpunkt:
            setLeg(c, 1, a1, line1);
            setLeg(c, 2, a2, line2);
            break;
        default:  // a leg replaced by the point line is left as it is
            if (a1 != mov::kReplacedLeg) setLeg(c, 1, a1, line1);
            if (a2 != mov::kReplacedLeg) setLeg(c, 2, a2, line2);
            break;
    }
    if (withCross) setCornerPoint(c, ix, iy);
    return 0;
}

int32_t runEdgeTask(const Context& c) {
    float ex = 0.0f, ey = 0.0f;
    const int32_t code = mov::runEdge(engineWindow(c.rect), c.gX, c.gY, c.debugLevel, c.param, ex, ey);
    scro::ClearResults(c.n);
    if (code != 0) {
        deleteResult(c, &ScreenObjectSlot::crossChild);
        return code;
    }
    setEdgeFromPicturePoint(c, ex, ey);
    if (ScreenObjectSlot* cross = edgeCross(c, true)) {
        placeAt(*cross, ex + 256.0 - c.z.x, 256.0 - ey - c.z.y);
        scro::Store().currentCross = cross->number;
    }
    return 0;
}

// The result circle from a radius in micrometres and a centre in whole
// micrometres from the picture centre.
void setCircle(const Context& c, const EdgePointList& list, double radiusUm, int32_t cxUm, int32_t cyUm,
               bool roundCentre) {
    ScreenObjectSlot* circle =
        resultObject(c, &ScreenObjectSlot::circleChild, scro::kFixedRadiusMeter, window(c).colour);
    if (!circle) return;
    double cxp = c.px > 0.0 ? static_cast<float>(cxUm / c.px) : 0.0f;
    double cyp = c.py > 0.0 ? static_cast<float>(cyUm / c.py) : 0.0f;
    if (roundCentre) {
        cxp = plat::roundToInt(cxp);
        cyp = plat::roundToInt(cyp);
    }
    const int32_t count = std::clamp(list.count, 0, scro::kMaxPoints);
    circle->contourCount = count;
    for (int32_t i = 0; i < count; ++i)
        circle->contour[i] = {list.points[i].x, list.points[i].y, list.points[i].dir};
    circle->radiusPx = c.py > 0.0 ? radiusUm / c.py / c.zoom : 0.0;
    circle->radiusMm = radiusUm / (c.zoom * 1000.0);
    circle->centreX = cxp;
    circle->centreY = cyp;
    placeAt(*circle, cxp + 256.0 - c.z.x, 256.0 - cyp - c.z.y);
    scro::Store().currentCircle = circle->number;
}

int32_t runRadiusTask(const Context& c) {
    EdgePointList& list = taskContour();
    double radius = 0.0;
    int32_t cx = 0, cy = 0;
    const int32_t code =
        mov::runRadius(engineWindow(c.rect), c.gX, c.gY, static_cast<float>(c.px), static_cast<float>(c.py),
                       c.debugLevel, c.task == kx_RadienAlle, list, radius, cx, cy);
    scro::ClearResults(c.n);
    if (code != 0) {
        deleteResult(c, &ScreenObjectSlot::circleChild);
        return code;
    }
    setCircle(c, list, radius, cx, cy, false);
    return 0;
}

int32_t runToolTask(const Context& c) {
    EdgePointList& list = taskContour();
    mov::ToolResult t;
    const int32_t code = mov::runTool(engineWindow(c.rect), c.gX, c.gY, static_cast<float>(c.px),
                                      static_cast<float>(c.py), c.debugLevel, list, t);
    const double tipX = t.tipX, tipY = t.tipY;
    scro::ClearResults(c.n);
    if (code != 0) {
        deleteResult(c, &ScreenObjectSlot::circleChild);  // the edge cross stays
        return code;
    }
    setCircle(c, list, t.r, t.cx, t.cy, true);
    // The tool point counts from the picture centre, whatever the coordinate centre.
    ScreenObjectSlot& w = window(c);
    w.edgeX = (tipX - c.z.x) * c.px / c.zoom;
    w.edgeY = (tipY + c.z.y) * c.py / c.zoom;
    if (ScreenObjectSlot* cross = edgeCross(c, false)) {
        placeAt(*cross, tipX + 256.0 - c.z.x, 256.0 - tipY - c.z.y);
        scro::Store().currentLine = cross->number;
    }
    return 0;
}

int32_t runBallTask(const Context& c) {
    float m = 0.0f, n = 0.0f;
    const int32_t code = mov::runBallExtremes(engineWindow(c.rect), c.gX, c.gY, kBallAxis, c.debugLevel, m, n);
    if (code != 0) return code;
    ScreenObjectSlot& w = window(c);
    w.edgeX = static_cast<float>((scro::CentreOffsetX() + m - c.z.x) * c.px / c.zoom);
    w.edgeY = static_cast<float>((scro::CentreOffsetY() + n + c.z.y) * c.py / c.zoom);
    if (ScreenObjectSlot* cross = edgeCross(c, false)) {
        placeAt(*cross, plat::roundToInt(m) + 256.0 - c.z.x, 256.0 - plat::roundToInt(n) - c.z.y);
        scro::Store().currentLine = cross->number;
    }
    return 0;
}

// Tasks 8, 9, 11, 12: the edge on the row (x tasks) or column (y tasks) of
// the reference point the caller gave in centred display pixels, and its
// distance in mm from the coordinate centre.
int32_t runDistanceTask(const Context& c) {
    const bool alongX = c.task == kx_xAbs || c.task == kx_XMittelPixel;
    const double refX = c.ref.x;
    const double refY = c.ref.y;
    float m = 0.0f, n = 0.0f;
    const int32_t code =
        mov::runXYDist(engineWindow(c.rect), c.gX, c.gY, plat::roundToInt(refX + c.z.x),
                       plat::roundToInt(refY - c.z.y), alongX ? 0 : 1, c.param, c.debugLevel, m, n);
    if (code != 0) return code;
    double distance = 0.0;
    ScreenObjectSlot* cross = edgeCross(c, false);
    if (alongX) {
        distance = static_cast<float>((scro::CentreOffsetX() + m - c.z.x) * c.px / c.zoom) / 1000.0;
        if (cross) placeAt(*cross, 256.0 + m - c.z.x, 256.0 - refY);
    } else {
        distance = static_cast<float>((scro::CentreOffsetY() + n + c.z.y) * c.py / c.zoom) / 1000.0;
        if (cross) placeAt(*cross, 256.0 + refX, 256.0 - n - c.z.y);
    }
    window(c).distance = distance;
    if (cross) {
        cross->distance = distance;
        scro::Store().currentLine = cross->number;
    }
    return 0;
}

// ---- What a task hands its caller ---------------------------------------------------

void fillNothing(const ScreenObjectSlot&, TaskOutputs&) {}

void fillCircle(const ScreenObjectSlot&, TaskOutputs& out) {
    const CircleResult circle = GetCircleResult(scro::Store().currentCircle);
    out.radius = circle.radius;
    out.centreX = circle.centreX;
    out.centreY = circle.centreY;
}

void fillEdgePoint(const ScreenObjectSlot& w, TaskOutputs& out) {
    out.x = static_cast<float>(w.edgeX / 1000.0);
    out.y = static_cast<float>(w.edgeY / 1000.0);
}

void fillAngles(const ScreenObjectSlot& w, TaskOutputs& out) {
    out.angle1 = static_cast<float>(w.angle1);
    out.angle2 = static_cast<float>(w.angle2);
}

void fillCorner(const ScreenObjectSlot& w, TaskOutputs& out) {
    fillAngles(w, out);
    fillEdgePoint(w, out);
}

void fillLeg1(const ScreenObjectSlot& w, TaskOutputs& out) {
    out.angle1 = static_cast<float>(w.angle1);
    fillEdgePoint(w, out);
}

void fillLeg2(const ScreenObjectSlot& w, TaskOutputs& out) {
    out.angle2 = static_cast<float>(w.angle2);
    fillEdgePoint(w, out);
}

void fillDistanceX(const ScreenObjectSlot& w, TaskOutputs& out) { out.x = static_cast<float>(w.distance); }
void fillDistanceY(const ScreenObjectSlot& w, TaskOutputs& out) { out.y = static_cast<float>(w.distance); }

void fillTool(const ScreenObjectSlot& w, TaskOutputs& out) {
    fillCircle(w, out);
    fillEdgePoint(w, out);
}

void fillOneAngle(const ScreenObjectSlot& w, TaskOutputs& out) {
    out.angle1 = static_cast<float>(w.angle1);
    out.angle2 = 0.0f;
}

// ---- The tasks ------------------------------------------------------------------------

// A task: its number, its measurement (results kept on the window and its
// result objects) and what of them its caller gets after a success.
struct TaskEntry {
    Txask_t task;
    int32_t (*run)(const Context&);
    void (*fill)(const ScreenObjectSlot&, TaskOutputs&);
};

constexpr TaskEntry kTasks[] = {
    {kx_Winkel, runAngleTask, fillAngles},
    {kx_Radien, runRadiusTask, fillCircle},
    {kx_Kanten, runEdgeTask, fillEdgePoint},
    {kx_Schnittpunkt, runAngleTask, fillCorner},
    {kx_W1X, runAngleTask, fillLeg1},
    {kx_W2X, runAngleTask, fillLeg2},
    {kx_W1Y, runAngleTask, fillLeg1},
    {kx_W2Y, runAngleTask, fillLeg2},
    {kx_xAbs, runDistanceTask, fillDistanceX},
    {kx_yAbs, runDistanceTask, fillDistanceY},
    {kx_RadienAlle, runRadiusTask, fillCircle},
    {kx_XMittelPixel, runDistanceTask, fillNothing},
    {kx_YMittelPixel, runDistanceTask, fillNothing},
    {kx_KugelH, runBallTask, fillEdgePoint},
    {kx_KugelV, runBallTask, fillEdgePoint},
    {kx_RadiusTool, runToolTask, fillTool},
    {kx_1Winkel, runAngleTask, fillOneAngle},
};

// Row k of the table is task k, for every task number 0 .. kLastTask.
template <size_t N>
constexpr bool everyTaskHasItsRow(const TaskEntry (&table)[N]) {
    if (N != static_cast<size_t>(kLastTask) + 1) return false;
    for (size_t k = 0; k < N; ++k)
        if (static_cast<size_t>(table[k].task) != k) return false;
    return true;
}
static_assert(everyTaskHasItsRow(kTasks), "the task table needs one row per task number, in order");

bool isTaskNumber(int32_t task) { return task >= 0 && task <= kLastTask; }

// The rectangle of window s with the zoom origin z.
TaskRectangle rectangleOf(const ScreenObjectSlot& s, const scro::ZoomOrigin& z) {
    TaskRectangle r;
    const auto at = [](double v, int32_t shift) { return static_cast<int64_t>(plat::roundToInt(v)) + shift; };
    int64_t left = at(s.x1 - 256.0, z.x);
    int64_t right = at(s.x2 - 256.0, z.x);
    int64_t bottom = at(256.0 - s.y2, -z.y);
    int64_t top = at(256.0 - s.y1, -z.y);
    if (left > right) std::swap(left, right);
    if (bottom > top) std::swap(bottom, top);
    right = std::min<int64_t>(right, kRectangleHigh);
    top = std::min<int64_t>(top, kRectangleHigh);
    left = std::max<int64_t>(left, kRectangleLow);
    bottom = std::max<int64_t>(bottom, kRectangleLow);
    r.empty = left > right || bottom > top;
    const auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    r.left = narrow(left);
    r.bottom = narrow(bottom);
    r.right = narrow(right);
    r.top = narrow(top);
    return r;
}

// Library lock held; n is a window.
Context contextOf(int32_t n, int32_t task, ReferencePoint ref) {
    Context c;
    c.n = n;
    c.task = task;
    c.ref = ref;
    const ScreenObjectSlot& w = *scro::Slot(n);
    c.z = scro::GetZoomOrigin();
    c.rect = rectangleOf(w, c.z);
    const scro::ScreenObjectStore& st = scro::Store();
    c.gX = st.edgeThresholdX;
    c.gY = st.edgeThresholdY;
    c.debugLevel = plat::profileInt("SYSTEM", "KD11", 0);
    c.param = w.taskParam;
    c.zoom = scro::zoomDivisor();
    c.px = usableOrZero(st.pixelSizeX);
    c.py = usableOrZero(st.pixelSizeY);
    const fgio::DisplayState& d = fgio::displayState();
    c.zoomCentreX = d.zoomCentreX;
    c.zoomCentreY = d.zoomCentreY;
    return c;
}

}  // namespace

TaskRectangle WindowRectangle(int32_t n) {
    kxb::LibGuard guard;
    const ScreenObjectSlot* s = scro::Slot(n);
    if (!s) return TaskRectangle{.empty = true};
    return rectangleOf(*s, scro::GetZoomOrigin());
}

int32_t RunWindowTask(int32_t n, TaskOutputs* out, ReferencePoint ref) {
    kxb::LibGuard guard;
    // Whatever settings the task reads come from one reading of each file.
    plat::ProfileReadScope settingsRead;
    const ScreenObjectSlot* s = scro::Slot(n);
    if (!s || s->kind != scro::kMeasuringWindow) return kNotAWindow;
    const bool logOn = scro::TaskLogOn();
    const double start = logOn ? plat::nowMs() : 0.0;
    const int32_t task = s->task;

    const Context c = contextOf(n, task, ref);
    int32_t result = 0;
    if (isTaskNumber(task)) result = c.rect.empty ? kNotAWindow : kTasks[task].run(c);

    if (logOn) {
        const auto elapsed = static_cast<long long>(plat::nowMs() - start);
        scro::WriteTaskLog("Tasknr: " + mov::field(task, 5) + " dauer: " + mov::field(elapsed, 10));
    }
    // The outputs follow the task number without its flag bit, also when
    // the number with it ran nothing.
    const int32_t filled = task & kTaskNumberBits;
    if (result == 0 && out != nullptr && isTaskNumber(filled)) kTasks[filled].fill(*scro::Slot(n), *out);
    return result;
}

CircleResult GetCircleResult(int32_t n) {
    kxb::LibGuard guard;
    CircleResult out;
    const ScreenObjectSlot* s = scro::Slot(n);
    if (!s) return out;
    out.radius = static_cast<float>(scro::RadiusPixelsToMm(s->radiusPx));
    out.centreX = scro::PixelToMmXNoCentre(scro::CentreOffsetX() + s->centreX);
    out.centreY = scro::PixelToMmYNoCentre(scro::CentreOffsetY() + s->centreY);
    return out;
}

float GetAngle1(int32_t n) {
    kxb::LibGuard guard;
    const ScreenObjectSlot* s = scro::Slot(n);
    return s ? static_cast<float>(s->angle1) : 0.0f;
}

float GetAngle2(int32_t n) {
    kxb::LibGuard guard;
    const ScreenObjectSlot* s = scro::Slot(n);
    return s ? static_cast<float>(s->angle2) : 0.0f;
}

}  // namespace tasks
