// What a pixel-size calibration (KX_CALIBRATE2) that does not end with
// success puts back, at its own end or, killed, at the next start: every
// field of section CON that still holds the value it began from or a value
// the calibration wrote goes back; a field anybody else wrote since stands.
// And the file the record is kept in meanwhile: whose it is, what a damaged
// one does, who holds it.
//
// Calibrating processes, writer processes and put-back processes are this
// test program started again with a filter that runs only the one test of
// theirs; those tests are skipped in every other run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ZVK_KXBd.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/kx/calibration_station.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

using namespace calibtest;

// ---- Other writers of the CON record ---------------------------------------

// Who else writes a field of the record while a calibration runs.
enum class Writer {
    oneKey,                   // one key through the settings file, as the bench's gain slider writes CON "OS"
    putconFromThePump,        // a host's ZVK_INITYP_PUTCON from its message pump, on the calibrating thread
    putconOnAnotherThread,    // a host's ZVK_INITYP_PUTCON on a thread of its own
    putconOfAnotherProcess,   // another program's ZVK_INITYP_PUTCON, as config's OK
    editor,                   // an editor writing the whole file again, in place
};
// The field it writes, and the value.
enum class Field {
    gain,
    threshold,
    pixelSize,
    greySlope,
    thresholdAsItBegan,  // the threshold the calibration began from (110), after it wrote its own (128)
};

struct FieldValue {
    const char* key;  // as the settings file holds it
    const char* text;
    void (*set)(TConRecord&);
};

FieldValue valueOf(Field f) {
    switch (f) {
        case Field::gain: return {"OS", "50", [](TConRecord& c) { c.Os = 50; }};
        case Field::threshold: return {"GrauKanteX", "90", [](TConRecord& c) { c.GrauKanteX = 90; }};
        case Field::pixelSize: return {"uProPiX", "13.500", [](TConRecord& c) { c.uProPiX = 13.5f; }};
        case Field::greySlope: return {"GwXProMy", "3.500", [](TConRecord& c) { c.GwXProMy = 3.5f; }};
        case Field::thresholdAsItBegan: return {"GrauKanteX", "110", [](TConRecord& c) { c.GrauKanteX = 110; }};
    }
    return {};
}

// Writers that run in the calibrating process (in its pump), as against
// those of another program.
bool inTheCalibratingProcess(Writer w) {
    return w == Writer::oneKey || w == Writer::putconFromThePump || w == Writer::putconOnAnotherThread;
}

void putcon(Field f) {
    TConRecord con = zvktest::storedCon();
    valueOf(f).set(con);
    EXPECT_EQ(ZVK_INITYP_PUTCON(&con), 0);
}

constexpr const char* kWriteField = "ZVK_TEST_WRITE_CON_FIELD";

// A program that writes one field of the CON record as config's OK does.
TEST(ConWriterProcess, WritesOneField) {
    const char* field = std::getenv(kWriteField);
    if (!field) GTEST_SKIP() << "runs only as a writer process";
    putcon(static_cast<Field>(std::atoi(field)));
}

bool exitedWell(pid_t child) {
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void writeAs(Writer w, Field f) {
    const FieldValue v = valueOf(f);
    switch (w) {
        case Writer::oneKey:
            EXPECT_TRUE(plat::profileWrite("CON", v.key, v.text));
            return;
        case Writer::putconFromThePump:
            putcon(f);
            return;
        case Writer::putconOnAnotherThread: {
            std::thread host([f] { putcon(f); });
            host.join();
            return;
        }
        case Writer::putconOfAnotherProcess:
            EXPECT_TRUE(exitedWell(zvktest::startTestProgramAgain("ConWriterProcess.WritesOneField", "writer",
                                                                  {{kWriteField, std::to_string(int(f))}})));
            return;
        case Writer::editor: {
            std::string text = zvktest::readFile(settingsPath());
            const std::string key = std::string(v.key) + "=";
            const size_t at = text.find("\n" + key);
            ASSERT_NE(at, std::string::npos) << key;
            text.replace(at + 1, text.find('\n', at + 1) - at - 1, key + v.text);
            std::ofstream(settingsPath(), std::ios::trunc) << text;
            return;
        }
    }
}

// ---- The calibrating process -----------------------------------------------

constexpr const char* kStopAtPump = "ZVK_CALIBRATION_STOP_AT_PUMP";
constexpr const char* kPumpMark = "ZVK_CALIBRATION_PUMP_MARK";
constexpr const char* kPumpPause = "ZVK_CALIBRATION_PUMP_PAUSE";
constexpr const char* kWriteAtPump = "ZVK_CALIBRATION_WRITE_AT_PUMP";
constexpr const char* kWriter = "ZVK_CALIBRATION_WRITER";
constexpr const char* kEdgeLostAtStop = "ZVK_CALIBRATION_EDGE_LOST_AT_STOP";
constexpr const char* kGoOn = "ZVK_CALIBRATION_GO_ON";
constexpr const char* kNominal = "ZVK_CALIBRATION_NOMINAL";

std::string envOr(const char* name, const std::string& otherwise = {}) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : otherwise;
}

// Writes text into a file whole or not at all.
void writeWhole(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    std::ofstream(temporary) << text;
    std::rename(temporary.c_str(), path.c_str());
}

struct ChildState {
    int pumps = 0;
    ChildCalibration how{0, ""};
};
ChildState g_child;

TEST(CalibrationProcess, CalibratesUntilKilled) {
    if (envOr(kStopAtPump).empty() || envOr(kPumpMark).empty()) GTEST_SKIP() << "runs only as a calibrating process";
    g_child.how = ChildCalibration(std::atoi(envOr(kStopAtPump).c_str()), envOr(kPumpMark));
    ChildCalibration& how = g_child.how;
    how.pumpPauseMs = std::atol(envOr(kPumpPause, "0").c_str());
    how.writeAtPump = std::atoi(envOr(kWriteAtPump, "0").c_str());
    how.writer = envOr(kWriter);
    how.edgeLostAtStop = !envOr(kEdgeLostAtStop).empty();
    how.goOn = envOr(kGoOn);
    const double nominal = std::atof(envOr(kNominal, std::to_string(kWrongNominalMm)).c_str());
    const int32_t window = plat::registerWindow(512, 512);
    ASSERT_EQ(KXB_FGINI(), 0);
    KXB_INITISOURCE(63, 0);
    FG_SETWNDHANDLES(window, 0, 0, 0, window, 0, 0, 0, 0);
    zvktest::film(zvktest::uniformScene(255));
    KXB_STOREME();
    ASSERT_EQ(LED_STREUINIT(), 0);
    zvktest::film(holeScene());
    IO_SETMESSAGEHANDLER([] {
        const ChildCalibration& how = g_child.how;
        const int call = ++g_child.pumps;
        if (call == how.writeAtPump) {
            if (!how.writer.empty()) {
                const int writer = std::atoi(how.writer.c_str());
                const int field = std::atoi(how.writer.substr(how.writer.find(':') + 1).c_str());
                writeAs(static_cast<Writer>(writer), static_cast<Field>(field));
            }
            writeWhole(how.mark + ".write", "");
            while (!fs::exists(how.mark + ".written")) plat::sleepMs(5);
        }
        if (call == how.stopAtPump) {
            if (how.edgeLostAtStop) zvktest::film(zvktest::uniformScene(200));
            writeWhole(how.mark, std::to_string(call));
            while (how.goOn.empty() || !fs::exists(how.goOn)) plat::sleepMs(5);
            return;
        }
        if (call == 1) writeWhole(how.mark, std::to_string(call));
        plat::sleepMs(how.pumpPauseMs);
    });
    int32_t progress = 0;
    KX_CALIBRATE2(static_cast<float>(nominal), static_cast<float>(nominal), &progress, "");
}

}  // namespace

pid_t calibtest::startCalibration(const ChildCalibration& how) {
    std::vector<std::pair<std::string, std::string>> variables = {
        {kStopAtPump, std::to_string(how.stopAtPump)}, {kPumpMark, how.mark},
        {kPumpPause, std::to_string(how.pumpPauseMs)}, {kNominal, std::to_string(how.nominalMm)}};
    if (how.writeAtPump > 0) variables.emplace_back(kWriteAtPump, std::to_string(how.writeAtPump));
    if (!how.writer.empty()) variables.emplace_back(kWriter, how.writer);
    if (how.edgeLostAtStop) variables.emplace_back(kEdgeLostAtStop, "1");
    if (!how.goOn.empty()) variables.emplace_back(kGoOn, how.goOn);
    return zvktest::startTestProgramAgain("CalibrationProcess.CalibratesUntilKilled", "calibration", variables);
}

namespace {

// Waits (at most two minutes) until `done` says so.
bool waitUntil(const std::function<bool()>& done) {
    const double deadline = plat::nowMs() + 120000;
    while (!done()) {
        if (plat::nowMs() > deadline) return false;
        plat::sleepMs(2);
    }
    return true;
}

void killAndWait(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed before its end";
}

uintmax_t sizeOf(const std::string& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Whether a process has a file open.
bool holdsOpen(pid_t pid, const std::string& path) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        if (fs::read_symlink(it->path(), linkError) == path) return true;
    }
    return false;
}

// Runs `meanwhile` while this process holds the settings file's lock: every
// write of the record, the calibration's and its put-back included, waits
// for it then.
void holdingTheSettingsLock(const std::function<void()>& meanwhile) {
    plat::profileEditLines("ZVK_KX.ini", [&](std::vector<std::string>&, bool) {
        meanwhile();
        return false;
    });
}

// A calibration killed once it has stored its first trial pixel size; the
// kept file it leaves.
std::string killCalibrationAfterFirstTrialSize() {
    const float start = zvktest::storedCon().uProPiX;
    const std::string mark = plat::dataDir() + "/pump-mark";
    fs::remove(mark);
    const pid_t child = startCalibration({kGainSearchPumps + 2, mark});
    EXPECT_GT(child, 0);
    EXPECT_EQ(waitForMark(mark, kGainSearchPumps + 2), kGainSearchPumps + 2) << "the child never pumped";
    killAndWait(child);
    EXPECT_NE(zvktest::storedCon().uProPiX, start) << "a trial size was stored";
    return zvktest::readFile(keptRecordPath());
}

// ---- Killed anywhere: the next start ---------------------------------------

// A calibration killed (SIGKILL) anywhere in its run leaves its trial values
// in the settings; the next start puts back the record it began from, so
// the station measures with its own scale again. While the calibrating
// process lives, a start leaves its record alone.
TEST_F(CalibrateTest, KilledBeforeItsEndTheNextStartPutsBackTheRecordItBeganFrom) {
    constexpr long kChildPumpPauseMs = 60;  // keeps the child's passes slower than the timed kills
    struct Case {
        const char* name;
        int stopAtPump;    // the child waits in this pump call to be killed (0: it does not)
        long killAfterMs;  // else: killed this long after its first pump call
        bool trialSize;    // a trial pixel size is stored when it is killed
    };
    const Case cases[] = {
        {"in the gain search: thresholds 128 stored", 1, 0, false},
        {"in the first pass: the source settings stored", kGainSearchPumps + 1, 0, false},
        {"in the second pass: one trial pixel size stored", kGainSearchPumps + 2, 0, true},
        {"in the fifth pass: four trial pixel sizes stored", kGainSearchPumps + 5, 0, true},
        {"at once after the first pump", 0, 0, false},
        {"0.3 s after the first pump", 0, 300, false},
        {"0.5 s after the first pump", 0, 500, false},
    };
    const std::string mark = plat::dataDir() + "/pump-mark";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TConRecord before = rightStation();
        fs::remove(mark);
        ChildCalibration how(c.stopAtPump, mark);
        if (c.stopAtPump == 0) how.pumpPauseMs = kChildPumpPauseMs;
        const pid_t child = startCalibration(how);
        ASSERT_GT(child, 0);
        ASSERT_NE(waitForMark(mark, c.stopAtPump > 0 ? c.stopAtPump : 1), 0) << "the child never pumped";
        if (c.stopAtPump > 0) {
            // The calibration still runs: a start here leaves its record alone.
            startAgain();
            EXPECT_EQ(zvktest::storedCon().GrauKanteX, 128) << "not put back under a running calibration";
            EXPECT_TRUE(fs::exists(keptRecordPath()));
        } else {
            plat::sleepMs(c.killAfterMs);
        }
        killAndWait(child);

        // What the kill left: the trial values the start must mend.
        const TConRecord left = zvktest::storedCon();
        EXPECT_EQ(left.GrauKanteX, 128);
        if (c.trialSize) {
            EXPECT_GT(left.uProPiX, static_cast<float>(kUmPerPx) + 0.5f);
        }

        startAgain();
        EXPECT_TRUE(sameRecord(zvktest::storedCon(), before)) << "the record from before";
        EXPECT_FALSE(fs::exists(keptRecordPath()));
        const Distances measured = measuredDistances();
        EXPECT_NEAR(measured.x, kNominalMm, kDistanceTolerance);
        EXPECT_NEAR(measured.y, kNominalMm, kDistanceTolerance);
    }
}

// ---- Put back field by field -----------------------------------------------

// When the other writer writes, in pump calls of the calibration.
enum class Moment {
    inTheGainSearch,  // the thresholds stored, the source settings not yet
    inTheFirstPass,   // its pump: the thresholds and source settings stored, no trial pixel size yet
    betweenPasses,    // the second pass's pump: one trial pixel size stored
};
// How the calibration ends once the other writer has written.
enum class End {
    edgeLost,                 // -1: the next pass sees no edge (the operator's reason to raise the gain)
    exception,                // a dialog of the pass throws
    killedBeforeTheNote,      // SIGKILL in the pump, before the pass notes what it will write
    killedBetweenNoteAndWrite,  // SIGKILL once the pass has noted its trial size, before it is written
    killedDuringThePutBack,   // SIGKILL while its put-back waits for the settings file
};

bool killed(End e) { return e != End::edgeLost && e != End::exception; }

// The pump call the other writer writes in, and the one the calibration's
// end is brought about in: the same, before the pass measures (a calibration
// that wrote again after the other writer would end there, at its write).
int writePumpOf(Moment m) {
    switch (m) {
        case Moment::inTheGainSearch: return 1;
        case Moment::inTheFirstPass: return kGainSearchPumps + 1;
        case Moment::betweenPasses: return kGainSearchPumps + 2;
    }
    return 0;
}
int endPumpOf(Moment m) { return writePumpOf(m); }

struct Row {
    Writer writer;
    Moment moment;
    End end;
    Field field;
};

std::string nameOf(const Row& r) {
    static const char* writers[] = {"OneKeyAsTheBenchsGain", "PutconFromThePump", "PutconOnAnotherThread",
                                    "PutconOfAnotherProcess", "Editor"};
    static const char* moments[] = {"InTheGainSearch", "InTheFirstPass", "BetweenPasses"};
    static const char* ends[] = {"EdgeLost", "Exception", "KilledBeforeTheNote", "KilledBetweenNoteAndWrite",
                                 "KilledDuringThePutBack"};
    static const char* fields[] = {"Gain", "Threshold", "PixelSize", "GreySlope", "ThresholdAsItBegan"};
    return std::string(writers[int(r.writer)]) + "_" + moments[int(r.moment)] + "_" + ends[int(r.end)] + "_" +
           fields[int(r.field)];
}

// A station a fifth off: 12 um per pixel (the part is filmed at 10),
// thresholds 110, gain 38, calibrated against the true distance.
TConRecord stationToCalibrate() {
    const TConRecord con{110, 110, 12.0f, 12.0f, 4, 38, 2.84f, 4.5f};
    EXPECT_EQ(ZVK_INITYP_PUTCON(&con), 0);
    return zvktest::storedCon();
}

// The row of the calibration running in this process, for its pump.
Row g_row{};
int g_pumps = 0;
bool g_throwAtTheNextPass = false;
bool g_thrown = false;

class PutBackPerField : public CalibrateTest, public testing::WithParamInterface<Row> {
protected:
    // The calibration runs here and ends with -1 or an exception.
    void calibrateHere(const Row& r) {
        g_row = r;
        g_pumps = 0;
        g_throwAtTheNextPass = g_thrown = false;
        if (r.end == End::exception) {
            plat::profileWrite("SYSTEM", "KD11", "88");  // every pass shows its figures
            plat::setMessageBoxHook([](const std::string&, const std::string& caption, int) {
                if (g_throwAtTheNextPass && caption == "kal") {
                    g_throwAtTheNextPass = false;
                    g_thrown = true;
                    throw std::runtime_error("the dialog could not be shown");
                }
                return plat::kIdOk;
            });
        }
        IO_SETMESSAGEHANDLER([] {
            ++g_pumps;
            if (g_pumps == writePumpOf(g_row.moment)) writeAs(g_row.writer, g_row.field);
            if (g_pumps != endPumpOf(g_row.moment)) return;
            if (g_row.end == End::edgeLost)
                zvktest::film(zvktest::uniformScene(200));
            else
                g_throwAtTheNextPass = true;
        });
        EXPECT_EQ(calibrate(kNominalMm, kNominalMm), -1);
        IO_SETMESSAGEHANDLER(nullptr);
        EXPECT_GE(g_pumps, endPumpOf(r.moment)) << "the other writer wrote";
        if (r.end == End::exception) {
            EXPECT_TRUE(g_thrown);
        }
    }

    // The calibration runs in another process, is killed as the row says,
    // and this process starts again.
    void calibrateElsewhereAndKill(const Row& r) {
        const std::string mark = plat::dataDir() + "/pump-mark";
        const std::string goOn = plat::dataDir() + "/go-on";
        for (const std::string& f : {mark, goOn, mark + ".write", mark + ".written"}) fs::remove(f);
        ChildCalibration how(endPumpOf(r.moment), mark);
        how.nominalMm = kNominalMm;
        how.writeAtPump = writePumpOf(r.moment);
        if (inTheCalibratingProcess(r.writer))
            how.writer = std::to_string(int(r.writer)) + ":" + std::to_string(int(r.field));
        how.edgeLostAtStop = r.end == End::killedDuringThePutBack;
        if (r.end != End::killedBeforeTheNote) how.goOn = goOn;
        const pid_t child = startCalibration(how);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(waitUntil([&] { return fs::exists(mark + ".write"); })) << "the child never got to the write";
        if (!inTheCalibratingProcess(r.writer)) writeAs(r.writer, r.field);
        writeWhole(mark + ".written", "");
        ASSERT_EQ(waitForMark(mark, how.stopAtPump), how.stopAtPump) << "the child never got to its end";
        switch (r.end) {
            case End::killedBeforeTheNote:
                killAndWait(child);
                break;
            case End::killedBetweenNoteAndWrite:
                holdingTheSettingsLock([&] {
                    const uintmax_t noted = sizeOf(keptRecordPath());
                    writeWhole(goOn, "");
                    EXPECT_TRUE(waitUntil([&] { return sizeOf(keptRecordPath()) > noted; })) << "noted";
                    killAndWait(child);
                });
                break;
            case End::killedDuringThePutBack:
                holdingTheSettingsLock([&] {
                    writeWhole(goOn, "");
                    EXPECT_TRUE(waitUntil([&] { return holdsOpen(child, settingsPath() + ".lock"); }))
                        << "waits for the settings file";
                    killAndWait(child);
                });
                break;
            default:
                break;
        }
        ASSERT_TRUE(fs::exists(keptRecordPath())) << "the kill left the kept file";
        startAgain();
    }
};

TEST_P(PutBackPerField, TheCalibrationsFieldsGoBackAndTheOtherWritersFieldStands) {
    const Row r = GetParam();
    const TConRecord start = stationToCalibrate();
    TConRecord expected = start;
    valueOf(r.field).set(expected);
    if (killed(r.end))
        calibrateElsewhereAndKill(r);
    else
        calibrateHere(r);
    const TConRecord after = zvktest::storedCon();
    EXPECT_TRUE(sameRecord(after, expected)) << "after: " << recordText(after)
                                             << "\nexpected: " << recordText(expected);
    EXPECT_FALSE(somethingAt(keptRecordPath()));
    EXPECT_FALSE(somethingAt(setAsidePath()));
}

std::vector<Row> everyRow() {
    std::vector<Row> rows;
    for (const Writer w : {Writer::oneKey, Writer::putconFromThePump, Writer::putconOnAnotherThread,
                           Writer::putconOfAnotherProcess, Writer::editor})
        for (const Moment m : {Moment::inTheFirstPass, Moment::betweenPasses})
            for (const End e : {End::edgeLost, End::exception, End::killedBeforeTheNote, End::killedBetweenNoteAndWrite,
                                End::killedDuringThePutBack})
                for (const Field f : {Field::gain, Field::threshold, Field::pixelSize}) rows.push_back({w, m, e, f});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(WriterMomentEndField, PutBackPerField, testing::ValuesIn(everyRow()),
                         [](const testing::TestParamInfo<Row>& info) { return nameOf(info.param); });


// ---- Another writer while a calibration runs ------------------------------

// A calibration measures with the whole record as the settings hold it, so
// one whose fields (thresholds, gain, pixel size, grey slopes) another writer
// changes while it runs would report a record it did not measure with: it
// ends with -1 instead, even where it would have succeeded, its own fields
// go back and the other writer's value stands, and it says which field
// another writer changed. A threshold set back to the value the calibration
// began from (config's OK with the record it showed) is such a change too.
struct ChangeRow {
    Writer writer;
    Moment moment;
    Field field;
};

std::string changeRowName(const testing::TestParamInfo<ChangeRow>& info) {
    const ChangeRow& c = info.param;
    const std::string row = nameOf({c.writer, c.moment, End::edgeLost, c.field});
    return row.substr(0, row.find("_EdgeLost")) + row.substr(row.find("_EdgeLost") + 9);
}

class ChangedWhileItRuns : public CalibrateTest, public testing::WithParamInterface<ChangeRow> {};

// The premise: undisturbed, the same calibration succeeds, and it passes the
// pump calls the rows write in.
TEST_F(CalibrateTest, UndisturbedTheCalibrationTheWritersMeetSucceeds) {
    stationToCalibrate();
    g_pumps = 0;
    IO_SETMESSAGEHANDLER([] { ++g_pumps; });
    EXPECT_EQ(calibrate(kNominalMm, kNominalMm), 0);
    IO_SETMESSAGEHANDLER(nullptr);
    EXPECT_GE(g_pumps, writePumpOf(Moment::betweenPasses));
    EXPECT_NEAR(zvktest::storedCon().uProPiX, kUmPerPx, kSizeTolerance);
    EXPECT_TRUE(boxesWithCaption("calib").empty());
}

TEST_P(ChangedWhileItRuns, TheCalibrationEndsWithMinusOneItsFieldsGoBackAndTheWritersValueStands) {
    const ChangeRow r = GetParam();
    const TConRecord start = stationToCalibrate();
    TConRecord expected = start;
    valueOf(r.field).set(expected);
    g_row = {r.writer, r.moment, End::edgeLost, r.field};
    g_pumps = 0;
    IO_SETMESSAGEHANDLER([] {
        if (++g_pumps == writePumpOf(g_row.moment)) writeAs(g_row.writer, g_row.field);
    });
    testing::internal::CaptureStderr();
    const int32_t result = calibrate(kNominalMm, kNominalMm);
    const std::string said = testing::internal::GetCapturedStderr();
    IO_SETMESSAGEHANDLER(nullptr);
    EXPECT_GE(g_pumps, writePumpOf(r.moment)) << "the other writer wrote";
    EXPECT_EQ(result, -1);
    const TConRecord after = zvktest::storedCon();
    EXPECT_TRUE(sameRecord(after, expected)) << "after: " << recordText(after) << "\nexpected: " << recordText(expected);
    EXPECT_FALSE(somethingAt(keptRecordPath()));
    EXPECT_FALSE(somethingAt(setAsidePath()));
    const std::string key = valueOf(r.field).key;
    const std::vector<std::string> boxes = boxesWithCaption("calib");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("ein anderes Programm hat " + key + " "), std::string::npos) << boxes[0];
    EXPECT_NE(said.find("ein anderes Programm hat " + key + " "), std::string::npos) << said;
}

std::vector<ChangeRow> everyChange() {
    std::vector<ChangeRow> rows;
    for (const Writer w : {Writer::oneKey, Writer::putconFromThePump, Writer::putconOnAnotherThread,
                           Writer::putconOfAnotherProcess, Writer::editor})
        for (const Moment m : {Moment::inTheGainSearch, Moment::betweenPasses})
            for (const Field f :
                 {Field::threshold, Field::thresholdAsItBegan, Field::gain, Field::pixelSize, Field::greySlope})
                rows.push_back({w, m, f});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(WriterMomentField, ChangedWhileItRuns, testing::ValuesIn(everyChange()), changeRowName);

// Whether a put-back holds the kept file (its second byte locked).
bool putBackUnderWay() {
    const int fd = ::open(keptRecordPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 1;
    lock.l_len = 1;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// The calibration's last write, of the grey slopes, is checked as its others
// are: one that does not reach the file (its lock held by another program
// past the wait) ends the calibration with -1, and its fields go back.
TEST_F(CalibrateTest, ALastWriteOfTheGreySlopesThatFailsIsNoSuccess) {
    // From the scene's true size: done in the first pass, no trial size
    // written, so the first write after that pass's pump is the grey slopes'.
    const TConRecord start = rightStation();
    static std::thread holder;
    static std::atomic<bool> holding{false};
    holding = false;
    g_pumps = 0;
    IO_SETMESSAGEHANDLER([] {
        if (++g_pumps != writePumpOf(Moment::inTheFirstPass)) return;
        holder = std::thread([] {
            holdingTheSettingsLock([] {
                holding = true;
                EXPECT_TRUE(waitUntil(putBackUnderWay)) << "the calibration puts back";
            });
        });
        while (!holding) plat::sleepMs(1);
    });
    EXPECT_EQ(calibrate(kNominalMm, kNominalMm), -1);
    IO_SETMESSAGEHANDLER(nullptr);
    if (holder.joinable()) holder.join();
    EXPECT_GE(g_pumps, writePumpOf(Moment::inTheFirstPass));
    EXPECT_TRUE(sameRecord(zvktest::storedCon(), start)) << recordText(zvktest::storedCon());
    EXPECT_FALSE(somethingAt(keptRecordPath()));
}

// A put-back that finds section CON, or one of its fields, missing or not a
// number takes that for nobody's value: the calibration's fields go back to
// the values they began from, the section written in full where it was
// missing, and the log says what was missing. At the calibration's own end
// and at the start after a calibration was killed.
TEST_F(CalibrateTest, ASectionOrFieldMissingOrUnreadableAtThePutBackGoesBackToTheValuesItBeganFrom) {
    struct Case {
        const char* name;
        void (*damage)();
        const char* said;
    };
    const Case cases[] = {
        {"section CON removed", [] { EXPECT_TRUE(plat::profileDelete("CON", "")); },
         "section CON was missing; written in full"},
        {"uProPiX not a number", [] { EXPECT_TRUE(plat::profileWrite("CON", "uProPiX", "zwölf")); },
         "uProPiX missing or not a number"},
        {"GrauKanteX removed", [] { EXPECT_TRUE(plat::profileDelete("CON", "GrauKanteX")); },
         "GrauKanteX missing or not a number"},
    };
    static void (*g_damage)() = nullptr;
    for (const Case& c : cases) {
        for (const bool killedBefore : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (killedBefore ? ", at the start after a kill" : ", at its own end"));
            // Killed: from the scene's true size, against a nominal distance a fifth too long.
            const TConRecord start = killedBefore ? rightStation() : stationToCalibrate();
            testing::internal::CaptureStderr();
            if (killedBefore) {
                killCalibrationAfterFirstTrialSize();
                c.damage();
                startAgain();
            } else {
                g_damage = c.damage;
                g_pumps = 0;
                IO_SETMESSAGEHANDLER([] {
                    if (++g_pumps != writePumpOf(Moment::betweenPasses)) return;
                    g_damage();
                    zvktest::film(zvktest::uniformScene(200));  // the next pass sees no edge
                });
                EXPECT_EQ(calibrate(kNominalMm, kNominalMm), -1);
                IO_SETMESSAGEHANDLER(nullptr);
                zvktest::film(holeScene());
            }
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(sameRecord(zvktest::storedCon(), start)) << recordText(zvktest::storedCon());
            EXPECT_FALSE(somethingAt(keptRecordPath()));
            EXPECT_FALSE(somethingAt(setAsidePath()));
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
    }
}

// ---- The kept file ---------------------------------------------------------

// The text with `from` (found from `after` on) replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to, size_t after = 0) {
    const size_t at = text.find(from, after);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Damages of the kept file a calibration killed after its first trial size
// left (from the scene's 10 um: thresholds, gain and one trial size noted).
std::string damageAStartingValue(const std::string& kept) { return replaced(kept, "uProPiX=10 ", "uProPiX=20 "); }
std::string damageTheStartingCheck(const std::string& kept) {
    std::string text = kept;
    const size_t last = text.find_last_not_of(' ', text.find('\n'));
    text[last] = text[last] == '0' ? '1' : '0';
    return text;
}
std::string loseTheStartingLineEnd(const std::string& kept) { return replaced(kept, "\n", " "); }
std::string damageANotedValue(const std::string& kept) {
    const size_t at = kept.rfind("uProPiX=");
    return replaced(kept, "uProPiX=1", "uProPiX=2", at);
}
std::string zeroANote(const std::string& kept) {
    std::string text = kept;
    const size_t from = text.find('\n') + 1;
    const size_t to = text.find('\n', from) + 1;
    std::fill(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(to), '\0');
    return text;
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// What stands at the kept file's name and cannot be put back is set aside
// under a name of its own and reported once, with the reason, by the start or
// by the calibration that meets it; neither writes the settings then (a
// damaged file cannot tell what to put back). The next calibration keeps its
// record again and, ended early, puts it back.
TEST_F(CalibrateTest, AKeptFileThatCannotBePutBackIsSetAsideOnceAndCalibrationsAreProtectedAgain) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> plant;
        bool metByTheStart;  // else by the calibration
        const char* reason;  // part of the report
    };
    // A calibration killed after its first trial size, its kept file changed so.
    const auto killedAndDamaged = [](std::string (*damage)(const std::string&)) {
        return [damage](const std::string& path) { writeBytes(path, damage(killCalibrationAfterFirstTrialSize())); };
    };
    const Case cases[] = {
        {"a symbolic link", [](const std::string& p) { fs::create_symlink(settingsPath(), p); }, true, "Too many"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false, "Invalid"},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, true, "Is a directory"},
        {"a record that may not be stored (0.0004 um per pixel, as an editor wrote it)",
         [](const std::string&) {
             writeAs(Writer::editor, Field::pixelSize);  // the key is there
             std::string text = zvktest::readFile(settingsPath());
             writeBytes(settingsPath(), replaced(text, "uProPiX=13.500", "uProPiX=0.0004"));
             killCalibrationAfterFirstTrialSize();
         },
         true, "may not be stored"},
        {"a file of an earlier version",
         [](const std::string& p) {
             std::string slot = "wrote 1 128 128 0 38 10 10 2.84 4.5 1234567";
             slot.resize(191, ' ');
             writeBytes(p, "GrauKanteX=100\nGrauKanteY=101\nUS=0\nOS=38\nuProPiX=10\nuProPiY=10\n"
                           "GwXProMy=2.84\nGwYProMy=4.5\nend\n" + slot + "\n");
         },
         true, "earlier version"},
        {"a value of the starting record damaged", killedAndDamaged(damageAStartingValue), true,
         "starting record is damaged"},
        {"the check of the starting record damaged", killedAndDamaged(damageTheStartingCheck), false,
         "starting record is damaged"},
        {"the starting record's line end lost", killedAndDamaged(loseTheStartingLineEnd), true,
         "starting record is damaged"},
        {"a value of a noted write damaged", killedAndDamaged(damageANotedValue), false, "note of write 3 is damaged"},
        {"a noted write overwritten with zeros", killedAndDamaged(zeroANote), true, "note of write 1 is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(setAsidePath());
        g_boxes.clear();
        rightStation();
        c.plant(keptRecordPath());
        if (HasFatalFailure()) return;
        const TConRecord station = zvktest::storedCon();

        testing::internal::CaptureStderr();
        if (c.metByTheStart) {
            startAgain();
            startAgain();  // a second start has nothing more to say
            EXPECT_TRUE(sameRecord(zvktest::storedCon(), station)) << "the start wrote nothing";
        }
        // A calibration ended early once it has stored a pixel size of its
        // own: it keeps its record meanwhile, and puts it back.
        static bool keptMeanwhile = false;
        static bool acted = false;
        static float sizeBefore = 0;
        keptMeanwhile = acted = false;
        sizeBefore = station.uProPiX;
        IO_SETMESSAGEHANDLER([] {
            if (acted || zvktest::storedCon().uProPiX == sizeBefore) return;
            acted = true;
            keptMeanwhile = fs::is_regular_file(fs::symlink_status(keptRecordPath()));
            IO_EXITPROC();
        });
        const int32_t result = calibrate(kWrongNominalMm, kWrongNominalMm);
        IO_SETMESSAGEHANDLER(nullptr);
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, -1);
        EXPECT_TRUE(acted);
        EXPECT_TRUE(keptMeanwhile) << "the record is kept again";
        EXPECT_TRUE(sameRecord(zvktest::storedCon(), station)) << "and put back";
        EXPECT_FALSE(somethingAt(keptRecordPath()));
        EXPECT_TRUE(somethingAt(setAsidePath())) << "set aside under a name of its own";
        EXPECT_EQ(countOf(said, "set aside as"), 1u) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        // The operator is told once, with what it means.
        const std::vector<std::string> boxes = boxesWithCaption("calib");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("als \"" + setAsidePath() + "\" beiseite"), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("Pixelgröße sollte neu kalibriert werden"), std::string::npos) << boxes[0];
        fs::remove_all(setAsidePath());
    }
}

// A kept file the kill cut short at its end, or that a put-back had already
// written back, is no damage: it ends as it is.
TEST_F(CalibrateTest, AKeptFileCutShortOrAlreadyWrittenBackEndsAsItIs) {
    struct Case {
        const char* name;
        std::string (*left)(const std::string& kept);  // what the kill left of the kept file
        bool settingsWrittenBack;                     // the settings hold the record from before again
        const char* said;                             // the start's report ("": none)
    };
    const Case cases[] = {
        {"a note cut short at its end (killed while noting a write)",
         [](const std::string& kept) { return kept + kept.substr(kept.rfind('\n', kept.size() - 2) + 1, 40); }, false,
         "put back to the values it began from"},
        {"its starting record cut short (killed while keeping it, nothing written yet)",
         [](const std::string& kept) { return kept.substr(0, 40); }, true, ""},
        {"killed once its put-back had written", [](const std::string& kept) { return kept; }, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TConRecord station = rightStation();
        writeBytes(keptRecordPath(), c.left(killCalibrationAfterFirstTrialSize()));
        if (c.settingsWrittenBack) {
            EXPECT_EQ(ZVK_INITYP_PUTCON(&station), 0);
        }
        testing::internal::CaptureStderr();
        startAgain();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(sameRecord(zvktest::storedCon(), station)) << recordText(zvktest::storedCon());
        EXPECT_FALSE(somethingAt(keptRecordPath()));
        EXPECT_FALSE(somethingAt(setAsidePath()));
        if (*c.said) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        } else {
            EXPECT_EQ(said.find("[settings]"), std::string::npos) << said;
        }
    }
}

// Root calibrating the settings of a station's user: the kept file a killed
// calibration leaves belongs to that user, whose next start (here config's,
// KX_RESTORELEFTCON) reads it and puts the record back.
TEST_F(CalibrateTest, AKeptFileRootLeftBelongsToTheOwnerOfTheSettings) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root calibrates another user's settings";
    constexpr uid_t kUser = 4321;
    constexpr gid_t kGroup = 4322;
    const TConRecord station = rightStation();
    const auto giveEverything = [](uid_t u, gid_t g) {
        bool given = ::chown(plat::settingsDir().c_str(), u, g) == 0;
        for (const auto& e : fs::directory_iterator(plat::settingsDir()))
            given = ::lchown(e.path().c_str(), u, g) == 0 && given;
        return given;
    };
    if (!giveEverything(kUser, kGroup)) GTEST_SKIP() << "root may not give files away here";

    killCalibrationAfterFirstTrialSize();
    struct stat st {};
    ASSERT_EQ(::stat(keptRecordPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kGroup);

    // This thread meets the files as the user does.
    const uid_t rootUid = static_cast<uid_t>(::setfsuid(kUser));
    const gid_t rootGid = static_cast<gid_t>(::setfsgid(kGroup));
    const int32_t restored = KX_RESTORELEFTCON();
    ::setfsgid(rootGid);
    ::setfsuid(rootUid);
    EXPECT_EQ(restored, 1);
    EXPECT_TRUE(sameRecord(zvktest::storedCon(), station));
    EXPECT_FALSE(somethingAt(keptRecordPath()));
    giveEverything(0, 0);
}

// Root meets a settings file that a user who owns the settings folder has
// made a symbolic link. Linked by another user to a file of root's, root
// writes nothing there: not through ZVK_INITYP_PUTCON (-1, logged with the
// link's name), not at a start that finds a kept file the user forged (the
// put-back is refused the same way, the kept file stays, and the operator is
// told once), not in a calibration (refused before it writes anything, in
// its message box). The station's usual set-up, the user's link to the
// user's own file, works for root in all three.
TEST_F(CalibrateTest, RootWritesSettingsOnlyThroughALinkItMayTrust) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can lay out files of other users";
    constexpr uid_t kUser = 12345;
    enum class Act { putcon, startWithAForgedKeptFile, calibration };
    struct Case {
        const char* name;
        uid_t fileOwner;  // of the file the user's link points at
        bool refused;
    };
    const Case cases[] = {
        {"the user's link to a file of root's", 0, true},
        {"the user's link to the user's own file", kUser, false},
    };
    for (const Case& c : cases) {
        for (const Act act : {Act::putcon, Act::startWithAForgedKeptFile, Act::calibration}) {
            SCOPED_TRACE(std::string(c.name) + (act == Act::putcon                     ? ", ZVK_INITYP_PUTCON"
                                                : act == Act::startWithAForgedKeptFile ? ", a start with a forged kept file"
                                                                                        : ", a calibration"));
            const TConRecord start = rightStation();
            // A kept file with valid checks, the user's (as the user could write
            // one), and the trial values it would put back.
            if (act == Act::startWithAForgedKeptFile) {
                killCalibrationAfterFirstTrialSize();
                ASSERT_EQ(::chown(keptRecordPath().c_str(), kUser, kUser), 0);
            }
            // The file behind the link holds these settings (root's file too, so
            // the library starts on it).
            const std::string station = zvktest::readFile(settingsPath());
            // The file behind the link, in a folder of its owner's nobody else enters.
            const std::string folder = plat::dataDir() + "/owned-by-" + std::to_string(c.fileOwner);
            const std::string behind = folder + "/behind.ini";
            fs::create_directories(folder);
            std::ofstream(behind, std::ios::binary) << station;
            ASSERT_EQ(::chown(folder.c_str(), c.fileOwner, c.fileOwner), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
            ASSERT_EQ(::chown(behind.c_str(), c.fileOwner, c.fileOwner), 0);
            ASSERT_EQ(::chmod(behind.c_str(), 0644), 0);
            ASSERT_EQ(::chown(plat::settingsDir().c_str(), kUser, kUser), 0);
            fs::remove(settingsPath());
            fs::create_symlink(behind, settingsPath());
            ASSERT_EQ(::lchown(settingsPath().c_str(), kUser, kUser), 0);
            g_boxes.clear();

            testing::internal::CaptureStderr();
            switch (act) {
                case Act::putcon: {
                    TConRecord con = start;
                    con.GrauKanteX = 5;
                    EXPECT_EQ(ZVK_INITYP_PUTCON(&con), c.refused ? -1 : 0);
                    if (!c.refused) {
                        EXPECT_EQ(zvktest::storedCon().GrauKanteX, 5);
                    }
                    break;
                }
                case Act::startWithAForgedKeptFile:
                    startAgain();
                    startAgain();  // a second start tells nothing more
                    EXPECT_EQ(somethingAt(keptRecordPath()), c.refused) << "a refused put-back stays for a later try";
                    if (c.refused) {
                        const std::vector<std::string> boxes = boxesWithCaption("calib");
                        ASSERT_EQ(boxes.size(), 1u);
                        EXPECT_NE(boxes[0].find("Pixelgröße sollte neu kalibriert werden"), std::string::npos) << boxes[0];
                    } else {
                        EXPECT_TRUE(sameRecord(zvktest::storedCon(), start)) << recordText(zvktest::storedCon());
                    }
                    break;
                case Act::calibration:
                    EXPECT_EQ(calibrate(kNominalMm, kNominalMm), c.refused ? -1 : 0);
                    EXPECT_FALSE(somethingAt(keptRecordPath()));
                    if (c.refused) {
                        const std::vector<std::string> boxes = boxesWithCaption("calib");
                        ASSERT_EQ(boxes.size(), 1u);
                        EXPECT_EQ(boxes[0].rfind("Die Kalibrierung beginnt nicht: ", 0), 0u) << boxes[0];
                        EXPECT_NE(boxes[0].find("\"" + settingsPath() + "\""), std::string::npos) << boxes[0];
                    } else {
                        EXPECT_NEAR(zvktest::storedCon().uProPiX, kUmPerPx, kSizeTolerance);
                    }
                    break;
            }
            const std::string said = testing::internal::GetCapturedStderr();
            if (c.refused) {
                EXPECT_EQ(zvktest::readFile(behind), station) << "root's file as it was";
                EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
                    << "nothing made beside it";
                if (act != Act::calibration) {
                    EXPECT_NE(said.find("\"" + settingsPath() + "\""), std::string::npos) << "the link named: " << said;
                }
            }
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(settingsPath()))) << "the link stays";

            fs::remove(settingsPath());
            std::ofstream(settingsPath(), std::ios::binary) << station;
            fs::remove(keptRecordPath());
            fs::remove_all(folder);
            ASSERT_EQ(::chown(plat::settingsDir().c_str(), 0, 0), 0);
        }
    }
}

constexpr const char* kPutBackReady = "ZVK_TEST_PUT_BACK_READY";
constexpr const char* kPutBackGo = "ZVK_TEST_PUT_BACK_GO";

// A program that puts back what a killed calibration left (as config does
// at its start) once it is told to.
TEST(PutBackProcess, PutsBackWhenToldTo) {
    if (envOr(kPutBackReady).empty() || envOr(kPutBackGo).empty()) GTEST_SKIP() << "runs only as a put-back process";
    writeWhole(envOr(kPutBackReady), "");
    ASSERT_TRUE(waitUntil([] { return fs::exists(envOr(kPutBackGo)); }));
    EXPECT_EQ(KX_RESTORELEFTCON(), 1);
}

// A calibration started while another program puts back what a killed one
// left is refused and says that, not that another calibration runs.
TEST_F(CalibrateTest, ACalibrationWhileAPutBackHoldsTheKeptFileIsRefusedAndSaysSo) {
    const TConRecord station = rightStation();
    killCalibrationAfterFirstTrialSize();
    const std::string ready = plat::dataDir() + "/put-back-ready";
    const std::string go = plat::dataDir() + "/put-back-go";
    const pid_t putBack = zvktest::startTestProgramAgain("PutBackProcess.PutsBackWhenToldTo", "put-back",
                                                         {{kPutBackReady, ready}, {kPutBackGo, go}});
    ASSERT_GT(putBack, 0);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(ready); }));
    int32_t result = 0;
    std::string settingsMeanwhile;
    holdingTheSettingsLock([&] {
        writeWhole(go, "");
        // Its put-back holds the kept file and waits for the settings file.
        EXPECT_TRUE(waitUntil([&] { return holdsOpen(putBack, settingsPath() + ".lock"); }));
        g_boxes.clear();
        result = calibrate(kNominalMm, kNominalMm);
        settingsMeanwhile = zvktest::readFile(settingsPath());
    });
    EXPECT_TRUE(exitedWell(putBack)) << "its put-back went through once the settings file was free";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(progress, -1);
    const std::vector<std::string> boxes = boxesWithCaption("calib");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Die Kalibrierung beginnt nicht: Der CON-Datensatz einer nicht beendeten Kalibrierung wird "
                        "gerade zurückgeschrieben.");
    EXPECT_TRUE(sameRecord(zvktest::storedCon(), station));
    EXPECT_FALSE(somethingAt(keptRecordPath()));
}

}  // namespace
