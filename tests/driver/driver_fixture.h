// Shared fixture of the driver tests: every test starts the driver library
// afresh (as a new load would) on a simulated camera it chooses, with the
// frame delay 0, and ends it again.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZVK_FGd.h"
#include "camera/fgsim.h"
#include "driver/zvk_fg.h"
#include "tests/support/test_env.h"

namespace drivertest {

inline constexpr const char* kF046B = "AVT - Guppy F046B";
inline constexpr const char* kF145B2 = "AVT - Marlin F145B2";
inline constexpr const char* kF146B = "AVT - Guppy F146B";

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        zvkfg::shutdownLibrary();
        zvktest::clearSettingsAndData();
        settings({});
        camera(kF145B2);
        fgsim::clearLedger();
    }
    void TearDown() override { zvkfg::shutdownLibrary(); }

    // SYSTEM keys beside "sleep=0".
    static void settings(const std::vector<std::string>& systemKeys) {
        std::vector<std::string> lines = {"[SYSTEM]", "sleep=0"};
        lines.insert(lines.end(), systemKeys.begin(), systemKeys.end());
        zvktest::writeSettings(lines);
    }
    static void camera(const std::string& model, bool colour = false) {
        fgsim::CameraSettings s;
        s.model = model;
        s.colour = colour;
        fgsim::useManualClock(false);
        fgsim::configure(s);
        fgsim::setScene(fgsim::Scene::standardScene());
    }
    static void camera(const fgsim::CameraSettings& s) {
        fgsim::useManualClock(false);
        fgsim::configure(s);
        fgsim::setScene(fgsim::Scene::standardScene());
    }
    // The scene for every frame from now on, queued ones included.
    static void film(const fgsim::Scene& scene) { fgsim::setScene(scene, true); }

    static std::vector<int32_t> identityLut() {
        std::vector<int32_t> t(256);
        for (int i = 0; i < 256; ++i) t[i] = i;
        return t;
    }
    static void loadLut(const std::vector<int32_t>& t) { ASSERT_EQ(ZVK_FG_ADCLUTINI(t.data(), 255), 0); }

    // A picture scene from pixels (grey, rows top first).
    static fgsim::Scene pictureScene(int width, int height, const std::vector<uint8_t>& pixels) {
        fgsim::Scene s;
        s.pictureWidth = width;
        s.pictureHeight = height;
        s.picture = pixels;
        return s;
    }
    // A coordinate pattern: each pixel's value tells its row and column
    // apart from its mirror images.
    static uint8_t pattern(int row, int col) { return static_cast<uint8_t>((row * 7 + col * 3 + (row >> 4) * 11) & 0xFF); }
    static std::vector<uint8_t> patternPixels(int side) {
        std::vector<uint8_t> p(static_cast<size_t>(side) * side);
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) p[static_cast<size_t>(r) * side + c] = pattern(r, c);
        return p;
    }

    static std::vector<fgsim::Call> callsOf(fgsim::Op op) {
        std::vector<fgsim::Call> out;
        for (const auto& c : fgsim::ledger())
            if (c.op == op) out.push_back(c);
        return out;
    }
};

}  // namespace drivertest
