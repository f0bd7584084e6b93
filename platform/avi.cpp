/*
 * Writes an AVI recording in three phases. start() builds the fixed 224-byte header with zeros
 * where sizes and counts belong, then writes it and the first frame. addFrame() appends each
 * further frame as a "00db" chunk through writeFrame(), which records the chunk's offset and size
 * in index_. finish() appends the "idx1" index after the last whole frame and patches the zeros at
 * their fixed positions. bytes_ tracks the file size, so writeFrame can enforce kMaxFileBytes and
 * finish knows where the movie data end; failed_ blocks further frames after a write error but
 * still lets finish close the file.
 */
#include "platform/avi.h"

#include <cstring>

#include "platform/files.h"

namespace plat {

namespace {

// Where the fixed header layout puts the fields finish() patches.
constexpr long kRiffSizePos = 4;
// Positions traced through start(): avih data begin at 32, so total frames lands at 48; strh data
// begin at 108, so its length lands at 140; the "movi" list header starts at 212, with its size at
// 216 and its tag at 220.
constexpr long kTotalFramesPos = 48;   // avih dwTotalFrames
constexpr long kStreamLengthPos = 140; // strh dwLength
constexpr long kMoviSizePos = 216;
constexpr long kMoviTagPos = 220;
// 192 = 4 for "hdrl" + 8 + 56 for avih + 8 + 116 for the strl list; 116 = 4 for "strl" + 8 + 56
// for strh + 8 + 40 for strf.
constexpr uint32_t kHeaderListSize = 192;  // "hdrl" + avih chunk + strl list
constexpr uint32_t kStreamListSize = 116;  // "strl" + strh chunk + strf chunk
// Same value with two meanings: in avih it flags that the file has an idx1 index, and in each idx1
// entry it marks a key frame.
constexpr uint32_t kHasIndex = 0x10;
constexpr uint32_t kKeyFrame = 0x10;
// Upper bounds checked by start(); at 4096 x 4096 one frame is 50331648 bytes, which still fits
// the uint32 size fields.
constexpr int kMaxFrameSide = 4096;
constexpr int kMaxFrameTimeMs = 60000;

// RIFF stores every number little-endian, low byte first.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void tag(std::vector<uint8_t>& out, const char* fourcc) { out.insert(out.end(), fourcc, fourcc + 4); }

// True only when every byte was written; a short write counts as failure.
bool writeAll(std::FILE* f, const std::vector<uint8_t>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// Leaves the file position just past the four patched bytes, so any later write elsewhere must
// seek first.
bool patch32(std::FILE* f, long pos, uint32_t v) {
    std::vector<uint8_t> b;
    put32(b, v);
    return std::fseek(f, pos, SEEK_SET) == 0 && writeAll(f, b);
}

}  // namespace

// Completes a running recording with its index and sizes; the result of finish() is dropped.
AviWriter::~AviWriter() {
    if (file_) finish();
}

// Produces one frame's data: rows bottom-up, three bytes a pixel taken from the pixel value low
// byte first, each row padded to a multiple of 4 bytes.
std::vector<uint8_t> AviWriter::frameBytes(const Image& frame) const {
    Image shown;
    if (stretch && (frame.width != w_ || frame.height != h_)) {
        shown = scaledImage(frame, w_, h_, StretchMode::Smooth);
    } else {
        // Copies only the overlapping top-left part; pixels outside it keep whatever a fresh Image
        // holds.
        shown = Image(w_, h_);
        for (int y = 0; y < std::min(h_, frame.height); ++y)
            for (int x = 0; x < std::min(w_, frame.width); ++x) shown.at(x, y) = frame.at(x, y);
    }
    // Example: w_ = 5 gives (120 + 31) / 32 * 4 = 16 bytes, 15 of pixel data and 1 pad byte that
    // stays 0 from the vector's fill.
    const size_t stride = static_cast<size_t>(((w_ * 24 + 31) / 32) * 4);
    std::vector<uint8_t> out(stride * static_cast<size_t>(h_), 0);
    for (int y = 0; y < h_; ++y) {
        // Image row 0 goes to the last row of the buffer, because uncompressed DIB frames are
        // stored bottom-up.
        uint8_t* row = out.data() + stride * static_cast<size_t>(h_ - 1 - y);
        for (int x = 0; x < w_; ++x) {
            const uint32_t p = shown.empty() ? 0 : shown.at(x, y);
            row[3 * x] = static_cast<uint8_t>(p);
            row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(p >> 16);
        }
    }
    return out;
}

bool AviWriter::start(const Image& first) {
    // Refuses while already recording, so a second start() cannot leave the first file unfinished.
    if (file_ || fileName.empty() || width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide ||
        frameTimeMs < 1 || frameTimeMs > kMaxFrameTimeMs || first.empty())
        return false;
    // The settings are copied, so later changes to width, height or frameTimeMs cannot alter a
    // recording in progress.
    w_ = width;
    h_ = height;
    frameTime_ = frameTimeMs;
    // Example: 256 x 256 gives a stride of 768 and a frame size of 196608 bytes.
    const uint32_t frameSize = static_cast<uint32_t>(((w_ * 24 + 31) / 32) * 4 * h_);

    std::vector<uint8_t> h;
    tag(h, "RIFF"); put32(h, 0); tag(h, "AVI ");
    tag(h, "LIST"); put32(h, kHeaderListSize); tag(h, "hdrl");
    tag(h, "avih"); put32(h, 56);
    put32(h, static_cast<uint32_t>(frameTime_) * 1000);                             // microseconds a frame
    // Computed in 64 bits; for 256 x 256 at 40 ms this is 196608 * 1000 / 40 = 4915200.
    put32(h, static_cast<uint32_t>(uint64_t{frameSize} * 1000 / frameTime_));      // bytes a second
    put32(h, 0);                                                                    // padding granularity
    put32(h, kHasIndex);
    put32(h, 0);                                                                    // total frames (patched)
    put32(h, 0);                                                                    // initial frames
    put32(h, 1);                                                                    // streams
    put32(h, frameSize);                                                            // suggested buffer
    put32(h, static_cast<uint32_t>(w_));
    put32(h, static_cast<uint32_t>(h_));
    for (int i = 0; i < 4; ++i) put32(h, 0);
    tag(h, "LIST"); put32(h, kStreamListSize); tag(h, "strl");
    tag(h, "strh"); put32(h, 56);
    tag(h, "vids"); tag(h, "DIB ");
    put32(h, 0);                                      // flags
    put16(h, 0); put16(h, 0);                         // priority, language
    put32(h, 0);                                      // initial frames
    put32(h, static_cast<uint32_t>(frameTime_));      // scale: frame rate = rate / scale = 1000 / frame time
    put32(h, 1000);                                   // rate
    put32(h, 0);                                      // start
    put32(h, 0);                                      // length in frames (patched)
    put32(h, frameSize);
    put32(h, 0xFFFFFFFFu);                            // quality: default
    put32(h, 0);                                      // sample size: varies per chunk
    put16(h, 0); put16(h, 0); put16(h, static_cast<uint16_t>(w_)); put16(h, static_cast<uint16_t>(h_));
    tag(h, "strf"); put32(h, 40);
    // The 40-byte bitmap info header: its size, width, a positive height (rows bottom-up), one
    // plane, 24 bits, no compression, image size, then four zero fields.
    put32(h, 40); put32(h, static_cast<uint32_t>(w_)); put32(h, static_cast<uint32_t>(h_));
    put16(h, 1); put16(h, 24);
    put32(h, 0); put32(h, frameSize);
    for (int i = 0; i < 4; ++i) put32(h, 0);
    tag(h, "LIST"); put32(h, 0); tag(h, "movi");
    if (h.size() != static_cast<size_t>(kMoviTagPos + 4)) return false;  // layout slip: refuse rather than write junk

    file_ = openStreamForWriting(fileName, WriteMode::Truncate, FilePlace::Named);
    if (!file_) return false;
    failed_ = false;
    index_.clear();
    // bytes_ starts at 224, the first position after the "movi" tag, where the first chunk goes.
    bytes_ = static_cast<int64_t>(h.size());
    moviTagPos_ = kMoviTagPos;
    // On failure the half-written file is closed and deleted, so no file without a frame remains.
    if (!writeAll(file_, h) || !writeFrame(first)) {
        std::fclose(file_);
        file_ = nullptr;
        std::remove(fileName.c_str());
        return false;
    }
    return true;
}

bool AviWriter::writeFrame(const Image& frame) {
    const std::vector<uint8_t> data = frameBytes(frame);
    // Each chunk is 8 header bytes plus the frame; its size is a multiple of 4, so no pad byte is
    // needed. Hitting the limit returns false without setting failed_.
    const int64_t after = bytes_ + 8 + static_cast<int64_t>(data.size());
    // Room for this frame, the index with its entry and the index header.
    if (after + 8 + 16 * static_cast<int64_t>(index_.size() + 1) > kMaxFileBytes) return false;
    std::vector<uint8_t> chunk;
    chunk.reserve(8 + data.size());
    tag(chunk, "00db");
    put32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), data.begin(), data.end());
    if (!writeAll(file_, chunk)) {
        // failed_ blocks every later addFrame().
        failed_ = true;
        std::fseek(file_, static_cast<long>(bytes_), SEEK_SET);  // the index follows the last whole frame
        return false;
    }
    // Offsets count from the "movi" tag: the first frame, written at 224, gets 224 - 220 = 4.
    index_.push_back({static_cast<uint32_t>(bytes_ - moviTagPos_), static_cast<uint32_t>(data.size())});
    bytes_ = after;
    return true;
}

bool AviWriter::addFrame(const Image& frame) {
    // A frame is accepted only between start() and finish(), and never after a write failure.
    if (!file_ || failed_ || frame.empty()) return false;
    return writeFrame(frame);
}

bool AviWriter::finish() {
    if (!file_) return false;
    const int64_t moviEnd = bytes_;
    std::vector<uint8_t> idx;
    tag(idx, "idx1");
    put32(idx, static_cast<uint32_t>(16 * index_.size()));
    for (const IndexEntry& e : index_) {
        tag(idx, "00db");
        put32(idx, kKeyFrame);
        put32(idx, e.offset);
        put32(idx, e.size);
    }
    // Seeks to moviEnd instead of trusting the current position, which a failed frame or a patch
    // may have moved.
    bool ok = std::fseek(file_, static_cast<long>(moviEnd), SEEK_SET) == 0 && writeAll(file_, idx);
    const int64_t total = moviEnd + static_cast<int64_t>(idx.size());
    // The RIFF size excludes "RIFF" and its own size field. The movi size runs from the tag to the
    // end of the last frame; one 256 x 256 frame gives 4 + 8 + 196608 = 196620.
    ok = ok && patch32(file_, kRiffSizePos, static_cast<uint32_t>(total - 8));
    ok = ok && patch32(file_, kMoviSizePos, static_cast<uint32_t>(moviEnd - kMoviTagPos));
    ok = ok && patch32(file_, kTotalFramesPos, static_cast<uint32_t>(index_.size()));
    ok = ok && patch32(file_, kStreamLengthPos, static_cast<uint32_t>(index_.size()));
    // The file is closed and file_ cleared even when a step failed, so recording() turns false
    // either way; failed_ still makes the result false.
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    return ok && !failed_;
}

}  // namespace plat
