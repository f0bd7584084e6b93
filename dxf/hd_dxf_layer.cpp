// The overlay's layers: the picture drawing drawn once for each view into a
// picture of the target's size, which is then laid over the target as often
// as the view stays. The display keeps a layer of its own; host calls that
// draw the picture drawing into a context of their own (HD_DDIAD) keep the
// last few host targets' layers beside it, and never evict, replace or
// abandon the display's layer or the view drawn for it. A layer of the
// right view serves any target, whoever drew it.
//
// The display's views are drawn by a drawing thread of the library, so
// neither the live picture nor the host's calls wait for a view's drawing:
// a display pass waits about one pass of wall time at most, then lays the
// last layer of the drawing that may stand in, and the view shows once its
// layer is complete (a redisplay thread displays a still picture again).
// HD_DDIAD draws a view it needs in the call, on the caller's thread.
// Whoever draws holds the picture's drawer. Both threads belong to the
// library: its end (and the process's exit) ends them; a forked child makes
// its own.
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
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
    TargetFill fill;  // the target's, for a drawing that fills faces; else none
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

// A view of the picture drawing to draw into a layer, and what its pixels
// depend on.
struct LayerJob {
    ViewJob view;
    LayerKey key;
};

// A complete layer and what it holds: the snap point its drawing started
// from and the one it left.
struct Kept {
    std::unique_ptr<plat::Layer> layer;
    LayerKey key;
    dxf::Pixel from;
    dxf::Pixel to;
    bool stopped = false;
    uint64_t used = 0;  // when it was last laid over (host layers give way by it)
};

// Host targets whose layers are kept beside the display's.
constexpr size_t kHostLayers = 2;
// A display pass waits this long at most (wall time) for the view it asked
// for, whatever the load of the machine; it holds the library lock
// meanwhile.
constexpr auto kMostDisplayWait = std::chrono::milliseconds(40);
// While a host's call holds the drawer or waits for it, the drawing thread
// looks again this often before it takes the drawer.
constexpr auto kCallerSlice = std::chrono::milliseconds(1);

struct Layers {
    std::mutex mutex;  // guards everything below; taken after the picture's drawer
    std::condition_variable changed;  // a view asked for, a layer complete, a redisplay due, the end

    std::optional<Kept> display;
    std::array<std::optional<Kept>, kHostLayers> host;
    uint64_t useClock = 0;
    uint64_t drawings = 0;
    uint64_t displayDrawings = 0;
    uint64_t completed = 0;
    LayerRecord lastCompleted;
    // A host's view that no layer could be had for (the memory): drawn
    // straight in the call.
    std::optional<LayerKey> straight;

    // The drawing of a layer under way (the picture's drawer held): by the
    // drawing thread or by a host's call.
    bool drawing = false;
    LayerKey drawingKey;

    // The threads of the library and the newest view asked of the drawing
    // thread, not begun yet.
    std::unique_ptr<std::thread> drawingThread;
    std::unique_ptr<std::thread> redisplayThread;
    bool ending = false;  // the threads are being ended: nothing is asked of them
    std::optional<LayerJob> posted;
    // The view a display asked for last, and whether it has to be shown
    // again once it is complete (a still picture): the redisplay thread
    // calls `redisplay` then.
    std::optional<LayerKey> asked;
    std::optional<LayerKey> unshown;
    void (*redisplay)() = nullptr;
    bool redisplayDue = false;
};

Layers& layers() {
    static Layers* l = new Layers;  // lives to the end of the process: its threads are ended before that
    return *l;
}

// Threads of the overlay that run now (their functions begun and not ended).
std::atomic<int> g_threadsRunning{0};

Drawer& pictureDrawer() { return detail::overlay().pictureDrawer; }

// The layer of the view, wherever it is kept (layers' mutex held).
Kept* find(Layers& l, const LayerKey& key) {
    if (l.display && l.display->key == key) return &*l.display;
    for (auto& h : l.host)
        if (h && h->key == key) return &*h;
    return nullptr;
}

// The display takes the view's layer over from a host target where one has
// it, giving its own in exchange (layers' mutex held).
Kept* displayFind(Layers& l, const LayerKey& key) {
    if (l.display && l.display->key == key) return &*l.display;
    for (auto& h : l.host)
        if (h && h->key == key) {
            std::swap(h, l.display);
            return &*l.display;
        }
    return nullptr;
}

// The last complete layer that may stand in for the display's view.
const Kept* standIn(const Layers& l, const LayerKey& key) {
    if (l.display && l.display->key.mayStandInFor(key)) return &*l.display;
    const Kept* best = nullptr;
    for (const auto& h : l.host)
        if (h && h->key.mayStandInFor(key) && (!best || h->used > best->used)) best = &*h;
    return best;
}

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
    if (picture.fillsFaces) j.key.fill = j.view.fill;
    j.key.debugArcs = plat::profileInt("SYSTEM", "DEBUGDXF", 0);
    return j;
}

// Draws the job's view into a layer of its own and, once drawn, keeps it:
// as the display's layer, or in place of the host layer laid over least
// lately (the picture's drawer held, the layers' mutex not).
ViewDrawn drawLayer(Layers& l, const LayerJob& job, dxf::DrawDeadline& deadline, bool forDisplay) {
    {
        std::lock_guard lock(l.mutex);
        ++l.drawings;
        if (forDisplay) ++l.displayDrawings;
    }
    auto layer = std::make_unique<plat::Layer>();
    if (!layer->reset(job.key.size.width, job.key.size.height)) {
        std::lock_guard lock(l.mutex);
        l.straight = job.key;
        l.changed.notify_all();
        return {};
    }
    TakeFill(layer->dc(), job.view.fill);
    const ViewDrawn drawn = DrawView(job.view, layer->dc(), deadline);
    if (!drawn.drawn) return drawn;
    layer->pack();
    std::optional<Kept> retired;  // freed after the mutex
    std::lock_guard lock(l.mutex);
    Kept k{std::move(layer), job.key, job.view.from, drawn.to, drawn.stopped, ++l.useClock};
    std::optional<Kept>* slot = &l.display;
    if (!forDisplay) {
        slot = &l.host[0];
        for (auto& h : l.host)
            if (!h || (*slot && h->used < (*slot)->used)) slot = &h;
    }
    retired = std::move(*slot);
    *slot = std::move(k);
    ++l.completed;
    l.lastCompleted.from = job.view.from;
    l.lastCompleted.to = drawn.to;
    l.lastCompleted.stopped = drawn.stopped;
    if (l.unshown == job.key) {
        l.unshown.reset();
        if (l.redisplay && !l.ending) l.redisplayDue = true;
    }
    l.changed.notify_all();
    return drawn;
}

// Calls the redisplay asked for, each time it is due, until the end. It
// takes the library lock first and calls nothing once the end has begun.
void redisplayThread() noexcept {
    Layers& l = layers();
    std::unique_lock lock(l.mutex);
    for (;;) {
        l.changed.wait(lock, [&] { return l.redisplayDue || l.ending; });
        if (l.ending) break;
        l.redisplayDue = false;
        void (*redisplay)() = l.redisplay;
        lock.unlock();
        try {
            kxb::LibGuard guard;
            bool ending = false;
            {
                std::lock_guard again(l.mutex);
                ending = l.ending;
            }
            if (!ending && redisplay) redisplay();
        } catch (...) {
            exinfo::LogException("drawOverlayRedisplay");
        }
        lock.lock();
    }
    g_threadsRunning.fetch_sub(1);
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
// views as they complete). It never takes the library lock, and lets a
// host's call that waits for the drawer have it first.
void drawingThread() noexcept {
    Layers& l = layers();
    Drawer& drawer = pictureDrawer();
    startFonts();
    std::unique_lock lock(l.mutex);
    for (;;) {
        l.changed.wait(lock, [&] { return l.posted.has_value() || l.ending; });
        if (l.ending) break;
        if (drawer.callers.load() > 0) {
            l.changed.wait_for(lock, kCallerSlice);
            continue;
        }
        // A change of the content or the end moves this on: the drawing
        // under way ends within one entity.
        const uint64_t claims = drawer.claims.load();
        lock.unlock();
        ViewDrawn drawn;
        {
            std::unique_lock held(drawer.mutex);
            lock.lock();
            std::optional<LayerJob> job = std::move(l.posted);
            l.posted.reset();
            const bool current = job && job->view.content == drawer.content.load() && !l.ending;
            if (current && !find(l, job->key)) {
                l.drawing = true;
                l.drawingKey = job->key;
                lock.unlock();
                dxf::DrawDeadline deadline(kMaxDrawProcessorMs);
                deadline.watch(drawer.claims, claims);
                try {
                    drawn = drawLayer(l, *job, deadline, /*forDisplay=*/true);
                } catch (...) {
                    exinfo::LogException("drawOverlayLayer");
                }
                lock.lock();
                l.drawing = false;
                if (deadline.abandoned() && !l.posted && !l.ending && job->view.content == drawer.content.load())
                    l.posted = std::move(job);
                l.changed.notify_all();
            }
            lock.unlock();
        }
        TellStopped(drawn);
        lock.lock();
    }
    g_threadsRunning.fetch_sub(1);
}

void endAtExit() noexcept;

// A forked child has none of its parent's threads: it makes its own at its
// first display. The drawer may have been held by the parent's drawing
// thread at the fork; in the child nobody holds it.
// The library lock is taken first, so that the child does not start
// with a redisplay's hold of it.
void beforeFork() noexcept {
    kxb::libraryLock().lock();
    layers().mutex.lock();
}
void afterForkInParent() noexcept {
    layers().mutex.unlock();
    kxb::libraryLock().unlock();
}
void afterForkInChild() noexcept {
    Layers& l = layers();
    // Threads of the parent: nothing to join, detach or free here (their
    // handles are kept, untouched).
    static std::thread* parents[2];
    parents[0] = l.drawingThread.release();
    parents[1] = l.redisplayThread.release();
    l.drawing = false;
    l.ending = false;
    l.posted.reset();
    l.redisplayDue = false;
    g_threadsRunning.store(0);
    // Their waits on the condition are the parent's too: it starts afresh.
    new (&l.changed) std::condition_variable;
    Drawer& drawer = pictureDrawer();
    new (&drawer.mutex) std::mutex;
    drawer.callers.store(0);
    l.mutex.unlock();
    kxb::libraryLock().unlock();
}

// Makes the threads unless they run or are being ended (layers' mutex held).
bool ensureThreads(Layers& l) {
    if (l.ending) return false;
    if (l.drawingThread) return true;
    static std::once_flag registered;
    std::call_once(registered, [] {
        // Whatever the threads use is made before this (the settings read
        // for the view, the process's fonts started here): at exit they are
        // ended before it is destroyed.
        startFonts();
        std::atexit(&endAtExit);
        ::pthread_atfork(&beforeFork, &afterForkInParent, &afterForkInChild);
    });
    g_threadsRunning.fetch_add(2);
    l.drawingThread = std::make_unique<std::thread>(drawingThread);
    l.redisplayThread = std::make_unique<std::thread>(redisplayThread);
    ::pthread_setname_np(l.drawingThread->native_handle(), "zvk-overlay");
    ::pthread_setname_np(l.redisplayThread->native_handle(), "zvk-redisplay");
    return true;
}

// Asks the drawing thread for the view (layers' mutex held), unless it is
// asked for or drawn already.
void post(Layers& l, const LayerJob& job) {
    if ((l.posted && l.posted->key == job.key) || (l.drawing && l.drawingKey == job.key)) return;
    if (!ensureThreads(l)) return;
    l.posted = job;
    l.changed.notify_all();
}

void endAtExit() noexcept { EndOverlayThreads(); }

}  // namespace

void displayOverlay(plat::Dc& dc, void (*redisplay)()) {
    kxb::LibGuard guard;
    KX_DXF_Object& picture = prepareDisplay(dc);
    if (!PictureDrawing() || !dc.ok()) return;
    const LayerJob job = layerJob(picture, dc);
    Layers& l = layers();
    std::unique_lock lock(l.mutex);
    const Kept* shown = displayFind(l, job.key);
    if (!shown) {
        l.asked = job.key;
        post(l, job);
        // Waited for while it is drawn, or about to be begun by a drawing
        // thread that draws nothing else: about one pass at most. (A
        // thread still drawing an older view completes that first.)
        const auto until = std::chrono::steady_clock::now() + kMostDisplayWait;
        l.changed.wait_until(lock, until, [&] {
            const bool inHand = (l.drawing && l.drawingKey == job.key) ||
                                (!l.drawing && l.posted && l.posted->key == job.key);
            return find(l, job.key) || !inHand;
        });
        shown = displayFind(l, job.key);
    }
    if (!shown) {
        shown = standIn(l, job.key);
        l.unshown = job.key;
        l.redisplay = redisplay;
    }
    if (shown) {
        dc.overlay(*shown->layer);
        picture.snap.lastDrawnPoint = shown->to;
    }
}

void drawOverlay(plat::Dc& dc) {
    dxf::DrawDeadline deadline(kMaxDrawProcessorMs);
    kxb::LibGuard guard;
    KX_DXF_Object& picture = prepareDisplay(dc);
    if (!PictureDrawing() || !dc.ok()) return;
    const LayerJob job = layerJob(picture, dc);
    Layers& l = layers();
    auto layOver = [&](Kept& k) {
        dc.overlay(*k.layer);
        k.used = ++l.useClock;
        return k.to;
    };
    {
        std::lock_guard lock(l.mutex);
        if (Kept* k = find(l, job.key)) {
            picture.snap.lastDrawnPoint = layOver(*k);
            return;
        }
    }
    // Drawn in the call, the library lock let go: after a drawing of the
    // display's under way, which it leaves to complete (or which is this
    // very view).
    Drawer& drawer = *job.view.drawer;
    deadline.watch(drawer.content, job.view.content);
    ViewDrawn drawn;
    std::optional<dxf::Pixel> handedOn;
    {
        kxb::ReleaseAllGuard unlocked;
        Claim held(drawer);
        std::unique_lock lock(l.mutex);
        if (!find(l, job.key) && l.straight != job.key) {
            l.drawing = true;
            l.drawingKey = job.key;
            lock.unlock();
            drawn = drawLayer(l, job, deadline, /*forDisplay=*/false);
            lock.lock();
            l.drawing = false;
            l.changed.notify_all();
        }
        if (Kept* k = find(l, job.key)) {
            handedOn = layOver(*k);
        } else if (l.straight == job.key) {
            lock.unlock();
            drawn = DrawView(job.view, dc, deadline);
            if (drawn.drawn) handedOn = drawn.to;
        }
    }
    if (handedOn && drawer.content.load() == job.view.content) picture.snap.lastDrawnPoint = *handedOn;
    TellStopped(drawn);
}

bool WaitForDisplayLayer(double timeoutMs) {
    Layers& l = layers();
    std::unique_lock lock(l.mutex);
    return l.changed.wait_for(lock, std::chrono::duration<double, std::milli>(timeoutMs),
                              [&] { return !l.asked || find(l, *l.asked); });
}

void EndOverlayThreads() {
    Layers& l = layers();
    std::unique_ptr<std::thread> drawing, redisplay;
    {
        // With the library lock: no redisplay is under way, and none
        // begins after this.
        kxb::LibGuard guard;
        std::lock_guard lock(l.mutex);
        if (!l.drawingThread || l.ending) return;
        l.ending = true;
        l.posted.reset();
        l.unshown.reset();
        l.redisplayDue = false;
        pictureDrawer().claims.fetch_add(1);  // a drawing under way ends at its next check
        drawing = std::move(l.drawingThread);
        redisplay = std::move(l.redisplayThread);
        l.changed.notify_all();
    }
    {
        kxb::ReleaseAllGuard unlocked;
        drawing->join();
        redisplay->join();
    }
    std::lock_guard lock(l.mutex);
    l.ending = false;
}

int OverlayThreadsRunning() { return g_threadsRunning.load(); }

LayerRecord DisplayLayerRecord() {
    Layers& l = layers();
    std::lock_guard lock(l.mutex);
    LayerRecord r = l.lastCompleted;
    r.drawings = l.drawings;
    r.completed = l.completed;
    r.displayDrawings = l.displayDrawings;
    return r;
}

uint64_t LayerDrawings() { return DisplayLayerRecord().drawings; }

size_t LayerBytes() {
    Layers& l = layers();
    std::lock_guard lock(l.mutex);
    size_t bytes = l.display ? l.display->layer->bytes() : 0;
    for (const auto& h : l.host)
        if (h) bytes += h->layer->bytes();
    return bytes;
}

void DrawPictureDirectlyForTest(plat::Dc& dc) {
    dxf::DrawDeadline deadline(kMaxDrawProcessorMs);
    kxb::LibGuard guard;
    KX_DXF_Object& picture = prepareDisplay(dc);
    DrawStraight(TakeView(picture, dc.size(), FillOf(dc)), dc, deadline);
}

}  // namespace hd
