// Guards AVI recordings: started by a file request for a ".avi" name, one
// frame added by every view, ended by a name holding "stop.avi"; the file's
// RIFF structure, index, frame count, frame size, frame time and pixels are
// read back. Other file requests are dropped while recording. A new frame
// rate is a row in the frame-time table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/bmpfile.h"
#include "platform/exceptioninfo.h"
#include "tests/support/output_fixture.h"
#include "tests/support/pixel_text.h"

namespace {

using namespace zvktest;
namespace fs = std::filesystem;

// An AVI file read back chunk by chunk; every size is checked against its
// parent so a wrong size shows as a structure error.
struct AviFile {
    std::string error;
    uint32_t microsecondsPerFrame = 0, totalFrames = 0, width = 0, height = 0;
    uint32_t streamScale = 0, streamRate = 0, streamLength = 0;
    uint16_t bitsPerPixel = 0;
    std::vector<std::vector<uint8_t>> frames;  // "00db" chunks in file order
    struct IndexEntry {
        std::string id;
        uint32_t flags, offset, size;
    };
    std::vector<IndexEntry> index;
    size_t moviTag = 0;
    std::vector<uint8_t> bytes;

    uint32_t u32(size_t at) const {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    std::string tag(size_t at) const { return std::string(reinterpret_cast<const char*>(bytes.data() + at), 4); }

    // Colour of pixel (x, y), top-down, of a frame of 24-bit bottom-up rows.
    plat::ColourRef pixel(size_t frame, int x, int y) const {
        const size_t stride = (width * 3 + 3) / 4 * 4;
        const uint8_t* p = frames[frame].data() + stride * (height - 1 - y) + 3 * x;
        return plat::makeColourRef(p[2], p[1], p[0]);
    }

    static AviFile read(const std::string& path) {
        AviFile f;
        std::string text = readFile(path);
        f.bytes.assign(text.begin(), text.end());
        if (f.bytes.size() < 12 || f.tag(0) != "RIFF" || f.tag(8) != "AVI ") {
            f.error = "no RIFF AVI header";
            return f;
        }
        if (f.u32(4) + 8 != f.bytes.size()) f.error = "RIFF size does not match the file";
        f.walk(12, f.bytes.size(), "");
        return f;
    }

    void walk(size_t from, size_t end, const std::string& list) {
        for (size_t at = from; at < end && error.empty();) {
            if (at + 8 > end) {
                error = "chunk header past its list at " + std::to_string(at);
                return;
            }
            const std::string id = tag(at);
            const size_t size = u32(at + 4), data = at + 8;
            if (data + size > end) {
                error = "chunk " + id + " past its list";
                return;
            }
            if (id == "LIST") {
                if (tag(data) == "movi") moviTag = data;
                walk(data + 4, data + size, tag(data));
            } else if (id == "avih") {
                microsecondsPerFrame = u32(data);
                totalFrames = u32(data + 16);
                width = u32(data + 32);
                height = u32(data + 36);
            } else if (id == "strh") {
                if (tag(data) != "vids") error = "stream is not video";
                streamScale = u32(data + 20);
                streamRate = u32(data + 24);
                streamLength = u32(data + 32);
            } else if (id == "strf") {
                bitsPerPixel = static_cast<uint16_t>(bytes[data + 14] | bytes[data + 15] << 8);
            } else if (id == "00db" && list == "movi") {
                frames.emplace_back(bytes.begin() + data, bytes.begin() + data + size);
            } else if (id == "idx1") {
                for (size_t e = data; e + 16 <= data + size; e += 16) index.push_back({tag(e), u32(e + 4), u32(e + 8), u32(e + 12)});
            }
            at = data + size + (size & 1);
        }
    }
};

class OutputRecording : public OutputTest {
protected:
    void record(const std::string& name) {
        ASSERT_TRUE(kxb::requestPictureFile(name));
        KXB_DISPLAY();
    }
};

// Start, three views, stop: five frames of 256 x 256 (the first at the start,
// one for every view after it, the last with the stop), indexed, at the frame
// time the frame rate gives.
TEST_F(OutputRecording, RecordingStartedFedAndStoppedByName) {
    const std::string path = dataPath("run.AVI");
    setFrameRate(27.0);  // 1000 / (27 - 2) = 40 ms
    record(path);
    kxb::OutputState state = kxb::outputState();
    ASSERT_TRUE(state.recording);
    EXPECT_FALSE(state.fileRequested);
    EXPECT_EQ(state.recordingFrameSide, 512);
    EXPECT_EQ(state.recordedFrames, 1);
    for (int i = 0; i < 3; ++i) KXB_DISPLAY();
    EXPECT_EQ(kxb::outputState().recordedFrames, 4);

    // A bitmap request while recording is dropped; the recording goes on.
    record(dataPath("during.bmp"));
    EXPECT_FALSE(fs::exists(dataPath("during.bmp")));
    EXPECT_FALSE(kxb::outputState().fileRequested);
    EXPECT_EQ(kxb::outputState().recordedFrames, 5);

    record(dataPath("Stop.avi"));
    state = kxb::outputState();
    EXPECT_FALSE(state.recording);
    EXPECT_FALSE(state.fileRequested);
    EXPECT_FALSE(fs::exists(dataPath("Stop.avi"))) << "the stop name is never written";
    KXB_DISPLAY();  // no recording: nothing more is added

    const AviFile avi = AviFile::read(path);
    ASSERT_EQ(avi.error, "");
    EXPECT_EQ(avi.totalFrames, 6u);
    EXPECT_EQ(avi.streamLength, 6u);
    EXPECT_EQ(avi.width, 256u);
    EXPECT_EQ(avi.height, 256u);
    EXPECT_EQ(avi.bitsPerPixel, 24);
    EXPECT_EQ(avi.microsecondsPerFrame, 40000u);
    EXPECT_EQ(avi.streamScale, 40u) << "rate / scale: 25 frames a second";
    EXPECT_EQ(avi.streamRate, 1000u);
    ASSERT_EQ(avi.frames.size(), 6u);
    ASSERT_EQ(avi.index.size(), 6u);
    for (size_t i = 0; i < avi.frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_EQ(avi.frames[i].size(), 256u * 256u * 3u);
        EXPECT_EQ(avi.index[i].id, "00db");
        EXPECT_EQ(avi.index[i].size, 256u * 256u * 3u);
        EXPECT_EQ(avi.tag(avi.moviTag + avi.index[i].offset), "00db") << "index entry points at its frame";
        // The picture's quadrants, halved by the scaling.
        EXPECT_EQ(avi.pixel(i, 64, 64), plat::makeColourRef(40, 40, 40));
        EXPECT_EQ(avi.pixel(i, 192, 64), plat::makeColourRef(90, 90, 90));
        EXPECT_EQ(avi.pixel(i, 64, 192), plat::makeColourRef(160, 160, 160));
    }
    // From the second frame on the stamp (text on white) sits at the bottom right.
    auto whiteIn = [&](size_t frame) {
        int white = 0;
        for (int y = (512 - 15) / 2; y < 256; ++y)
            for (int x = (512 - 160) / 2; x < 256; ++x) white += avi.pixel(frame, x, y) == 0xFFFFFF;
        return white;
    };
    EXPECT_EQ(whiteIn(0), 0);
    EXPECT_GT(whiteIn(1), 50);
    EXPECT_EQ(avi.pixel(0, 230, 250), plat::makeColourRef(210, 210, 210));
}

// The frame bitmap follows "PicSize" at the start and keeps its size for the
// recording; the stamp is written on the main window.
TEST_F(OutputRecording, FrameSizedByThePictureSizeAtTheStart) {
    plat::profileWrite("SYSTEM", "PicSize", "640");
    const int32_t window = plat::registerWindow(640, 640);
    FG_SETWNDHANDLES(window, 0, 0, kMainScaleCode, debugWindow, overviewWindow, 0, 0, 0);
    KXB_DISPLAY();
    record(dataPath("big.avi"));
    EXPECT_EQ(kxb::outputState().recordingFrameSide, 640);
    plat::profileWrite("SYSTEM", "PicSize", "512");
    KXB_DISPLAY();
    EXPECT_EQ(kxb::outputState().recordingFrameSide, 640);
    const plat::Image shown = plat::windowImage(window);
    EXPECT_GT(countColour(part(shown, 640 - 160, 640 - 15, 15), kWhite), 0) << "stamp on the window at P - 160, P - 15";
    record(dataPath("stop.avi"));
    const AviFile avi = AviFile::read(dataPath("big.avi"));
    ASSERT_EQ(avi.error, "");
    EXPECT_EQ(avi.frames.size(), 3u);
    EXPECT_EQ(avi.pixel(0, 200, 200), plat::makeColourRef(210, 210, 210));
    FG_SETWNDHANDLES(mainWindow, 0, 0, kMainScaleCode, debugWindow, overviewWindow, 0, 0, 0);
    plat::unregisterWindow(window);
}

// A stop with no recording running, and a recording that cannot start,
// leave no file and no recording; the failure is logged.
TEST_F(OutputRecording, StopWithoutRecordingAndFailedStart) {
    record(dataPath("stop.avi"));
    EXPECT_FALSE(kxb::outputState().recording);
    EXPECT_FALSE(fs::exists(dataPath("stop.avi")));

    plat::profileWrite("SYSTEM", "expt", "1");
    const std::string log = exinfo::GetTempDir() + "KXexcept.log";
    fs::remove(log);
    record(dataPath("missing/folder/run.avi"));
    EXPECT_FALSE(kxb::outputState().recording);
    EXPECT_FALSE(kxb::outputState().fileRequested);
    const std::string logged = readFile(log);
    EXPECT_NE(logged.find("Fehler bei KXB_DisplayFile"), std::string::npos) << logged;
    EXPECT_NE(logged.find("run.avi\" could not be started"), std::string::npos) << logged;
    plat::profileWrite("SYSTEM", "expt", "0");
}

// Views on another thread (the live thread's road) feed the recording.
TEST_F(OutputRecording, LiveThreadViewsFeedTheRecording) {
    const std::string path = dataPath("live.avi");
    ASSERT_TRUE(kxb::requestPictureFile(path));
    std::thread live([] {
        for (int i = 0; i < 4; ++i) KXB_DISPLAY();
    });
    live.join();
    EXPECT_EQ(kxb::outputState().recordedFrames, 4);
    ASSERT_TRUE(kxb::requestPictureFile(dataPath("STOP.AVI")));
    std::thread([] { KXB_DISPLAY(); }).join();
    const AviFile avi = AviFile::read(path);
    ASSERT_EQ(avi.error, "");
    EXPECT_EQ(avi.totalFrames, 5u);
}

TEST(OutputFrameTime, FromTheFrameRate) {
    struct Case {
        double rate;
        int32_t ms;
    } cases[] = {
        {27.0, 40}, {12.0, 100}, {2.5, 2000}, {3.0, 1000}, {1002.0, 1},  {5000.0, 1},
        {2.01, 60000},  // 100 s a frame is beyond what the writer takes
        {2.0, 40},  {0.0, 40},   {-3.0, 40},  {std::nan(""), 40},          // no measuring interval completed yet
        {4.5, 400}, {8.0, 167},
    };
    for (const auto& c : cases) EXPECT_EQ(kxb::recordingFrameTimeMs(c.rate), c.ms) << c.rate;
}

TEST(OutputStamp, DateTimeAndHundredths) {
    std::tm noon{};
    noon.tm_year = 2024 - 1900;
    noon.tm_mon = 4;
    noon.tm_mday = 17;
    noon.tm_hour = 12;
    noon.tm_min = 3;
    noon.tm_sec = 9;
    noon.tm_isdst = -1;
    const std::time_t t = std::mktime(&noon);
    char date[64], time[64];
    std::strftime(date, sizeof date, "%x", &noon);
    std::strftime(time, sizeof time, "%X", &noon);
    const std::string prefix = std::string(date) + " " + time + ",";
    struct Case {
        double ms;
        const char* hundredths;
    } cases[] = {{123456.0, "45"}, {1000.0, "0"}, {1009.4, "0"}, {1999.6, "0"}, {70.0, "7"}, {994.5, "99"}};
    for (const auto& c : cases) EXPECT_EQ(kxb::recordingStamp(t, c.ms), prefix + c.hundredths) << c.ms;
}

}  // namespace
