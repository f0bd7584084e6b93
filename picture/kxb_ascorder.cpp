#include "picture/kxb_ascorder.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/files.h"
#include "zvk_kxbd/kxb_live.h"

namespace kxb {

namespace {

// Marks of the difference operation.
constexpr uint8_t kMarked = 200;
constexpr uint8_t kUnmarked = 8;
// A picture byte above this minus the threshold is too bright to compare.
constexpr int64_t kBrightLimit = 247;
constexpr int32_t kStartThreshold = 40;
constexpr int kHistoryPictures = 3;

constexpr int32_t kRefused = -1;

// Whole-picture loops run over blocks of this many bytes.
constexpr size_t kBlock = 64;

// Where the parts of a command start (0-based) and how long they may be.
constexpr size_t kParameterStart = 7;     // "SetPar" and one separating character
constexpr size_t kParameterLength = 100;
constexpr size_t kOperationStart = 5;     // right after "SetOp"
constexpr size_t kOperationLength = 100;
constexpr size_t kOperandRestStart = 12;  // right after "LoadOperand2"
constexpr std::string_view kCopyLivePicture = "=AktBs";
constexpr std::string_view kLoadFromFile = "=LoadFromFile=";

struct OperandState {
    OperandSettings settings;
    // The three previous pictures, newest first; made (all 0) at first use.
    std::array<std::unique_ptr<uint8_t[]>, kHistoryPictures> history;
};

OperandState& state() {
    static OperandState s;
    return s;
}

void ensureHistory(OperandState& s) {
    for (auto& h : s.history)
        if (!h) h.reset(new uint8_t[kWholePictureBytes]());
}

// An int32 written in decimal, with an optional sign and blanks around it.
bool parseInt32(std::string_view text, int32_t& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    int32_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc{} || end != text.data() + text.size()) return false;
    value = v;
    return true;
}

std::string_view part(std::string_view text, size_t start, size_t length) {
    return start >= text.size() ? std::string_view{} : text.substr(start, length);
}

// Reads the first 262144 bytes of a file into scratch; false when the file
// cannot be opened or is shorter.
bool readRawPicture(const std::string& path, std::vector<uint8_t>& scratch) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(plat::openStreamForReading(path), &std::fclose);
    if (!file) return false;
    scratch.assign(fgio::kPictureBytes, 0);
    size_t got = 0;
    while (got < scratch.size()) {
        const size_t n = std::fread(scratch.data() + got, 1, scratch.size() - got, file.get());
        if (n == 0) break;
        got += n;
    }
    return got == scratch.size();
}

int32_t loadOperand(std::string_view rest) {
    if (rest == kCopyLivePicture) {
        LibGuard guard;
        const uint8_t* live = fgio::bufferAddress(fgio::kLiveBuffer);
        uint8_t* operand = fgio::bufferAddress(fgio::kOperandBuffer);
        if (!live || !operand) return kRefused;
        std::memcpy(operand, live, kWholePictureBytes);
        return 0;
    }
    if (rest.substr(0, kLoadFromFile.size()) != kLoadFromFile) return 0;
    const std::string_view path = rest.substr(kLoadFromFile.size());
    if (path.empty()) return 0;
    if (path.size() > kMaxOperandPathLength) return kRefused;
    // The file is read without the library lock: a slow disk must not stop
    // the live pictures. Frame buffer 2 changes only once all bytes are here.
    std::vector<uint8_t> scratch;
    if (!readRawPicture(std::string(path), scratch)) return kRefused;
    LibGuard guard;
    uint8_t* operand = fgio::bufferAddress(fgio::kOperandBuffer);
    if (!operand) return kRefused;
    std::memcpy(operand, scratch.data(), scratch.size());
    return 0;
}

}  // namespace

// The whole-picture loops below take their pictures as restrict-qualified
// parameters and their rules by value, and run over fixed-length blocks: so
// the compiler knows nothing overlaps and works on many bytes at once.

void averageWithOperand(uint8_t* __restrict picture, const uint8_t* __restrict operand, size_t n) {
    // (a + b) / 2 without leaving eight bits.
    auto average = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a & b) + ((a ^ b) >> 1)); };
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (size_t k = 0; k < kBlock; ++k) picture[i + k] = average(picture[i + k], operand[i + k]);
    for (; i < n; ++i) picture[i] = average(picture[i], operand[i]);
}

namespace {

// The difference marking with its threshold folded into byte comparisons:
// |a - b| >= differ, a <= brightLimit, and the mark for "differs" and for
// "does not" (0xFF: marked, 0: not).
struct MarkRule {
    uint8_t differ = 0;
    uint8_t brightLimit = 0;
    uint8_t markWhenDiffers = 0;
    uint8_t markWhenEqual = 0;

    static MarkRule of(int32_t threshold) {
        const int64_t t = threshold;
        MarkRule r;
        r.markWhenDiffers = kMarked >= t ? 0xFF : 0;
        r.markWhenEqual = kUnmarked >= t ? 0xFF : 0;
        // A difference of bytes lies in 0..255: at or below 0 every pair
        // differs, above 255 none does.
        r.differ = static_cast<uint8_t>(std::clamp<int64_t>(t, 0, 255));
        if (t > 255) r.markWhenDiffers = r.markWhenEqual;
        // Every byte too bright (247 - t below 0): nothing is marked.
        const int64_t limit = kBrightLimit - t;
        r.brightLimit = static_cast<uint8_t>(std::clamp<int64_t>(limit, 0, 255));
        if (limit < 0) r.markWhenDiffers = r.markWhenEqual = 0;
        return r;
    }
    // 0xFF where |a - b| >= differ.
    uint8_t differs(uint8_t a, uint8_t b) const {
        const uint8_t d = a > b ? static_cast<uint8_t>(a - b) : static_cast<uint8_t>(b - a);
        return d >= differ ? 0xFF : 0;
    }
    // The mark (0xFF or 0) of picture byte a given its differs mask.
    uint8_t marked(uint8_t a, uint8_t differsMask) const {
        const uint8_t notTooBright = a <= brightLimit ? 0xFF : 0;
        return notTooBright & ((differsMask & markWhenDiffers) | (~differsMask & markWhenEqual));
    }
    static uint8_t markValue(uint8_t mark) { return static_cast<uint8_t>((mark & kMarked) | (~mark & kUnmarked)); }
};

int32_t markPlain(uint8_t* __restrict picture, const uint8_t* __restrict operand, size_t n, const MarkRule rule) {
    int32_t count = 0;
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        uint32_t inBlock = 0;
        for (size_t k = i; k < i + kBlock; ++k) {
            const uint8_t m = rule.marked(picture[k], rule.differs(picture[k], operand[k]));
            picture[k] = MarkRule::markValue(m);
            inBlock += m & 1u;
        }
        count += static_cast<int32_t>(inBlock);
    }
    for (; i < n; ++i) {
        const uint8_t m = rule.marked(picture[i], rule.differs(picture[i], operand[i]));
        picture[i] = MarkRule::markValue(m);
        count += m & 1;
    }
    return count;
}

// A difference counts only where it stood in each of the three previous
// pictures too.
int32_t markWithHistory(uint8_t* __restrict picture, const uint8_t* __restrict operand,
                        const uint8_t* __restrict h1, const uint8_t* __restrict h2, const uint8_t* __restrict h3,
                        size_t n, const MarkRule rule) {
    auto differsEverywhere = [rule](uint8_t a, uint8_t o, uint8_t p1, uint8_t p2, uint8_t p3) {
        return static_cast<uint8_t>(rule.differs(a, o) & rule.differs(p1, o) & rule.differs(p2, o) &
                                    rule.differs(p3, o));
    };
    int32_t count = 0;
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        uint32_t inBlock = 0;
        for (size_t k = i; k < i + kBlock; ++k) {
            const uint8_t a = picture[k];
            const uint8_t m = rule.marked(a, differsEverywhere(a, operand[k], h1[k], h2[k], h3[k]));
            picture[k] = MarkRule::markValue(m);
            inBlock += m & 1u;
        }
        count += static_cast<int32_t>(inBlock);
    }
    for (; i < n; ++i) {
        const uint8_t a = picture[i];
        const uint8_t m = rule.marked(a, differsEverywhere(a, operand[i], h1[i], h2[i], h3[i]));
        picture[i] = MarkRule::markValue(m);
        count += m & 1;
    }
    return count;
}

}  // namespace

int32_t markDifferences(uint8_t* picture, const uint8_t* operand, size_t n, int32_t threshold,
                        const uint8_t* const* history) {
    const MarkRule rule = MarkRule::of(threshold);
    if (!history) return markPlain(picture, operand, n, rule);
    return markWithHistory(picture, operand, history[0], history[1], history[2], n, rule);
}

void applyOperandOperation() {
    uint8_t* picture = fgio::bufferAddress(fgio::kLiveBuffer);
    const uint8_t* operand = fgio::bufferAddress(fgio::kOperandBuffer);
    OperandState& s = state();
    s.settings.resultCount = 0;
    if (!picture || !operand) return;
    const std::string& operation = fgio::displayState().operandOperation;
    if (operation == "=+") averageWithOperand(picture, operand, kWholePictureBytes);
    if (s.settings.history) {
        ensureHistory(s);
        // The oldest picture's memory takes the newest picture.
        std::rotate(s.history.begin(), s.history.end() - 1, s.history.end());
        std::memcpy(s.history[0].get(), picture, kWholePictureBytes);
    }
    if (operation == "=-") {
        const uint8_t* history[kHistoryPictures] = {s.history[0].get(), s.history[1].get(), s.history[2].get()};
        s.settings.resultCount = markDifferences(picture, operand, kWholePictureBytes, s.settings.threshold,
                                                 s.settings.history ? history : nullptr);
    }
}

int32_t runTextCommand(std::string_view command) {
    if (command.empty()) return 0;
    if (command == "FillRP") {
        LibGuard guard;
        ensureHistory(state());
        state().settings.history = true;
        return 0;
    }
    if (command == "ClearRP") {
        LibGuard guard;
        state().settings.history = false;
        return 0;
    }
    if (command.substr(0, 6) == "SetPar") {
        int32_t threshold = 0;
        if (!parseInt32(part(command, kParameterStart, kParameterLength), threshold)) return kRefused;
        LibGuard guard;
        state().settings.threshold = threshold;
        return 0;
    }
    if (command.substr(0, 5) == "SetOp") {
        std::string_view operation = part(command, kOperationStart, kOperationLength);
        if (operation == "=") operation = {};
        LibGuard guard;
        fgio::displayState().operandOperation = std::string(operation);
        return 0;
    }
    if (command.substr(0, 12) == "GetResultInt") {
        LibGuard guard;
        return state().settings.resultCount;
    }
    if (command.substr(0, 12) == "LoadOperand2") return loadOperand(part(command, kOperandRestStart, std::string_view::npos));
    return 0;
}

OperandSettings operandSettings() { return state().settings; }

void returnOperandStateToLoadForTest() {
    OperandState& s = state();
    s.settings = OperandSettings{};
    s.settings.threshold = kStartThreshold;
    for (auto& h : s.history)
        if (h) std::memset(h.get(), 0, kWholePictureBytes);
    fgio::displayState().operandOperation.clear();
}

}  // namespace kxb

extern "C" {

// KXB_ASCORDER ("ASCII order"): one text command.
ZVK_KXBD_API int32_t KXB_ASCORDER(const char* const* command) {
    if (!command || !*command) return -1;
    const char* text = *command;
    return exinfo::guardedExport("KXB_ASCORDER", int32_t{-1},
                                 [&] { return kxb::runTextCommand(std::string_view(text)); });
}

}  // extern "C"
