// The display's layer: the picture drawing drawn once for each view into a
// picture of the display's size, which every display lays over the
// picture. The display's views are drawn by a drawing thread of their own,
// so neither the live picture nor the host's calls wait for a view's
// drawing; HD_DDIAD draws a view it needs in the call, on the caller's
// thread. Whoever draws holds the picture's drawer and draws into the spare
// layer, which then becomes the layer shown.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_internal.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/dc.h"
#include "platform/exceptioninfo.h"
#include "platform/profile.h"
#include "platform/window.h"

namespace hd {

using detail::Claim;
using detail::Drawer;
using detail::DrawStraight;
using detail::DrawView;
using detail::FillOf;
using detail::TakeFill;
using detail::TakeView;
using detail::TargetFill;
using detail::TellStopped;
using detail::ViewDrawn;
using detail::ViewJob;
using detail::ViewNumbers;

namespace {

// What a layer's pixels depend on.
struct LayerKey {
    const void* drawing = nullptr;
    uint64_t loaded = 0;
    uint64_t content = 0;
    std::array<double, 16> view{};
    plat::Size size;
    TargetFill fill;
    int32_t debugArcs = 0;
    // The view's numbers compare by their bits: a number that is not one
    // equals itself, so it cannot make every display draw anew.
    bool operator==(const LayerKey& o) const {
        return drawing == o.drawing && loaded == o.loaded && content == o.content &&
               std::memcmp(view.data(), o.view.data(), sizeof view) == 0 && size == o.size && fill == o.fill &&
               debugArcs == o.debugArcs;
    }
    // A layer of the same drawing loaded and target size may stand in for
    // this view's until that is complete.
    bool mayStandInFor(const LayerKey& o) const {
        return drawing == o.drawing && loaded == o.loaded && size == o.size;
    }
};

// A view of the picture drawing to draw into the layer, and what its
// pixels depend on.
struct LayerJob {
    ViewJob view;
    LayerKey key;
};

// The largest target the layer serves (64 MB); a larger one is drawn into
// straight.
constexpr int64_t kMostLayerPixels = int64_t{4096} * 4096;
// A display waits this long at most for a view the drawing thread has in
// hand, however little processor time that thread was given meanwhile.
constexpr double kMostDisplayWaitMs = 1000.0;
// How often a waiting display looks at the drawing thread's processor time.
constexpr auto kWaitSlice = std::chrono::milliseconds(2);

struct DisplayLayer {
    std::mutex mutex;  // guards everything below; taken after the picture's drawer
    std::condition_variable changed;  // a view asked for, a drawing ended, a redisplay due

    // The layer shown and what it holds: the snap point its drawing started
    // from and the one it left.
    std::unique_ptr<plat::Layer> shown = std::make_unique<plat::Layer>();
    std::optional<LayerKey> shownKey;
    dxf::Pixel from;
    dxf::Pixel to;
    bool stopped = false;
    // Drawn into by whoever holds the picture's drawer (and only by it),
    // then swapped with `shown`.
    std::unique_ptr<plat::Layer> spare = std::make_unique<plat::Layer>();
    uint64_t drawings = 0;
    uint64_t completed = 0;
    // A view that no layer could be had for (the memory): drawn straight.
    std::optional<LayerKey> straight;

    // The drawing thread and the newest view asked of it, not begun yet.
    bool threadMade = false;
    plat::ThreadCpuClock threadClock;
    std::optional<LayerJob> posted;
    // The drawing of the layer under way: by the drawing thread or by a call.
    bool drawing = false;
    bool byThread = false;
    LayerKey drawingKey;
    double drawingFromMs = 0.0;  // the drawing thread's processor time when it began

    // A display that laid an older layer over its view: what it asked to
    // be displayed again once that view's layer is complete. A thread of its
    // own calls it, so the drawing thread never waits for the library lock.
    std::optional<LayerKey> unshown;
    void (*redisplay)() = nullptr;
    bool redisplayDue = false;
    bool redisplayThreadMade = false;
};

DisplayLayer& displayLayer() {
    static DisplayLayer* layer = new DisplayLayer;  // the drawing and live threads may use it at exit
    return *layer;
}

Drawer& pictureDrawer() { return detail::overlay().pictureDrawer; }

bool tooLarge(plat::Size size) { return int64_t{size.width} * size.height > kMostLayerPixels; }

// The display's own steps before it draws: the area follows the window, the
// picture holder is drawn in display mode (library lock held).
KX_DXF_Object& prepareDisplay(plat::Dc& dc) {
    OverlayState& st = State();
    if (const int32_t window = dc.windowId()) {
        if (const auto size = plat::windowClientSize(window)) {
            st.areaWidth = size->width;
            st.areaHeight = size->height;
        }
    }
    KX_DXF_Object& picture = PictureHolder();
    picture.displayMode = true;
    return picture;
}

// The picture's view for the target (library lock held).
LayerJob layerJob(KX_DXF_Object& picture, const plat::Dc& dc) {
    LayerJob j;
    j.view = TakeView(picture, dc.size(), FillOf(dc));
    j.key.drawing = j.view.drawing;
    j.key.loaded = picture.loaded;
    j.key.content = picture.content;
    j.key.view = ViewNumbers(j.view.map, j.view.angles);
    j.key.size = j.view.size;
    j.key.fill = j.view.fill;
    j.key.debugArcs = plat::profileInt("SYSTEM", "DEBUGDXF", 0);
    return j;
}

void redisplayThread() noexcept;

// Has the redisplay called (layer's mutex held).
void askRedisplay(DisplayLayer& l) {
    l.redisplayDue = true;
    if (!l.redisplayThreadMade) {
        std::thread(redisplayThread).detach();
        l.redisplayThreadMade = true;
    }
    l.changed.notify_all();
}

// Draws the job's view into the spare layer and, once drawn, makes it the
// layer shown (the picture's drawer held, the layer's mutex not).
ViewDrawn drawLayer(DisplayLayer& l, const LayerJob& job, dxf::DrawDeadline& deadline) {
    {
        std::lock_guard lock(l.mutex);
        ++l.drawings;
    }
    plat::Layer& layer = *l.spare;
    if (!layer.reset(job.key.size.width, job.key.size.height)) {
        std::lock_guard lock(l.mutex);
        l.straight = job.key;
        l.changed.notify_all();
        return {};
    }
    TakeFill(layer.dc(), job.key.fill);
    const ViewDrawn drawn = DrawView(job.view, layer.dc(), deadline);
    if (!drawn.drawn) return drawn;
    layer.finish();
    std::unique_ptr<plat::Layer> retired;  // freed after the mutex
    std::lock_guard lock(l.mutex);
    std::swap(l.spare, l.shown);
    ++l.completed;
    l.shownKey = job.key;
    l.from = job.view.from;
    l.to = drawn.to;
    l.stopped = drawn.stopped;
    if (l.unshown == job.key) {
        l.unshown.reset();
        if (l.redisplay) askRedisplay(l);
    }
    // A layer of another size is not kept beside the one shown.
    if (l.spare->size() != l.shown->size()) {
        retired = std::move(l.spare);
        l.spare = std::make_unique<plat::Layer>();
    }
    l.changed.notify_all();
    return drawn;
}

// Calls the redisplay asked for, each time it is due (never ends).
void redisplayThread() noexcept {
    DisplayLayer& l = displayLayer();
    std::unique_lock lock(l.mutex);
    for (;;) {
        l.changed.wait(lock, [&] { return l.redisplayDue; });
        l.redisplayDue = false;
        void (*redisplay)() = l.redisplay;
        lock.unlock();
        try {
            redisplay();
        } catch (...) {
            exinfo::LogException("drawOverlayRedisplay");
        }
        lock.lock();
    }
}

// The first text a process or thread draws starts the fonts (tens of
// milliseconds): the drawing thread does that before its first view, so
// that the time a view takes is its own.
void startFonts() noexcept {
    try {
        plat::Layer layer;
        if (!layer.reset(16, 16)) return;
        layer.dc().setFont(plat::Font{"Courier New", 12, 400, 0});
        layer.dc().textOut(0, 0, "0");
    } catch (...) {
        exinfo::LogException("drawOverlayFonts");
    }
}

// The drawing thread: draws the newest view asked for, one after the
// other; a view asked for while another is drawn waits for it (so a view
// that takes long is shown before the next, and the layer follows the
// views as they complete). It never takes the library lock.
void drawingThread() noexcept {
    DisplayLayer& l = displayLayer();
    Drawer& drawer = pictureDrawer();
    startFonts();
    std::unique_lock lock(l.mutex);
    l.threadClock = plat::ThreadCpuClock::ofThisThread();
    for (;;) {
        l.changed.wait(lock, [&] { return l.posted.has_value(); });
        // A call that holds the drawer (or waits for it) claimed it after
        // this: the view is put back and drawn once the call is done.
        const uint64_t claims = drawer.claims.load();
        lock.unlock();
        ViewDrawn drawn;
        {
            std::unique_lock held(drawer.mutex);
            lock.lock();
            std::optional<LayerJob> job = std::move(l.posted);
            l.posted.reset();
            const bool current = job && job->view.content == drawer.content.load();
            if (current && l.shownKey != job->key) {
                l.drawing = true;
                l.byThread = true;
                l.drawingKey = job->key;
                l.drawingFromMs = l.threadClock.ms();
                lock.unlock();
                dxf::DrawDeadline deadline(kMaxDrawProcessorMs);
                deadline.watch(drawer.claims, claims);
                try {
                    drawn = drawLayer(l, *job, deadline);
                } catch (...) {
                    exinfo::LogException("drawOverlayLayer");
                }
                lock.lock();
                l.drawing = false;
                if (deadline.abandoned() && !l.posted && job->view.content == drawer.content.load())
                    l.posted = std::move(job);
                l.changed.notify_all();
            }
            lock.unlock();
        }
        TellStopped(drawn);
        lock.lock();
    }
}

// Asks the drawing thread for the view (layer's mutex held), unless it is
// asked for or drawn already.
void post(DisplayLayer& l, const LayerJob& job) {
    if ((l.posted && l.posted->key == job.key) || (l.drawing && l.drawingKey == job.key)) return;
    l.posted = job;
    if (!l.threadMade) {
        std::thread(drawingThread).detach();
        l.threadMade = true;
    }
    l.changed.notify_all();
}

// Waits while the drawing thread has the view in hand (asked for and about
// to be begun, or drawn) and has spent less than a display's share of
// processor time on it (layer's mutex held).
void waitForView(DisplayLayer& l, std::unique_lock<std::mutex>& lock, const LayerKey& key) {
    const double until = plat::nowMs() + kMostDisplayWaitMs;
    while (l.shownKey != key && plat::nowMs() < until) {
        bool inHand;
        if (l.drawing)
            inHand = l.byThread && l.drawingKey == key &&
                     l.threadClock.ms() - l.drawingFromMs < kDisplayWaitProcessorMs;
        else
            inHand = l.posted && l.posted->key == key && pictureDrawer().callers.load() == 0;
        if (!inHand) break;
        l.changed.wait_for(lock, kWaitSlice);
    }
}

}  // namespace

void displayOverlay(plat::Dc& dc, void (*redisplay)()) {
    kxb::LibGuard guard;
    KX_DXF_Object& picture = prepareDisplay(dc);
    if (!PictureDrawing() || !dc.ok()) return;
    const LayerJob job = layerJob(picture, dc);
    DisplayLayer& l = displayLayer();
    std::unique_lock lock(l.mutex);
    if (tooLarge(job.key.size) || l.straight == job.key) {
        // Drawn in the pass, as no layer serves it.
        lock.unlock();
        dxf::DrawDeadline deadline(kMaxDrawProcessorMs);
        TellStopped(DrawStraight(job.view, dc, deadline, /*keepLock=*/true));
        return;
    }
    if (l.shownKey != job.key) {
        post(l, job);
        waitForView(l, lock, job.key);
    }
    if (l.shownKey && l.shownKey->mayStandInFor(job.key)) {
        dc.overlay(*l.shown);
        picture.snap.lastDrawnPoint = l.to;
    }
    if (l.shownKey != job.key) {
        l.unshown = job.key;
        l.redisplay = redisplay;
    }
}

void drawOverlay(plat::Dc& dc) {
    dxf::DrawDeadline deadline(kMaxDrawProcessorMs);
    kxb::LibGuard guard;
    KX_DXF_Object& picture = prepareDisplay(dc);
    if (!PictureDrawing() || !dc.ok()) return;
    const LayerJob job = layerJob(picture, dc);
    if (tooLarge(job.key.size)) {
        TellStopped(DrawStraight(job.view, dc, deadline));
        return;
    }
    DisplayLayer& l = displayLayer();
    bool endOthers = true;
    {
        std::lock_guard lock(l.mutex);
        if (l.shownKey == job.key) {
            dc.overlay(*l.shown);
            picture.snap.lastDrawnPoint = l.to;
            return;
        }
        // The drawing thread draws this very view: it is waited for.
        endOthers = !(l.drawing && l.drawingKey == job.key);
    }
    Drawer& drawer = *job.view.drawer;
    deadline.watch(drawer.content, job.view.content);
    ViewDrawn drawn;
    std::optional<dxf::Pixel> handedOn;
    {
        kxb::ReleaseAllGuard unlocked;
        Claim held(drawer, endOthers);
        std::unique_lock lock(l.mutex);
        if (l.shownKey != job.key && l.straight != job.key) {
            l.drawing = true;
            l.byThread = false;
            l.drawingKey = job.key;
            lock.unlock();
            drawn = drawLayer(l, job, deadline);
            lock.lock();
            l.drawing = false;
            l.changed.notify_all();
        }
        if (l.shownKey == job.key) {
            dc.overlay(*l.shown);
            handedOn = l.to;
        } else if (l.straight == job.key) {
            lock.unlock();
            drawn = DrawView(job.view, dc, deadline);
            if (drawn.drawn) handedOn = drawn.to;
        }
    }
    if (handedOn && drawer.content.load() == job.view.content) picture.snap.lastDrawnPoint = *handedOn;
    TellStopped(drawn);
}

LayerRecord DisplayLayerRecord() {
    DisplayLayer& l = displayLayer();
    std::lock_guard lock(l.mutex);
    return {l.drawings, l.completed, l.from, l.to, l.stopped};
}

uint64_t LayerDrawings() { return DisplayLayerRecord().drawings; }

void DrawPictureDirectlyForTest(plat::Dc& dc) {
    dxf::DrawDeadline deadline(kMaxDrawProcessorMs);
    kxb::LibGuard guard;
    KX_DXF_Object& picture = prepareDisplay(dc);
    DrawStraight(TakeView(picture, dc.size(), FillOf(dc)), dc, deadline);
}

}  // namespace hd
