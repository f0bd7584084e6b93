#include "station/kxb_output.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "picture/io.h"
#include "picture/liblock.h"
#include "platform/avi.h"
#include "platform/bmpfile.h"
#include "platform/exceptioninfo.h"
#include "platform/guarded_step.h"
#include "platform/numeric.h"
#include "platform/window.h"

namespace kxb {

namespace {

// The clipboard receives this much of the window from the scroll offsets on,
// whatever the picture size.
constexpr int kClipboardSide = 512;
// Printed widths up to this many printer pixels take the picture in one
// stretched rectangle; wider prints go in tiles of about this size.
constexpr int64_t kMaxStretchedPrint = 500;
constexpr int64_t kPrintSide = fgio::kDisplayBitmapSide;  // the main display bitmap
// Recordings: frames of 256 x 256, each view scaled to fit.
constexpr int kRecordingFrameSide = 256;
constexpr int32_t kMaxFrameTimeMs = 60000;  // the writer's limit
constexpr double kMmPerInch = 25.4;
// Where the stamp of a recorded view starts, back from the frame's corner.
constexpr int kStampLeftOfCorner = 160;
constexpr int kStampAboveCorner = 15;

// Requests and the running recording as the views see them. Flags are
// atomics; everything else, and every change of a flag, happens under the
// library lock. Made once and never destroyed: a live pass may still display
// while the process exits.
struct Output {
    std::atomic<bool> clipboard{false};
    std::atomic<bool> print{false};
    std::atomic<bool> file{false};
    PrintMargins margins;
    bool square = false;
    std::string target;
    uint64_t recording = 0;      // the running recording's number, 0 while none runs
    uint64_t lastRecording = 0;  // the number the last recording was given
    int32_t frameSide = 0;       // the frame bitmap's side, fixed per recording
    int32_t frameTimeMs = 0;
    bool finishAtExitRegistered = false;
};

Output& output() {
    static Output* const o = new Output;
    return *o;
}

// ---- Writing, outside the library lock ------------------------------------------
// A view takes its picture under the library lock and hands it over here;
// the file is written and synced by the thread that handed it over once that
// thread holds the library lock no more (still inside the call that
// displayed), or by another thread that is writing at that moment. Files
// are written in the order the views handed them over. So no locked call
// ever waits for a disk.

struct WriteJob {
    enum class Kind { Print, Bitmap, StartRecording, Frame, FinishRecording };
    Kind kind = Kind::Bitmap;
    uint64_t recording = 0;  // the recording a job of a recording belongs to
    std::string target;
    int32_t frameTimeMs = 0;
    plat::Image picture;
    plat::PrintJob page;  // a print: the page (without a host printing writes a file)
};

struct Writing {
    std::mutex queueMutex;  // guards jobs; held for moments only
    std::deque<WriteJob> jobs;
    std::mutex fileMutex;   // held by the one thread writing; guards the writer
    std::unique_ptr<plat::AviWriter> writer;
    uint64_t writerRecording = 0;
    // A recording whose file failed (it was not started, or a frame could
    // not be written and the file was completed): the views end it.
    std::atomic<uint64_t> failedRecording{0};
    std::atomic<int32_t> framesWritten{0};
};

Writing& writing() {
    static Writing* const w = new Writing;
    return *w;
}

// Ends the writer's recording; throws when the file could not be completed.
void finishWriter(Writing& w) {
    std::unique_ptr<plat::AviWriter> writer = std::move(w.writer);
    w.writerRecording = 0;
    if (writer && !writer->finish())
        throw std::runtime_error("recording \"" + writer->fileName + "\" could not be completed");
}

void startWriter(Writing& w, const WriteJob& job) {
    if (w.writer) finishWriter(w);
    auto writer = std::make_unique<plat::AviWriter>();
    writer->fileName = job.target;
    writer->width = kRecordingFrameSide;
    writer->height = kRecordingFrameSide;
    writer->stretch = true;
    writer->frameTimeMs = job.frameTimeMs;
    if (!writer->start(job.picture)) {
        w.failedRecording.store(job.recording);
        throw std::runtime_error("recording \"" + job.target + "\" could not be started");
    }
    w.writer = std::move(writer);
    w.writerRecording = job.recording;
    w.framesWritten.store(1);
}

void addWriterFrame(Writing& w, const WriteJob& job) {
    if (!w.writer || w.writerRecording != job.recording) return;
    if (w.writer->addFrame(job.picture)) {
        w.framesWritten.store(w.writer->frameCount());
        return;
    }
    // The writer keeps what was written; the file is completed and the
    // recording ends rather than failing on every view from now on.
    const std::string name = w.writer->fileName;
    const int frame = w.writer->frameCount() + 1;
    w.failedRecording.store(job.recording);
    try {
        finishWriter(w);
    } catch (...) {
    }
    throw std::runtime_error("frame " + std::to_string(frame) + " of recording \"" + name +
                             "\" could not be written; the recording ended");
}

// Writes one job (file mutex held); failures are logged under the step of
// the view that asked for it.
void writeJob(Writing& w, const WriteJob& job) {
    switch (job.kind) {
        case WriteJob::Kind::Print:
            exinfo::guarded("KXB_DisplayKopyPrint", [&] { plat::printPage(job.page); });
            return;
        case WriteJob::Kind::Bitmap:
            exinfo::guarded("KXB_DisplayFile", [&] {
                if (!plat::writeBmp(job.target, job.picture, 24))
                    throw std::runtime_error("bitmap file \"" + job.target + "\" could not be written");
            });
            return;
        case WriteJob::Kind::StartRecording:
            exinfo::guarded("KXB_DisplayFile", [&] { startWriter(w, job); });
            return;
        case WriteJob::Kind::Frame:
            exinfo::guarded("KXB_DisplayKopyPrint", [&] { addWriterFrame(w, job); });
            return;
        case WriteJob::Kind::FinishRecording:
            exinfo::guarded("KXB_DisplayKopyPrint", [&] {
                if (w.writer && w.writerRecording == job.recording) finishWriter(w);
            });
            return;
    }
}

// Writes every job handed over, file mutex held.
void writeQueued(Writing& w) {
    for (;;) {
        WriteJob job;
        {
            std::lock_guard queue(w.queueMutex);
            if (w.jobs.empty()) return;
            job = std::move(w.jobs.front());
            w.jobs.pop_front();
        }
        writeJob(w, job);
    }
}

bool jobsWaiting(Writing& w) {
    std::lock_guard queue(w.queueMutex);
    return !w.jobs.empty();
}

// Runs with the library lock released. A thread that finds another one
// writing leaves its jobs to it: that one looks for more before it stops.
void writePending() noexcept {
    Writing& w = writing();
    while (jobsWaiting(w)) {
        std::unique_lock files(w.fileMutex, std::try_to_lock);
        if (!files.owns_lock()) return;
        writeQueued(w);
    }
}

// Library lock held: the job is written once this thread lets the lock go.
void handOver(WriteJob job) {
    Writing& w = writing();
    {
        std::lock_guard queue(w.queueMutex);
        w.jobs.push_back(std::move(job));
    }
    runWhenUnlocked(&writePending);
}

// Whether a recording runs; one whose file failed has ended. Library lock held.
bool recordingRuns(Output& o) {
    if (o.recording != 0 && writing().failedRecording.load() == o.recording) {
        o.recording = 0;
        o.frameSide = 0;
    }
    return o.recording != 0;
}

// A bitmap of the platform's registry for the length of a scope.
class ScratchBitmap {
public:
    explicit ScratchBitmap(int side) : id_(plat::createBitmap(side, side)) {}
    ~ScratchBitmap() {
        if (id_ != 0) plat::deleteBitmap(id_);
    }
    ScratchBitmap(const ScratchBitmap&) = delete;
    ScratchBitmap& operator=(const ScratchBitmap&) = delete;
    int32_t id() const { return id_; }

private:
    int32_t id_;
};

// side x side pixels of the window from (x, y) on, copied through a bitmap
// as a screen copy would be; what lies outside the window stays black.
plat::Image windowPart(const plat::Dc& window, int x, int y, int side) {
    if (!plat::imageSizeAllowed(side, side))
        throw std::runtime_error("picture size " + std::to_string(side) + " cannot be copied");
    ScratchBitmap bitmap(side);
    if (bitmap.id() == 0) throw std::runtime_error("no bitmap of " + std::to_string(side) + " pixels");
    plat::Dc into = plat::Dc::forBitmap(bitmap.id());
    into.bitBlt(0, 0, side, side, window, x, y);
    return plat::bitmapImage(bitmap.id());
}

int clampToInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

plat::Rect rectSpanning(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return {clampToInt(left), clampToInt(top), clampToInt(right), clampToInt(bottom)};
}

int64_t scaled(int64_t printed, int64_t sourcePixels) {
    return plat::roundToInt64(static_cast<double>(printed) * static_cast<double>(sourcePixels) /
                              static_cast<double>(kPrintSide));
}

PrintMargins nonNegative(const PrintMargins& m) {
    return {std::max(m.left, 0), std::max(m.right, 0), std::max(m.top, 0), std::max(m.bottom, 0)};
}

// A recording still running when the process ends is completed, not left
// with its sizes unwritten; what views handed over is written first.
void finishRecordingAtExit() {
    Writing& w = writing();
    std::lock_guard files(w.fileMutex);
    writeQueued(w);
    try {
        finishWriter(w);
    } catch (...) {
    }
}

// ---- The four channels (library lock held) ------------------------------------

void serveClipboard(const fgio::DisplayState& d, const plat::Dc& window) {
    if (!output().clipboard.exchange(false)) return;
    // A clipboard that cannot be opened drops the copy.
    plat::copyPictureToClipboard(windowPart(window, d.scrollX, d.scrollY, kClipboardSide));
}

void servePrint(int32_t mainBitmap) {
    Output& o = output();
    if (!o.print.exchange(false)) return;
    const std::optional<plat::PrinterDescription> printer = plat::defaultPrinter();
    if (!printer || !printer->canStretchPictures) return;
    plat::PrintJob job;
    job.placements = planPrint(printer->pageWidth, printer->pageHeight, o.margins, o.square);
    if (job.placements.empty()) return;
    job.title = "picture";
    job.picture = plat::bitmapImage(mainBitmap);
    if (job.picture.empty()) return;
    WriteJob print;
    print.kind = WriteJob::Kind::Print;
    print.page = std::move(job);
    handOver(std::move(print));
}

void serveRecordingFrame(plat::Dc& window) {
    Output& o = output();
    if (!recordingRuns(o)) return;
    const int side = o.frameSide;
    {
        plat::DcSave keep(window);
        window.textOut(side - kStampLeftOfCorner, side - kStampAboveCorner,
                       recordingStamp(std::time(nullptr), io::getms()));
    }
    handOver({WriteJob::Kind::Frame, o.recording, {}, 0, windowPart(window, 0, 0, side), {}});
    if (namesRecordingStop(o.target)) {
        o.file.store(false);
        handOver({WriteJob::Kind::FinishRecording, o.recording, {}, 0, {}, {}});
        o.recording = 0;
        o.frameSide = 0;
    }
}

void startRecording(const fgio::DisplayState& d, const plat::Dc& window, const std::string& target) {
    Output& o = output();
    const int32_t side = d.pictureSize;
    const int32_t frameTime = recordingFrameTimeMs(d.frameRate);
    handOver({WriteJob::Kind::StartRecording, ++o.lastRecording, target, frameTime, windowPart(window, 0, 0, side),
              {}});
    o.recording = o.lastRecording;
    o.frameSide = side;
    o.frameTimeMs = frameTime;
    if (!o.finishAtExitRegistered) o.finishAtExitRegistered = std::atexit(finishRecordingAtExit) == 0;
}

void writeBitmapFile(const fgio::DisplayState& d, const plat::Dc& window, const std::string& target) {
    handOver({WriteJob::Kind::Bitmap, 0, target, 0, windowPart(window, 0, 0, d.pictureSize), {}});
}

void serveFileRequest(const fgio::DisplayState& d, const plat::Dc& window) {
    Output& o = output();
    if (!o.file.exchange(false)) return;
    if (recordingRuns(o)) return;  // dropped while a recording runs
    const std::string target = o.target;
    if (!namesRecording(target)) {
        writeBitmapFile(d, window, target);
        return;
    }
    // A stop with no recording running starts nothing (it would record into
    // a file called "stop.avi" and end it at once).
    if (namesRecordingStop(target)) return;
    startRecording(d, window, target);
}

using exinfo::guarded;

}  // namespace

// ---- Requests ------------------------------------------------------------------

void requestClipboard() {
    LibGuard guard;
    output().clipboard.store(true);
}

PrintMargins printMarginsInPixels(const plat::PrinterDescription& printer, double leftMm, double rightMm,
                                  double topMm, double bottomMm) {
    // In double until the end, so an infinite margin cannot overflow when the
    // printer offset comes off; NaN counts as 0.
    auto pixels = [](int dpi, double mm) { return std::nearbyint(dpi * mm / kMmPerInch); };
    auto margin = [](double v) {
        if (!(v > 0.0)) return int32_t{0};
        return v >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(v);
    };
    return {margin(pixels(printer.dpiX, leftMm) - printer.offsetX), margin(pixels(printer.dpiX, rightMm)),
            margin(pixels(printer.dpiY, topMm) - printer.offsetY), margin(pixels(printer.dpiY, bottomMm))};
}

bool requestPrint(double leftMm, double rightMm, double topMm, double bottomMm, bool square) {
    const std::optional<plat::PrinterDescription> printer = plat::defaultPrinter();
    if (!printer || !printer->canStretchPictures) return false;
    requestPrintInPixels(printMarginsInPixels(*printer, leftMm, rightMm, topMm, bottomMm), square);
    return true;
}

void requestPrintInPixels(const PrintMargins& margins, bool square) {
    LibGuard guard;
    Output& o = output();
    o.margins = nonNegative(margins);
    o.square = square;
    o.print.store(true);
}

bool requestPictureFile(std::string_view path) {
    if (path.empty() || path.size() > kMaxTargetPathBytes || path.find('\0') != std::string_view::npos) return false;
    LibGuard guard;
    Output& o = output();
    o.target.assign(path);
    o.file.store(true);  // after the name: a view never sees the flag with an older name
    return true;
}

OutputState outputState() {
    LibGuard guard;
    Output& o = output();
    OutputState s;
    s.clipboardRequested = o.clipboard.load();
    s.printRequested = o.print.load();
    s.margins = o.margins;
    s.squarePicture = o.square;
    s.fileRequested = o.file.load();
    s.targetFile = o.target;
    s.recording = recordingRuns(o);
    if (s.recording) {
        s.recordingFrameSide = o.frameSide;
        s.recordingFrameTimeMs = o.frameTimeMs;
        s.recordedFrames = writing().framesWritten.load();
    }
    return s;
}

// ---- Serving -------------------------------------------------------------------

void serveOutputRequests(const fgio::DisplayState& d, plat::Dc& window, int32_t mainBitmap) {
    LibGuard guard;
    guarded("KXB_DisplayKopyPrint", [&] { serveClipboard(d, window); });
    guarded("KXB_DisplayKopyPrint", [&] { servePrint(mainBitmap); });
    guarded("KXB_DisplayKopyPrint", [&] { serveRecordingFrame(window); });
    guarded("KXB_DisplayFile", [&] { serveFileRequest(d, window); });
}

// ---- Rules ---------------------------------------------------------------------

std::vector<plat::PrintPlacement> planPrint(int32_t pageWidth, int32_t pageHeight, const PrintMargins& margins,
                                            bool square) {
    const PrintMargins m = nonNegative(margins);
    const int64_t shorter = std::min(pageWidth, pageHeight);
    const int64_t w = (square ? shorter : pageWidth) - int64_t{m.left} - m.right;
    const int64_t h = (square ? shorter : pageHeight) - int64_t{m.top} - m.bottom;
    if (w <= 0 || h <= 0) return {};
    const plat::Rect wholePicture{0, 0, static_cast<int>(kPrintSide), static_cast<int>(kPrintSide)};
    if (w <= kMaxStretchedPrint)
        return {{rectSpanning(m.left, m.top, int64_t{m.left} + w, int64_t{m.top} + (square ? w : h)), wholePicture}};

    // Tiles of about 500 printer pixels a side; at least one source column
    // and row each, so a page of any size comes to an end. A tile taller than
    // the picture (a printable height under 500) is the whole picture's height.
    const int64_t tileColumns = std::max<int64_t>(1, kPrintSide * kMaxStretchedPrint / w);
    const int64_t tileRows = std::max<int64_t>(1, kPrintSide * kMaxStretchedPrint / h);
    std::vector<plat::PrintPlacement> tiles;
    // Rows of tiles from the bottom of the picture upwards; the lowest ends
    // at the bottom margin of the page.
    int64_t rowBottom = int64_t{pageHeight} - m.bottom;
    for (int64_t fromBottom = 0; fromBottom < kPrintSide;) {
        const int64_t rows = std::min(tileRows, kPrintSide - fromBottom);
        const int64_t rowTop = rowBottom - scaled(h, rows);
        int64_t printedWidth = 0;
        for (int64_t column = 0; column < kPrintSide;) {
            const int64_t columns = std::min(tileColumns, kPrintSide - column);
            const bool lastInRow = column + columns >= kPrintSide;
            const int64_t width = lastInRow ? w - printedWidth : scaled(w, columns);
            if (columns > 1) {
                const int64_t left = int64_t{m.left} + printedWidth;
                tiles.push_back({rectSpanning(left, rowTop, left + width, rowBottom),
                                 rectSpanning(column, kPrintSide - fromBottom - rows, column + columns,
                                              kPrintSide - fromBottom)});
            }
            printedWidth += width;
            column += columns;
        }
        rowBottom = rowTop;
        fromBottom += rows;
    }
    return tiles;
}

int32_t recordingFrameTimeMs(double frameRate) {
    if (!(frameRate > 2.0)) return kFrameTimeWithoutRate;
    return std::clamp(plat::roundToInt(1000.0 / (frameRate - 2.0)), 1, kMaxFrameTimeMs);
}

namespace {
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string upperCased(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}
}  // namespace

bool namesRecording(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot != std::string_view::npos && upperCased(name.substr(dot)) == ".AVI";
}

bool namesRecordingStop(std::string_view path) { return upperCased(path).find("STOP.AVI") != std::string::npos; }

std::string recordingStamp(std::time_t now, double clockMs) {
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[64] = "", time[64] = "";
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(time, sizeof time, "%X", &local);
    const int64_t ms = plat::roundToInt64(clockMs);
    const int64_t hundredths = ((ms % 1000) + 1000) % 1000 / 10;
    return std::string(date) + " " + time + "," + std::to_string(hundredths);
}

}  // namespace kxb
