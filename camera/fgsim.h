// The simulated camera behind FGCamera: what tests, the benchmarks and the
// test bench may ask of it beyond the camera calls. Configuration, the scene
// it films, a ledger of every camera call and counters of what happened.
//
// Coordinates of a scene are frame pixels of the camera: x to the right, y
// downwards, pixel (row i, column j) covering [j, j + 1) x [i, i + 1). Levels
// are grey values at the reference exposure (SHUTTER 512, GAIN 0, BRIGHTNESS
// 0); the camera scales them by SHUTTER / 512 and 10^(GAIN / 560), adds
// BRIGHTNESS / 4 and noise, rounds and saturates at 0 and 255.
//
// Everything here is thread-safe: one mutex guards the simulated device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FGCamera.h"

namespace fgsim {

// ---- Configuration -------------------------------------------------------

struct CameraSettings {
    bool present = true;                       // a camera on the bus
    bool busy = false;                         // node reported busy, Connect refused
    std::string model = "AVT - Marlin F145B2"; // device name
    bool colour = false;                       // frames of 4 bytes a pixel (blue, green, red, 0)
    int32_t width = 1024, height = 1024;       // frame size before the driver sets one
    double frameRate = 0.0;                    // frames per second; 0 = free running
    int32_t timeoutEvery = 0;                  // every n-th GetFrame times out (0 = never)
    bool wrongFrameSize = false;               // delivered frames carry half the bytes set
    double noise = 0.0;                        // standard deviation in grey values
    uint32_t seed = 1;                         // noise seed
    bool operator==(const CameraSettings&) const = default;
};

// ---- Scenes --------------------------------------------------------------

struct Point {
    double x = 0.0, y = 0.0;
};

// A level: grey value at the reference exposure, per colour. A grey camera
// sees (77 red + 151 green + 28 blue) / 256.
struct Level {
    double blue = 0.0, green = 0.0, red = 0.0;
    static Level grey(double v) { return {v, v, v}; }
    double luminance() const { return (77.0 * red + 151.0 * green + 28.0 * blue) / 256.0; }
    bool operator==(const Level&) const = default;
};

struct FGCAMERA_API Shape {
    enum class Kind { HalfPlane, Disc, Rectangle, Polygon, Tool };
    Kind kind = Kind::Disc;
    Level level;
    std::vector<Point> points;  // half-plane: point on the edge; disc: centre; rectangle: two
                                // corners; polygon: vertices; tool: sharp apex of the flanks
    Point normal;               // half-plane: points into the covered side
    double radius = 0.0;        // disc radius; tool corner radius
    double axisDeg = 0.0;       // tool: direction from the apex into the body (0 = +x, 90 = +y)
    double includedDeg = 0.0;   // tool: angle between the flanks, 0 < angle < 180

    static Shape halfPlane(Point onEdge, Point normal, Level level);
    static Shape disc(Point centre, double radius, Level level);
    static Shape rectangle(Point corner1, Point corner2, Level level);
    static Shape polygon(std::vector<Point> vertices, Level level);
    // A tool tip: two flanks meeting at the apex with the included angle,
    // rounded by an arc of the corner radius tangent to both flanks.
    static Shape tool(Point apex, double axisDeg, double includedDeg, double cornerRadius, Level level);
};

// What the camera films: a picture file (scaled to the frame by nearest
// pixel) or a background level, with shapes painted on top in order. Edges
// are anti-aliased by the exact area each shape covers of a pixel.
struct FGCAMERA_API Scene {
    bool standard = false;  // the built-in scene (a tool silhouette on a bright field)
    Level background = Level::grey(110.0);
    std::vector<Shape> shapes;
    // Picture pixels, rows top first (grey: one byte a pixel; colour: blue,
    // green, red). Empty when the scene has no picture.
    int32_t pictureWidth = 0, pictureHeight = 0;
    bool pictureColour = false;
    std::vector<uint8_t> picture;

    // The built-in scene: a dark cutting-tool tip with a corner radius on a
    // bright field, fitted to the frame size.
    static Scene standardScene();
    // Loads a picture file: a raw 512 x 512 frame-buffer dump (262144 bytes,
    // rows taken in stored order, so a 1024 x 1024 camera without mirroring
    // forms the frame buffer it came from), a binary PGM or an uncompressed
    // BMP. Returns false and an error text for a file it cannot use; the
    // scene is then unchanged.
    bool loadPicture(const std::string& path, std::string* error);
    // The shapes of the built-in scene for a frame size.
    static std::vector<Shape> standardShapes(int32_t width, int32_t height);
};

// Exposure as the camera's parameters set it.
struct FGCAMERA_API Exposure {
    uint32_t shutter = 512;
    uint32_t gain = 0;
    uint32_t brightness = 0;
    double factor() const;  // shutter / 512 * 10^(gain / 560)
    double offset() const;  // brightness / 4
};

// ---- Ledger and counters -------------------------------------------------

enum class Op : uint8_t {
    InitModule, ExitModule, GetNodeList, Connect, Disconnect, GetDeviceName, SetParameter,
    GetParameter, GetParameterInfo, OpenCapture, CloseCapture, StartDevice, StopDevice, GetFrame,
    PutFrame, DiscardFrames, ReadRegister, WriteRegister, GetContext,
};
FGCAMERA_API const char* opName(Op op);

// One camera call as it returned: parameter number and value for the
// parameter calls, the time-out for GetFrame, the register address for the
// register calls; the result it gave.
struct Call {
    Op op;
    uint16_t parameter = 0;
    uint32_t value = 0;
    uint32_t result = 0;
    bool operator==(const Call&) const = default;
};

struct Counters {
    uint64_t captured = 0;   // frames taken into the queue
    uint64_t dropped = 0;    // frames lost to a full queue (frame-rate mode)
    uint64_t discarded = 0;  // frames thrown away by DiscardFrames or CloseCapture
    uint64_t delivered = 0;  // frames handed out by GetFrame
    uint64_t returned = 0;   // frames handed back by PutFrame
    uint64_t timeouts = 0;   // GetFrame calls that timed out
    uint64_t overlaps = 0;   // camera calls that began while another was running
    uint64_t calls = 0;      // camera calls in all
    int32_t queued = 0;      // frames waiting now
    int32_t held = 0;        // frames handed out and not yet back
    int32_t running = 0;     // camera calls in progress now
};

// ---- Control -------------------------------------------------------------

// The configuration as the file and the environment give it now: the file is
// $ZVK_CAMERA_CONFIG, else "FGCamera.ini" in the settings directory; each key
// of its [CAMERA] section may be overridden by ZVK_CAMERA_<KEY>.
FGCAMERA_API CameraSettings readSettings();
// The scene the file and the environment describe ([SCENE] section,
// ZVK_CAMERA_PICTURE); the built-in scene when they describe none. Problems
// are written to standard error and the part in error is left out.
FGCAMERA_API Scene readScene();

// Puts a camera with these settings on the bus: parameters go back to their
// defaults; capture format changes take effect at the next OpenCapture. The
// first FGInitModule of a process applies readSettings() and readScene().
FGCAMERA_API void configure(const CameraSettings& settings);
FGCAMERA_API CameraSettings settings();

// Swaps the scene for the frames captured from now on; with replaceQueued,
// frames already waiting in the queue are taken again from the new scene.
FGCAMERA_API void setScene(const Scene& scene, bool replaceQueued = false);
FGCAMERA_API Scene scene();

FGCAMERA_API std::vector<Call> ledger();
FGCAMERA_API void clearLedger();
FGCAMERA_API Counters counters();
// The value a parameter holds now.
FGCAMERA_API uint32_t parameter(uint16_t id);

// A manual frame clock for tests: time stands still except where a test
// advances it, and a wait for a frame or a time-out moves it forward at once.
FGCAMERA_API void useManualClock(bool manual);
FGCAMERA_API void advanceClock(double ms);

// One frame of a scene as the camera would deliver it at this size and
// exposure (rows top first; colour: 4 bytes a pixel), without noise.
FGCAMERA_API std::vector<uint8_t> renderFrame(const Scene& scene, int32_t width, int32_t height, bool colour,
                                              const Exposure& exposure = {});

}  // namespace fgsim
