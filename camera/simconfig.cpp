// The simulated camera's configuration file ("FGCamera.ini" in the settings
// directory, or the file named by ZVK_CAMERA_CONFIG) and its environment
// overrides. The file is written by a person: every value is checked, and a
// value in error is reported on standard error and left at its default.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "camera/backend.h"
#include "camera/scene.h"
#include "platform/numeric.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace fgsim {

namespace {

// Used when ZVK_CAMERA_CONFIG is unset or empty.
constexpr const char* kDefaultFile = "FGCamera.ini";

std::string configFile() {
    const char* env = std::getenv("ZVK_CAMERA_CONFIG");
    return env && *env ? std::string(env) : std::string(kDefaultFile);
}

// Every message goes to standard error with the "FGCamera: " prefix.
void complain(const std::string& text) { std::fprintf(stderr, "FGCamera: %s\n", text.c_str()); }

// A key of [CAMERA]: ZVK_CAMERA_<KEY> when set, else the file's value.
std::optional<std::string> cameraValue(const std::string& file, const std::string& key) {
    // The key is upper-cased into the variable name, so FrameRate is read from
    // ZVK_CAMERA_FRAMERATE. A set variable wins even when it is empty.
    std::string var = "ZVK_CAMERA_";
    for (char c : key) var.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (const char* env = std::getenv(var.c_str())) return std::string(env);
    // Tells a key missing from the file apart from one present with an empty value. An empty value
    // counts as present, and its parse then fails with a complaint.
    const std::string missing = "\x01";
    std::string v = plat::profileString("CAMERA", key, missing, file);
    if (v == missing) return std::nullopt;
    return v;
}

template <typename T>
void readInt(const std::string& file, const char* key, T& out, int64_t lo, int64_t hi) {
    auto v = cameraValue(file, key);
    if (!v) return;
    auto n = plat::parseLeadingInt(*v);
    // The range is checked on the 64-bit value before the cast, so out only ever receives a value
    // in lo..hi.
    if (!n || *n < lo || *n > hi) {
        complain(std::string("[CAMERA] ") + key + " = \"" + *v + "\" is not a number in " + std::to_string(lo) + ".." +
                 std::to_string(hi) + "; kept " + std::to_string(static_cast<int64_t>(out)));
        return;
    }
    out = static_cast<T>(*n);
}

void readBool(const std::string& file, const char* key, bool& out) {
    // Only the numbers 0 and 1 are accepted; anything else is reported and the default is kept.
    int32_t v = out ? 1 : 0;
    readInt(file, key, v, 0, 1);
    out = v != 0;
}

void readReal(const std::string& file, const char* key, double& out, double lo, double hi) {
    auto v = cameraValue(file, key);
    if (!v) return;
    auto d = plat::parseDouble(*v);
    if (!d || *d < lo || *d > hi) {
        complain(std::string("[CAMERA] ") + key + " = \"" + *v + "\" is not a number in range; kept " +
                 plat::formatShortest(out));
        return;
    }
    out = *d;
}

// Splits on whitespace and drops the blanks.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// "v" (grey) or "blue/green/red".
std::optional<Level> parseLevel(const std::string& text) {
    // Splits at each '/' and parses every part. One part gives a grey level and three give blue,
    // green, red, so "30/60/90" has blue 30 and red 90. Two or four parts, or any part that fails
    // to parse, give nullopt.
    std::vector<double> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = text.find('/', start);
        auto d = plat::parseDouble(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (!d) return std::nullopt;
        parts.push_back(*d);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (parts.size() == 1) return Level::grey(parts[0]);
    if (parts.size() == 3) return Level{parts[0], parts[1], parts[2]};
    return std::nullopt;
}

// One shape line:
//   halfplane x y nx ny level | disc cx cy r level | rect x0 y0 x1 y1 level
//   polygon level x1 y1 x2 y2 x3 y3 ... | tool x y axis included radius level
std::optional<Shape> parseShape(const std::string& text, std::string* why) {
    const auto w = words(text);
    if (w.empty()) {
        *why = "is empty";
        return std::nullopt;
    }
    std::string kind = w[0];
    // Shape names are matched without regard to case.
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<double> nums;
    auto numbers = [&](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            auto d = plat::parseDouble(w[k]);
            if (!d) {
                *why = "has \"" + w[k] + "\" where a number belongs";
                return false;
            }
            nums.push_back(*d);
        }
        return true;
    };
    // count includes the shape's name, so a disc needs 5 words: cx, cy, r and the level after
    // "disc".
    auto expect = [&](size_t count) {
        if (w.size() != count) {
            *why = "needs " + std::to_string(count - 1) + " values after \"" + w[0] + "\"";
            return false;
        }
        return true;
    };
    auto level = [&](const std::string& t) {
        auto l = parseLevel(t);
        if (!l) *why = "has the level \"" + t + "\" (a grey value or blue/green/red)";
        return l;
    };
    // nums is shared, and every form calls numbers once, so nums[0] is always the first number
    // after the name.
    if (kind == "halfplane" && expect(6) && numbers(1, 5)) {
        if (auto l = level(w[5])) return Shape::halfPlane({nums[0], nums[1]}, {nums[2], nums[3]}, *l);
    } else if (kind == "disc" && expect(5) && numbers(1, 4)) {
        if (auto l = level(w[4])) return Shape::disc({nums[0], nums[1]}, nums[2], *l);
    } else if (kind == "rect" && expect(6) && numbers(1, 5)) {
        if (auto l = level(w[5])) return Shape::rectangle({nums[0], nums[1]}, {nums[2], nums[3]}, *l);
    } else if (kind == "tool" && expect(7) && numbers(1, 6)) {
        // The angle is checked before the level, and must lie strictly between 0 and 180.
        if (!(nums[3] > 0.0 && nums[3] < 180.0)) {
            *why = "has an included angle outside 0..180";
            return std::nullopt;
        }
        if (auto l = level(w[6])) return Shape::tool({nums[0], nums[1]}, nums[2], nums[3], nums[4], *l);
    } else if (kind == "polygon") {
        // At least 8 words are the name, the level and three x y pairs. The count less two must be
        // even, so every x has its y.
        if (w.size() < 8 || (w.size() - 2) % 2 != 0) {
            *why = "needs a level and at least three x y pairs";
            return std::nullopt;
        }
        auto l = level(w[1]);
        if (l && numbers(2, w.size())) {
            std::vector<Point> pts;
            for (size_t k = 0; k + 1 < nums.size(); k += 2) pts.push_back({nums[k], nums[k + 1]});
            return Shape::polygon(std::move(pts), *l);
        }
    } else if (why->empty()) {
        *why = "names no shape (halfplane, disc, rect, polygon, tool)";
    }
    return std::nullopt;
}

std::string directoryOf(const std::string& file) {
    // Relative picture paths are resolved against this directory, or against "." when the settings
    // path has no '/'.
    const std::string path = plat::settingsFilePath(file);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

CameraSettings readSettings() {
    const std::string file = configFile();
    // Each setting starts at its CameraSettings default and keeps it when absent or in error.
    CameraSettings s;
    readBool(file, "Present", s.present);
    readBool(file, "Busy", s.busy);
    // The model name is taken as written, without any check.
    if (auto m = cameraValue(file, "Model")) s.model = *m;
    readBool(file, "Colour", s.colour);
    readInt(file, "Width", s.width, 1, 4096);
    readInt(file, "Height", s.height, 1, 4096);
    readReal(file, "FrameRate", s.frameRate, 0.0, 1000.0);
    readInt(file, "TimeoutEvery", s.timeoutEvery, 0, 1000000);
    readBool(file, "WrongFrameSize", s.wrongFrameSize);
    readReal(file, "Noise", s.noise, 0.0, 255.0);
    // The range covers every 32-bit unsigned value, matching the uint32_t seed that expose takes.
    readInt(file, "Seed", s.seed, 0, 4294967295LL);
    return s;
}

Scene readScene() {
    const std::string file = configFile();
    Scene scene;
    // Set only when the picture, background or a shape was actually taken; a scene with none of
    // these falls back to the standard scene.
    bool described = false;
    const std::string missing = "\x01";

    const char* envPicture = std::getenv("ZVK_CAMERA_PICTURE");
    // A set ZVK_CAMERA_PICTURE replaces the file's entry, so an empty variable means no picture.
    std::string picture = envPicture ? envPicture : plat::profileString("SCENE", "Picture", "", file);
    if (!picture.empty()) {
        // Only a leading '/' counts as absolute.
        if (picture[0] != '/') picture = directoryOf(file) + "/" + picture;
        std::string why;
        if (scene.loadPicture(picture, &why)) described = true;
        else complain("[SCENE] Picture: " + why + "; left out");
    }
    const std::string bg = plat::profileString("SCENE", "Background", missing, file);
    if (bg != missing) {
        if (auto l = parseLevel(bg)) {
            scene.background = *l;
            described = true;
        } else {
            complain("[SCENE] Background = \"" + bg + "\" is not a level; kept 110");
        }
    }
    for (const std::string& key : plat::profileKeys("SCENE", file)) {
        // Keys are "Shape" followed by a number, in any case, such as shape3. Shapes are painted
        // in the order profileKeys returns the keys.
        if (key.size() < 5 || plat::parseLeadingInt(key.substr(5)) == std::nullopt) continue;
        std::string head = key.substr(0, 5);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head != "shape") continue;
        const std::string text = plat::profileString("SCENE", key, "", file);
        std::string why;
        if (auto s = parseShape(text, &why)) {
            scene.shapes.push_back(*s);
            described = true;
        } else {
            complain("[SCENE] " + key + " = \"" + text + "\" " + why + "; left out");
        }
    }
    if (!described) return Scene::standardScene();
    return scene;
}

}  // namespace fgsim

// The same lookup as [CAMERA] values inside the simulator: the environment variable first, then
// the configuration file.
std::optional<std::string> fgcam::cameraSetting(const std::string& key) {
    return fgsim::cameraValue(fgsim::configFile(), key);
}
