// A minimal AVI writer: one video stream of uncompressed 24-bit frames in a
// RIFF file with an index, for the recordings of the displayed picture.
//
//   plat::AviWriter avi;
//   avi.fileName = path; avi.width = 256; avi.height = 256; avi.stretch = true; avi.frameTimeMs = 40;
//   avi.start(first); avi.addFrame(next); ...; avi.finish();
//
// The file is RIFF "AVI " with LIST "hdrl" (avih, LIST "strl" with strh and
// strf), LIST "movi" of "00db" chunks (bottom-up rows, padded to 4 bytes) and
// an "idx1" index of key frames with offsets from the "movi" tag. Sizes and
// frame counts are patched in by finish(). Used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/image.h"

namespace plat {

class ZVK_PLATFORM_API AviWriter {
public:
    // Settings, read by start(); changes while recording take no effect.
    std::string fileName;
    int width = 256;        // frame size in the file, 1..4096
    int height = 256;
    bool stretch = true;    // true: each image scaled smoothly to the frame size;
                            // false: placed at the top left, cut off or padded black
    int frameTimeMs = 40;   // display time of one frame, 1..60000

    AviWriter() = default;
    ~AviWriter();  // finishes a running recording
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Creates the file (replacing one that is there) with the first frame.
    // False when a setting is out of range or the file cannot be written.
    bool start(const Image& first);
    // Appends a frame; false when not recording, on a write failure (the
    // recording then stops, and finish() still completes what was written)
    // or when the file would pass kMaxFileBytes.
    bool addFrame(const Image& frame);
    // Writes the index, patches sizes and counts, closes the file.
    bool finish();

    bool recording() const { return file_ != nullptr; }
    int frameCount() const { return static_cast<int>(index_.size()); }

    // One gigabyte: the limit of the original RIFF AVI form that every
    // player reads (its 32-bit sizes would allow more, the players do not).
    static constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

private:
    struct IndexEntry {
        uint32_t offset;
        uint32_t size;
    };
    bool writeFrame(const Image& frame);
    std::vector<uint8_t> frameBytes(const Image& frame) const;

    std::FILE* file_ = nullptr;
    bool failed_ = false;
    int w_ = 0, h_ = 0, frameTime_ = 0;
    long moviTagPos_ = 0;   // file position of the "movi" tag
    int64_t bytes_ = 0;     // file size so far
    std::vector<IndexEntry> index_;
};

}  // namespace plat
