// Guards the frame-buffer store: its life cycle (build, build again, take
// down while a live pass runs, rebuild), pixel addressing in centred, linear
// and uncentred form with the answers outside the picture, the active buffer,
// and the display sizes of the scale codes. Add a row to the tables for a new
// coordinate or code.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

#include "ZVK_FGd.h"
#include "camera/fgsim.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "tests/support/test_env.h"

namespace {

// Byte that the pattern puts at a linear address; never 0 inside the picture,
// so a read that answers 0 shows that it did not read the buffer.
uint8_t patternAt(int64_t address, int buffer) { return static_cast<uint8_t>(1 + (address * 7 + buffer * 31) % 251); }

// Threads of this process as the system lists them: the driver's live
// thread is one of them once the driver has started.
long processThreads() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{});
}

uint8_t* buffer(int number) {
    kxb::LibGuard guard;
    return fgio::bufferAddress(number);
}

// Sum over all four whole blocks (picture and the bytes after it).
uint64_t checksumOfAllBlocks() {
    uint64_t sum = 0;
    for (int n = 1; n <= 4; ++n) {
        const uint8_t* b = buffer(n);
        for (int i = 0; i < fgio::kBlockBytes; ++i) sum = sum * 31 + b[i];
    }
    return sum;
}

class Store : public ::testing::Test {
protected:
    void SetUp() override {
        zvktest::clearSettingsAndData();
        ASSERT_EQ(FG_INIBS(), 0);
        KXB_SETACTIVECALCFRAMEBUFFER(1);
        for (int n = 1; n <= 4; ++n) {
            uint8_t* b = buffer(n);
            ASSERT_NE(b, nullptr);
            std::memset(b, 0, fgio::kBlockBytes);
            for (int a = 0; a < fgio::kPictureBytes; ++a) b[a] = patternAt(a, n);
        }
    }
};

struct PixelRow {
    int32_t x, y;
    int64_t address;  // -1: outside the picture
};
const PixelRow kPixels[] = {
    {-256, -256, 0},       {255, 255, 262143},  {0, 0, 131328},      {-256, 255, 261632},
    {255, -256, 511},      {-253, -255, 515},   {3, -255, 771},      {256, 0, -1},        {0, -257, -1},
    {-257, 0, -1},         {0, 256, -1},        {INT_MAX, 0, -1},    {0, INT_MIN, -1},
    {INT_MIN, INT_MAX, -1},
};

TEST_F(Store, CentredReadsAndWritesOfTheActiveBuffer) {
    for (int active : {1, 2}) {
        KXB_SETACTIVECALCFRAMEBUFFER(active);
        for (const auto& r : kPixels) {
            SCOPED_TRACE(testing::Message() << "buffer " << active << " (" << r.x << ", " << r.y << ")");
            EXPECT_EQ(FG_GETBSPIX(r.x, r.y), r.address < 0 ? 0 : patternAt(r.address, active));
        }
    }
    KXB_SETACTIVECALCFRAMEBUFFER(2);
    for (const auto& r : kPixels) {
        if (r.address < 0) continue;
        FG_SETBSPIX(r.x, r.y, 0x1200 + (r.address & 0x7F));  // only the low byte lands
        EXPECT_EQ(buffer(2)[r.address], 0x00 + (r.address & 0x7F));
        EXPECT_EQ(buffer(1)[r.address], patternAt(r.address, 1));
    }
}

TEST_F(Store, WritesOutsideThePictureTouchNothing) {
    const uint64_t before = checksumOfAllBlocks();
    for (const auto& r : kPixels) {
        if (r.address >= 0) continue;
        FG_SETBSPIX(r.x, r.y, 0x55);
        FG_SETZAPIX(r.x, r.y, 0x55);
    }
    for (int32_t a : {-1, -2, 262144, 262145, INT_MAX, INT_MIN}) FG_SETBSPIXLIN(a, 0x55);
    EXPECT_EQ(checksumOfAllBlocks(), before);
}

TEST_F(Store, FullPictureBufferIsReachedWhateverIsActive) {
    KXB_SETACTIVECALCFRAMEBUFFER(2);
    for (const auto& r : kPixels) {
        SCOPED_TRACE(testing::Message() << "(" << r.x << ", " << r.y << ")");
        EXPECT_EQ(FG_GETZAPIX(r.x, r.y), r.address < 0 ? 0 : patternAt(r.address, 4));
    }
    FG_SETZAPIX(-256, -256, 0x3FF);
    EXPECT_EQ(buffer(4)[0], 0xFF);
    EXPECT_EQ(buffer(2)[0], patternAt(0, 2));
}

TEST_F(Store, LinearAddresses) {
    KXB_SETACTIVECALCFRAMEBUFFER(3);
    struct Row {
        int32_t address;
        int expected;  // -1: the pattern byte at that address
    } rows[] = {
        {0, -1}, {262143, -1}, {1541, -1}, {-1, 255}, {-2, 0}, {-3, 255}, {262144, 255}, {INT_MIN, 255}, {INT_MAX, 255},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.address);
        EXPECT_EQ(FG_GETBSPIXLIN(r.address), r.expected < 0 ? patternAt(r.address, 3) : r.expected);
    }
    FG_SETBSPIXLIN(262143, 0x1AB);
    EXPECT_EQ(buffer(3)[262143], 0xAB);
    EXPECT_EQ(FG_GETLINESTART(3, 5), 1541);
}

TEST_F(Store, UncentredAddressesOfTheActiveBuffer) {
    KXB_SETACTIVECALCFRAMEBUFFER(2);
    struct Row {
        int32_t column, row;
        int64_t offset;  // -1: no address
    } rows[] = {
        {0, 0, 0}, {5, 3, 1541}, {511, 511, 262143}, {512, 0, -1}, {0, 512, -1}, {-1, 0, -1}, {0, -1, -1},
        {INT_MAX, INT_MAX, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.column << ", " << r.row);
        EXPECT_EQ(FG_PTBSPIX(r.column, r.row), r.offset < 0 ? nullptr : buffer(2) + r.offset);
    }
}

TEST_F(Store, LineStartIsRowTimes512PlusColumnWithinInt32) {
    struct Row { int32_t row, column, expected; } rows[] = {
        {3, 5, 1541}, {0, 0, 0}, {511, 511, 262143}, {-1, 0, -512}, {INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, -1, INT_MIN},
    };
    for (const auto& r : rows) EXPECT_EQ(FG_GETLINESTART(r.row, r.column), r.expected) << r.row << ", " << r.column;
}

TEST_F(Store, OnlyBufferNumbersOneToFourSelectABuffer) {
    KXB_SETACTIVECALCFRAMEBUFFER(3);
    for (int32_t n : {0, 5, -1, INT_MAX, INT_MIN}) {
        KXB_SETACTIVECALCFRAMEBUFFER(n);
        EXPECT_EQ(KXB_GETACTIVECALCFRAMEBUFFER(), 3) << n;
    }
    EXPECT_EQ(FG_GETBSPIX(0, 0), patternAt(131328, 3));
    KXB_SETACTIVECALCFRAMEBUFFER(4);
    EXPECT_EQ(KXB_GETACTIVECALCFRAMEBUFFER(), 4);
}

TEST_F(Store, ScaleCodesGiveDisplaySizes) {
    struct Row {
        int32_t mainCode, overviewCode;
        int32_t mainSize, lineWidth, overviewSize;  // after the call
    } rows[] = {
        {0, 0, 512, 1, 512},      {-5, -2, 16384, 1, 2048}, {-4, -1, 8192, 1, 1024}, {-3, 0, 4096, 1, 512},
        {-2, 1, 2048, 1, 256},    {-1, 2, 1024, 1, 128},    {1, 3, 256, 2, 64},      {2, 3, 128, 4, 64},
        {7, 4, 128, 4, 64},       // unknown codes keep the sizes
        {3, -3, 64, 8, 64},       {4, 0, 32, 16, 512},      {-6, 9, 32, 16, 512},    {-5, 3, 16384, 1, 64},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "main " << r.mainCode << ", overview " << r.overviewCode);
        FG_SETWNDHANDLES(11, 2, 3, r.mainCode, 12, 13, r.overviewCode, 14, 15);
        kxb::LibGuard guard;
        const fgio::DisplayState& d = fgio::displayState();
        EXPECT_EQ(d.mainDisplaySize, r.mainSize);
        EXPECT_EQ(d.mainLineWidth, r.lineWidth);
        EXPECT_EQ(d.overviewSize, r.overviewSize);
    }
}

TEST_F(Store, WindowHandlesComeBackAsStored) {
    FG_SETWNDHANDLES(101, -4, 9, 7, 102, 103, 42, -1, INT_MAX);
    int32_t v[9];
    std::fill(std::begin(v), std::end(v), -99);
    FG_GETWNDHANDLES(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
    EXPECT_EQ(std::vector<int32_t>(v, v + 9), (std::vector<int32_t>{101, -4, 9, 7, 102, 103, 42, -1, INT_MAX}));
    int32_t scrollY = 0;
    FG_GETWNDHANDLES(nullptr, nullptr, &scrollY, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(scrollY, 9);
}

TEST_F(Store, DebugBlockNamesTheFirstThreeBuffers) {
    const TDebugBlock* block = KXB_GETDEBUGPTR();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->constant2, 2);
    EXPECT_EQ(block->constant3, 3);
    EXPECT_EQ(block->frameBuffer1, buffer(1));
    EXPECT_EQ(block->frameBuffer2, buffer(2));
    EXPECT_EQ(block->frameBuffer3, buffer(3));
    // Hosts write raw pictures through it; pixel access sees them.
    block->frameBuffer1[fgio::pixelAddress(10, -20)] = 0xC3;
    EXPECT_EQ(FG_GETBSPIX(10, -20), 0xC3);
}

TEST_F(Store, GreyDescriptionAndFixedColours) {
    kxb::LibGuard guard;
    if (fgio::colourCamera()) GTEST_SKIP() << "settings ask for a colour camera";
    const auto& h = fgio::bitmapDescription().header;
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 512);
    EXPECT_EQ(h.height, 512);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, 8);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.sizeImage, 262144u);
    EXPECT_EQ(h.clrUsed, 256u);
    EXPECT_EQ(h.clrImportant, 256u);
    for (int i = 0; i < fgio::kFixedColours; ++i) {
        SCOPED_TRACE(i);
        const uint32_t c = fgio::kColorTable[i];
        const fgio::RgbQuad q = fgio::bitmapDescription().colours[i];
        EXPECT_EQ((uint32_t{q.blue} << 16) | (uint32_t{q.green} << 8) | q.red, c);
        const fgio::PaletteEntry p = fgio::paletteTable().entries[i];
        EXPECT_EQ((uint32_t{p.blue} << 16) | (uint32_t{p.green} << 8) | p.red, c);
        EXPECT_EQ(p.flags, fgio::kPaletteNoCollapse);
    }
    for (auto which : {fgio::DisplayBitmap::Main, fgio::DisplayBitmap::Overview, fgio::DisplayBitmap::Spare}) {
        const int32_t id = fgio::displayBitmapId(which);
        EXPECT_TRUE(plat::isBitmap(id)) << id;
        EXPECT_EQ(plat::bitmapSize(id), (plat::Size{512, 512}));
    }
    EXPECT_EQ(fgio::colourPicture(), nullptr) << "a grey camera keeps no colour copy";
}

// ---- Life cycle ---------------------------------------------------------------------

TEST(StoreLifeCycle, NothingIsReadOrWrittenWithoutAStore) {
    zvktest::clearSettingsAndData();
    ASSERT_EQ(FG_DEINIBS(), 0);
    ASSERT_EQ(FG_DEINIBS(), 0);  // taking down what is down is harmless
    {
        kxb::LibGuard guard;
        EXPECT_FALSE(fgio::storeBuilt());
        EXPECT_EQ(fgio::displayBitmapId(fgio::DisplayBitmap::Main), 0);
    }
    FG_SETBSPIX(0, 0, 9);
    FG_SETZAPIX(0, 0, 9);
    FG_SETBSPIXLIN(0, 9);
    EXPECT_EQ(FG_GETBSPIX(0, 0), 0);
    EXPECT_EQ(FG_GETZAPIX(0, 0), 0);
    EXPECT_EQ(FG_GETBSPIXLIN(0), 0);
    EXPECT_EQ(FG_GETBSPIXLIN(-1), 255);  // the fixed answers outside stay
    EXPECT_EQ(FG_PTBSPIX(0, 0), nullptr);
    EXPECT_EQ(FG_GETUETRAPIX(0, 0), 0);
    EXPECT_EQ(KXB_GETDEBUGPTR()->frameBuffer1, nullptr);
}

TEST(StoreLifeCycle, BuildOnceTakeDownRebuild) {
    zvktest::clearSettingsAndData();
    zvktest::writeSettings({"[SYSTEM]", "DBMODE=999"});
    ASSERT_EQ(FG_DEINIBS(), 0);
    ASSERT_EQ(FG_INIBS(), 0);
    const long threadsWithTheDriver = processThreads();
    uint8_t* first = KXB_GETDEBUGPTR()->frameBuffer1;
    ASSERT_NE(first, nullptr);
    uint64_t generation;
    {
        kxb::LibGuard guard;
        EXPECT_EQ(fgio::displayState().debugMode, 999);
        generation = fgio::storeGeneration();
    }

    zvktest::writeSettings({"[SYSTEM]", "DBMODE=1"});
    EXPECT_EQ(FG_INIBS(), 0);  // already built: changes nothing
    {
        kxb::LibGuard guard;
        EXPECT_EQ(fgio::storeGeneration(), generation);
        EXPECT_EQ(fgio::displayState().debugMode, 999);
        EXPECT_EQ(fgio::bufferAddress(1), first);
    }

    int32_t mainBitmap;
    {
        kxb::LibGuard guard;
        mainBitmap = fgio::displayBitmapId(fgio::DisplayBitmap::Main);
    }
    EXPECT_EQ(FG_DEINIBS(), 0);
    EXPECT_EQ(KXB_GETDEBUGPTR()->frameBuffer1, nullptr);
    EXPECT_FALSE(plat::isBitmap(mainBitmap)) << "the take-down deletes the display bitmaps";
    EXPECT_EQ(FG_INIBS(), 0);
    {
        kxb::LibGuard guard;
        EXPECT_TRUE(fgio::storeBuilt());
        EXPECT_NE(fgio::storeGeneration(), generation);
        EXPECT_EQ(fgio::displayState().debugMode, 1);
        EXPECT_EQ(KXB_GETDEBUGPTR()->frameBuffer1, fgio::bufferAddress(1));
    }
    // The driver is started once per process: one live thread, however often
    // the store is rebuilt.
    EXPECT_EQ(processThreads(), threadsWithTheDriver);
}

// A per-frame procedure that behaves like the live callback: it opens a pass,
// checks the store under the lock, then fills buffer 1 with the lock released,
// as it does while it waits for a camera frame. One pass can be made slower
// than the take-down's pause, so only the wait for an idle pass saves it.
std::atomic<int> g_procedureCalls{0};
std::atomic<int> g_livePasses{0};
std::atomic<int> g_hostPasses{0};
std::atomic<bool> g_slowNextPass{false};
std::atomic<bool> g_slowPassStarted{false};
std::thread::id g_hostThread;
constexpr long kSlowPassMs = 250;  // longer than the take-down's 100 ms pause

void fillBufferLikeALivePass() {
    g_procedureCalls.fetch_add(1);
    fgio::LiveCallbackScope pass;
    kxb::LibGuard guard;
    if (!fgio::storeBuilt()) return;
    uint8_t* live = fgio::bufferAddress(1);
    const bool slow = g_slowNextPass.exchange(false);
    {
        kxb::ReleaseAllGuard waitingForFrame;
        if (slow) g_slowPassStarted = true;
        plat::sleepMs(slow ? kSlowPassMs : 1);
        std::memset(live, g_livePasses.load() & 0xFF, fgio::kPictureBytes);
    }
    g_livePasses.fetch_add(1);
    if (std::this_thread::get_id() == g_hostThread) g_hostPasses.fetch_add(1);
}

TEST(StoreLifeCycle, TakeDownWaitsForTheLivePassAndStopsLive) {
    zvktest::clearSettingsAndData();
    ASSERT_EQ(FG_INIBS(), 0);
    const long threadsWithTheDriver = processThreads();
    g_hostThread = std::this_thread::get_id();
    g_livePasses = 0;
    g_hostPasses = 0;
    fgio::setLiveProcedure(&fillBufferLikeALivePass);
    fgio::switchLive(1);
    const double deadline = plat::nowMs() + 10000;
    while (g_livePasses.load() < 5 && plat::nowMs() < deadline) plat::sleepMs(2);
    ASSERT_GE(g_livePasses.load(), 5) << "the live thread never called the per-frame procedure";
    g_slowNextPass = true;
    while (!g_slowPassStarted.load() && plat::nowMs() < deadline) plat::sleepMs(1);
    ASSERT_TRUE(g_slowPassStarted.load());

    EXPECT_EQ(FG_DEINIBS(), 0);
    EXPECT_EQ(g_hostPasses.load(), 1) << "one last pass runs on the caller's thread";
    EXPECT_EQ(ZVK_FG_ISLIVE(), 0);
    EXPECT_EQ(fgio::liveProcedure(), nullptr);
    {
        kxb::LibGuard guard;
        EXPECT_EQ(fgio::displayState().onlyFullPicture, 1);
    }
    const int after = g_procedureCalls.load();
    plat::sleepMs(30);
    EXPECT_EQ(g_procedureCalls.load(), after) << "the live thread still calls after the take-down";
    // The driver was handed back no procedure: live switched on at the driver
    // itself calls nothing.
    ZVK_FG_LIVEONOF(1);
    plat::sleepMs(100);
    ZVK_FG_LIVEONOF(0);
    EXPECT_EQ(g_procedureCalls.load(), after) << "the driver still holds the per-frame procedure";

    ASSERT_EQ(FG_INIBS(), 0);
    EXPECT_EQ(processThreads(), threadsWithTheDriver) << "one live thread, however often the store is rebuilt";
}

// The byte read for a point: two bytes a pixel, two picture rows to a line
// of 1024 pixels, and no point beyond the bytes a driver hands out.
TEST(TransferPicture, ByteReadForAPointFollowsTheDriversLayout) {
    struct Row { int32_t x, y, byte; } rows[] = {
        {-255, 255, 0},         // X odd, R 0: I = 0
        {-256, 255, 4},         // X even: I = 2
        {-256, 254, 2048 + 4},  // R = 1
        {255, -256, 526328},    // X 511, R 256: I = 263164
        {0, 0, 2 * (128 * 1024 + 514)},
    };
    for (const auto& r : rows) EXPECT_EQ(fgio::transferByteIndex(r.x, r.y), r.byte) << r.x << ", " << r.y;
    constexpr int32_t kHandedOutBytes = 2 * (256 * 1024 + 1024);
    int32_t largest = 0;
    for (int32_t y = -256; y <= 255; ++y)
        for (int32_t x = -256; x <= 255; ++x) {
            const int32_t byte = fgio::transferByteIndex(x, y);
            ASSERT_GE(byte, 0) << x << ", " << y;
            largest = std::max(largest, byte);
        }
    EXPECT_LT(largest, kHandedOutBytes);
}

// The camera driver hands out no transfer picture: every point reads 0, the
// frame buffers' pictures notwithstanding, before and after a rebuild.
TEST(StoreLifeCycle, WithoutATransferPictureFromTheDriverEveryPointReadsZero) {
    zvktest::clearSettingsAndData();
    ASSERT_EQ(FG_DEINIBS(), 0);
    ASSERT_EQ(FG_INIBS(), 0);
    KXB_SETACTIVECALCFRAMEBUFFER(1);
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        SCOPED_TRACE(rebuild);
        for (int n = 1; n <= 4; ++n) std::memset(buffer(n), 0xC3, fgio::kBlockBytes);
        const std::pair<int32_t, int32_t> points[] = {{-256, 255}, {-255, 255}, {0, 0}, {255, -256}, {17, -99}};
        for (const auto& [x, y] : points) {
            EXPECT_EQ(FG_GETBSPIX(x, y), 0xC3) << x << ", " << y;
            EXPECT_EQ(FG_GETUETRAPIX(x, y), 0) << x << ", " << y;
        }
        EXPECT_EQ(FG_GETUETRAPIX(256, 0), 0);
        EXPECT_EQ(FG_GETUETRAPIX(0, -257), 0);
        ASSERT_EQ(FG_DEINIBS(), 0);
        ASSERT_EQ(FG_INIBS(), 0);
    }
}

// A camera that is absent or busy is no driver that cannot start: the
// process goes on with a built store. Each case starts the driver for the
// first time, in a process of its own.
TEST(StoreDeathTest, AStationWithoutAUsableCameraStartsAndGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kStarted = 7;
    const std::pair<const char*, fgsim::CameraSettings> cases[] = {
        {"absent", [] { fgsim::CameraSettings c; c.present = false; return c; }()},
        {"busy", [] { fgsim::CameraSettings c; c.busy = true; return c; }()},
    };
    for (const auto& [name, camera] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(
            {
                fgsim::configure(camera);
                const bool started = FG_DEINIBS() == 0 && FG_INIBS() == 0 && buffer(1) != nullptr;
                std::exit(started ? kStarted : 0);
            },
            ::testing::ExitedWithCode(kStarted), "");
    }
}

}  // namespace
