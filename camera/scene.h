// Turning a scene into frames: the scene is composed once per frame size
// into a radiance map (levels in 1/32 grey), and every captured frame is that
// map under the exposure of its moment, with optional noise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/fgsim.h"

namespace fgsim {

// Levels are kept as 1/32 grey value so that edge blends keep their
// sub-pixel position far below one grey step; 2047 is the brightest level.
constexpr double kRadianceScale = 32.0;
constexpr double kMaxLevel = 2047.0;

struct Radiance {
    int32_t width = 0, height = 0;
    bool colour = false;
    std::vector<uint16_t> grey;             // grey camera
    std::vector<uint16_t> blue, green, red; // colour camera
};

// Composes a scene at a frame size (picture scaled by nearest pixel, shapes
// painted on top in order, each edge blended by the exact area covered).
std::shared_ptr<const Radiance> compose(const Scene& scene, int32_t width, int32_t height, bool colour);

// Fraction of pixel (row, column) that a shape covers, 0..1.
double shapeCoverage(const Shape& shape, int row, int column);

// Writes one frame: width x height bytes (grey) or width x height x 4 bytes
// (blue, green, red, 0). noise is the standard deviation in grey values; the
// noise of a frame follows from seed and frameId alone.
void expose(const Radiance& radiance, const Exposure& exposure, double noise, uint32_t seed, uint32_t frameId,
            uint8_t* out);

// Picture files (raw frame-buffer dump, PGM, BMP); untrusted input.
bool loadPictureFile(const std::string& path, Scene& scene, std::string* error);
bool decodePicture(const std::vector<uint8_t>& bytes, Scene& scene, std::string* error);

}  // namespace fgsim
