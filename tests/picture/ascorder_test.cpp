// Guards the text commands and the operand operations: how each command is
// recognised and what it changes, the average and the difference marking
// byte by byte (thresholds at and beyond their limits, the history veto), and
// both operations inside real reads from the simulated camera. A new command
// or pixel case is a row in its table.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "picture/fgio.h"
#include "picture/kxb_ascorder.h"
#include "picture/liblock.h"
#include "platform/paths.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/planted.h"

namespace {

using zvktest::copyOfBuffer;
using zvktest::film;
using zvktest::kPictureBytes;
using zvktest::StationTest;

constexpr size_t kWhole = kxb::kWholePictureBytes;

// KXB_ASCORDER takes the address of a text pointer, so the text's c_str pointer is passed by
// address; the string must outlive the call.
int32_t command(const std::string& text) {
    const char* p = text.c_str();
    return KXB_ASCORDER(&p);
}

// One snapshot of what the commands can change: the operation text from the display state, and the
// threshold and history flag from the operand settings.
struct Settings {
    std::string operation;
    int32_t threshold;
    bool history;
};

// Both states are read under one LibGuard, so the snapshot never mixes values from before and
// after a change.
Settings settingsNow() {
    kxb::LibGuard guard;
    const kxb::OperandSettings s = kxb::operandSettings();
    return {fgio::displayState().operandOperation, s.threshold, s.history};
}

// The state after a reset is the starting point every command row assumes: no operation, threshold
// 40, history off.
void resetSettings() {
    kxb::LibGuard guard;
    kxb::returnOperandStateToLoadForTest();
}

// ---- Commands ----------------------------------------------------------------------

TEST(TextCommands, EachCommandChangesOnlyWhatItNames) {
    struct Row {
        const char* text;
        int32_t result;
        Settings after;  // starting from no operation, threshold 40, no history
    } rows[] = {
        {"", 0, {"", 40, false}},
        {"FillRP", 0, {"", 40, true}},
        {"FillRP ", 0, {"", 40, false}},  // the whole text must match
        {"fillrp", 0, {"", 40, false}},   // case counts
        {"ClearRP", 0, {"", 40, false}},
        {"SetPar=55", 0, {"", 55, false}},
        {"SetPar 77", 0, {"", 77, false}},  // any separating character
        {"SetPar=-3", 0, {"", -3, false}},
        {"SetPar=2147483647", 0, {"", INT_MAX, false}},
        {"SetPar=2147483648", -1, {"", 40, false}},  // not an int32: kept
        {"SetPar=12abc", -1, {"", 40, false}},
        {"SetPar=", -1, {"", 40, false}},
        {"SetPar", -1, {"", 40, false}},
        {"SetOp=+", 0, {"=+", 40, false}},
        {"SetOp=-", 0, {"=-", 40, false}},
        {"SetOp=*", 0, {"=*", 40, false}},
        {"SetOp=", 0, {"", 40, false}},
        {"SetOp", 0, {"", 40, false}},
        {"GetResultInt", 0, {"", 40, false}},
        {"LoadOperand2=Nothing", 0, {"", 40, false}},
        {"Hello", 0, {"", 40, false}},
    };
    // Each row starts from a reset, so a row's expected settings never depend on the rows before
    // it.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        resetSettings();
        EXPECT_EQ(command(r.text), r.result);
        const Settings s = settingsNow();
        EXPECT_EQ(s.operation, r.after.operation);
        EXPECT_EQ(s.threshold, r.after.threshold);
        EXPECT_EQ(s.history, r.after.history);
    }
    // A null pointer to the text and a pointer to a null text are both refused with -1.
    EXPECT_EQ(KXB_ASCORDER(nullptr), -1);
    const char* none = nullptr;
    EXPECT_EQ(KXB_ASCORDER(&none), -1);
}

TEST(TextCommands, OperationTextIsAtMostOneHundredCharacters) {
    resetSettings();
    // The operation text here is 151 characters ('=' and 150 '+'); only its first 100, '=' and 99
    // '+', are kept.
    const std::string op = "=" + std::string(150, '+');
    EXPECT_EQ(command("SetOp" + op), 0);
    EXPECT_EQ(settingsNow().operation, op.substr(0, 100));
    resetSettings();
}

// ---- The operations on bytes ------------------------------------------------------------

TEST(OperandOperations, AverageRoundsDown) {
    // The average rounds down: 0 and 255 give 127 (from 127.5), and 255 and 254 give 254 (from
    // 254.5).
    for (auto [picture, operand, result] : {std::tuple{50, 100, 75}, {255, 255, 255}, {0, 1, 0}, {255, 254, 254},
                                            {1, 2, 1}, {0, 255, 127}}) {
        uint8_t p = static_cast<uint8_t>(picture);
        const uint8_t o = static_cast<uint8_t>(operand);
        // A length of 1 limits the operation to the single byte p, with o as its operand.
        kxb::averageWithOperand(&p, &o, 1);
        EXPECT_EQ(p, result) << picture << " + " << operand;
    }
}

// A marked byte becomes 200 and counts once; an unmarked one becomes 8. With threshold 40, a
// difference of at least 40 marks, but only up to 247 - 40 = 207. Thresholds of 8 or less also
// mark equal bytes, thresholds above 200 mark nothing, and negative ones raise the limit, e.g. -5
// gives 252.
TEST(OperandOperations, DifferenceMarksByThresholdAndHistory) {
    struct Row {
        const char* name;
        int32_t threshold;
        int picture, operand;
        std::vector<int> history;  // empty: no history
        int result;
        bool counted;
    } rows[] = {
        {"differs", 40, 150, 100, {}, 200, true},
        {"differs by exactly the threshold", 40, 140, 100, {}, 200, true},
        {"differs by less", 40, 139, 100, {}, 8, false},
        {"darker differs too", 40, 50, 100, {}, 200, true},
        {"at the bright limit 247 - T", 40, 207, 100, {}, 200, true},
        {"above the bright limit", 40, 208, 100, {}, 8, false},
        {"too bright, however different", 40, 220, 0, {}, 8, false},
        {"threshold up to 8 marks equal bytes", 8, 100, 100, {}, 200, true},
        {"threshold 9 does not", 9, 100, 100, {}, 8, false},
        {"threshold 0", 0, 247, 247, {}, 200, true},
        {"threshold 0, above 247", 0, 248, 0, {}, 8, false},
        {"threshold above 200 marks nothing", 201, 0, 255, {}, 8, false},
        {"threshold 200 still marks", 200, 0, 255, {}, 200, true},
        {"negative threshold marks all up to 252", -5, 252, 252, {}, 200, true},
        {"negative threshold, above 252", -5, 253, 0, {}, 8, false},
        {"smallest threshold", INT_MIN, 255, 0, {}, 200, true},
        {"largest threshold: all too bright", INT_MAX, 0, 255, {}, 8, false},
        {"history agrees", 40, 150, 100, {150, 160, 30}, 200, true},
        {"history vetoes (second)", 40, 150, 100, {150, 100, 30}, 8, false},
        {"history vetoes (third)", 40, 150, 100, {150, 150, 139}, 8, false},
        {"history cannot make a mark", 40, 100, 100, {150, 150, 150}, 8, false},
        {"history veto leaves small thresholds marking", 5, 100, 100, {100, 100, 100}, 200, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        uint8_t p = static_cast<uint8_t>(r.picture);
        const uint8_t o = static_cast<uint8_t>(r.operand);
        // Three zeroed one-byte history pictures; a row fills only as many as its history lists.
        uint8_t h[3] = {};
        const uint8_t* history[3] = {&h[0], &h[1], &h[2]};
        for (size_t i = 0; i < r.history.size(); ++i) h[i] = static_cast<uint8_t>(r.history[i]);
        // A row without history passes nullptr, so no history can veto its mark.
        const int32_t count = kxb::markDifferences(&p, &o, 1, r.threshold, r.history.empty() ? nullptr : history);
        EXPECT_EQ(p, r.result);
        EXPECT_EQ(count, r.counted ? 1 : 0);
    }
}

// ---- Inside reads -------------------------------------------------------------------------

class OperandReads : public StationTest {
protected:
    // The reset follows the station setup, so each read test starts with no operation, threshold
    // 40 and no history.
    void SetUp() override {
        StationTest::SetUp();
        resetSettings();
    }
    // The reset comes before the station teardown, so a later test never inherits an operation or
    // history set here.
    void TearDown() override {
        resetSettings();
        StationTest::TearDown();
    }
    // The whole buffer is filled, including the bytes past the picture, because the checks below
    // also look at those bytes.
    static void fillWhole(int buffer, uint8_t value) { zvktest::fillWholeBuffer(buffer, value, kWhole); }
    // Films a uniform scene at this level and stores it; the tests then find the result in buffer
    // 1 and the operand in buffer 2.
    static void read(double level) {
        film(zvktest::uniformScene(level));
        KXB_STOREME();
    }
};

TEST_F(OperandReads, AverageWithTheOperand) {
    fillWhole(2, 100);
    fillWhole(1, 50);
    ASSERT_EQ(command("SetOp=+"), 0);
    read(50);
    // Picture 50 with operand 100 gives 75 everywhere. The byte past the picture also held 50, so
    // it becomes 75 as well.
    EXPECT_EQ(copyOfBuffer(1, kWhole), std::vector<uint8_t>(kWhole, 75)) << "the byte after the picture too";
    EXPECT_EQ(command("GetResultInt"), 0);
    EXPECT_EQ(copyOfBuffer(2, kWhole), std::vector<uint8_t>(kWhole, 100)) << "the operand stays";
}

TEST_F(OperandReads, DifferenceCountsTheMarkedBytes) {
    fillWhole(2, 100);
    fillWhole(1, 150);
    ASSERT_EQ(command("SetOp=-"), 0);
    ASSERT_EQ(command("SetPar=40"), 0);
    read(150);
    EXPECT_EQ(copyOfBuffer(1, kWhole), std::vector<uint8_t>(kWhole, 200));
    // Every byte differs by 50 (at least 40), and 150 stays under 247 - 40, so all kWhole bytes
    // are marked and counted.
    EXPECT_EQ(command("GetResultInt"), static_cast<int32_t>(kWhole));

    // Bytes at 220 exceed 207 and are left at 8. The byte past the picture still holds 200, which
    // is 100 from the operand and not above 207, so it alone counts.
    read(220);  // above 247 - 40
    EXPECT_EQ(copyOfBuffer(1, kPictureBytes), std::vector<uint8_t>(kPictureBytes, 8));
    EXPECT_EQ(command("GetResultInt"), 1) << "only the byte after the picture (200 from before) differs";

    ASSERT_EQ(command("SetOp="), 0);
    read(150);
    // With the operation text emptied, the picture is stored as filmed.
    EXPECT_EQ(copyOfBuffer(1)[0], 150);
    EXPECT_EQ(command("GetResultInt"), 0) << "a read without the difference counts nothing";
}

TEST_F(OperandReads, HistoryNeedsTheDifferenceInTheThreePreviousPictures) {
    fillWhole(2, 20);
    fillWhole(1, 20);
    ASSERT_EQ(command("SetOp=-"), 0);
    ASSERT_EQ(command("FillRP"), 0);
    // The history starts all 0, which lies within 40 of the operand 20: a
    // difference counts only once the newest history picture (the picture
    // itself) and the two before it all showed it.
    const int32_t expected[] = {0, 0, kPictureBytes, kPictureBytes};
    // Reads 0 and 1 still meet zeroed history pictures within 40 of the operand 20. From read 2
    // on, all three history pictures show 150, so every picture byte counts.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        read(150);
        EXPECT_EQ(command("GetResultInt"), expected[k]);
        // Byte 5 is a picture byte: 200 when the read counted, 8 when the history vetoed it.
        EXPECT_EQ(copyOfBuffer(1)[5], expected[k] ? 200 : 8);
    }
    // With history off and a picture equal to the operand, no byte differs by 40.
    ASSERT_EQ(command("ClearRP"), 0);
    read(20);
    EXPECT_EQ(command("GetResultInt"), 0);
}

TEST_F(OperandReads, LoadOperandFromTheLivePictureOrAFile) {
    fillWhole(1, 0);
    {
        kxb::LibGuard guard;
        uint8_t* live = fgio::bufferAddress(1);
        // Writing i * 13 into a byte gives a changing pattern, so a copy that is shifted or
        // partial would not match.
        for (size_t i = 0; i < kWhole; ++i) live[i] = static_cast<uint8_t>(i * 13);
    }
    // AktBs copies the whole live buffer 1, including the bytes past the picture, into buffer 2.
    EXPECT_EQ(command("LoadOperand2=AktBs"), 0);
    EXPECT_EQ(copyOfBuffer(2, kWhole), copyOfBuffer(1, kWhole));

    // A path longer than 86 characters is taken whole.
    const std::filesystem::path dir = std::filesystem::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                                      std::string(60, 'd') / std::string(40, 'e');
    // The folder holds two components of 60 and 40 characters, so the file paths below are longer
    // than 86 characters.
    std::filesystem::create_directories(dir);
    auto write = [&](const std::string& name, size_t bytes, uint8_t value) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << std::string(bytes, static_cast<char>(value));
        return path;
    };
    // The good file is 10 bytes longer than a picture, and only a picture's worth is taken. The
    // short file lacks one byte and is refused.
    const std::string good = write("operand.raw", kPictureBytes + 10, 77);
    const std::string shortFile = write("short.raw", kPictureBytes - 1, 55);
    // Guards the premise of the long-path row: without it, the cut and the whole path could be the
    // same.
    ASSERT_GT(good.size(), 86u);

    // A 9 left anywhere in buffer 2 shows that a refused or empty load wrote nothing.
    fillWhole(2, 9);
    struct Row {
        std::string path;
        int32_t result;
        uint8_t operand;  // frame buffer 2 afterwards
    } rows[] = {
        {shortFile, -1, 9},
        {(dir / "missing.raw").string(), -1, 9},
        {good.substr(0, 86), -1, 9},  // what a cut path would name does not exist
        {"", 0, 9},
        {"/" + std::string(kxb::kMaxOperandPathLength, 'x'), -1, 9},
        {good, 0, 77},
    };
    // The rows share buffer 2, so every row before the good one must leave it at 9. The empty path
    // returns 0 and still loads nothing.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path.substr(0, 120));
        EXPECT_EQ(command("LoadOperand2=LoadFromFile=" + r.path), r.result);
        const std::vector<uint8_t> operand = copyOfBuffer(2, kWhole);
        EXPECT_EQ(std::vector<uint8_t>(operand.begin(), operand.begin() + kPictureBytes),
                  std::vector<uint8_t>(kPictureBytes, r.operand));
        // The byte past the picture keeps its 9 even after the good file, which has bytes to
        // spare.
        EXPECT_EQ(operand[kPictureBytes], 9) << "a file fills the picture only";
    }
}

// A FIFO or a folder named as the operand file is refused at once; a hard
// link to another file is read and that file left as it is.
TEST_F(OperandReads, LoadOperandFromAPlantedPlace) {
    // returnsSoon bounds the call, so a FIFO that would block a plain open fails the test instead
    // of hanging it.
    for (zvktest::Planted kind : zvktest::allPlanted()) {
        SCOPED_TRACE(zvktest::plantedName(kind));
        const zvktest::Plant p = zvktest::plant(kind, plat::dataDir() + "/operand.raw");
        fillWhole(2, 9);
        int32_t result = 0;
        ASSERT_TRUE(zvktest::returnsSoon([&] { result = command("LoadOperand2=LoadFromFile=" + p.place); }, p.place));
        EXPECT_EQ(result, -1) << "nothing there holds a whole picture";
        EXPECT_EQ(copyOfBuffer(2, kWhole), std::vector<uint8_t>(kWhole, 9));
        // victimUntouched checks that the file a hard link points to was neither truncated nor
        // written.
        EXPECT_TRUE(zvktest::victimUntouched(p));
    }
}

}  // namespace
