// Text commands (KXB_ASCORDER, declared in include/zvk_kxbd/kxb_live.h) and
// the operand operations that every read applies to frame buffer 1 with the
// operand in frame buffer 2: the average ("=+") and the marking of pixels
// that differ by at least a threshold ("=-"), optionally only where the
// difference also stood in the three previous pictures.
//
// The operation itself is the display state's operandOperation (the display
// shows a colour station's picture grey while one is set); the threshold,
// the history and the result count live here. All of it is read and changed
// with the library lock held, so the live thread never sees a half-made
// change; a change takes effect at the next read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kxb {

// Whole-picture operations cover the picture and the byte after it.
constexpr size_t kWholePictureBytes = 262145;

// Paths longer than this are refused (a shortened path would name another file).
constexpr size_t kMaxOperandPathLength = 4095;

// Runs one command; the result of KXB_ASCORDER. Takes the library lock where
// it needs it (a file is read with the lock released).
int32_t runTextCommand(std::string_view command);

// Applied by every read once the picture has arrived (library lock held):
// frame buffer 1 with the operand frame buffer 2.
void applyOperandOperation();

// The operations on plain bytes (n bytes each), for the read and for tests.
// picture := (picture + operand) / 2, rounded down.
void averageWithOperand(uint8_t* picture, const uint8_t* operand, size_t n);
// The difference marking with threshold t: a picture byte above 247 - t
// becomes 8 uncounted; else it becomes 200 and is counted when |picture -
// operand| >= t (and, with history pictures, the same held in each of the
// three) makes the mark 200 and 200 >= t, or the mark 8 and 8 >= t; else 8.
// history: null, or three pictures of n bytes. Returns the count.
int32_t markDifferences(uint8_t* picture, const uint8_t* operand, size_t n, int32_t threshold,
                        const uint8_t* const* history);

// The settings as they stand (library lock held).
struct OperandSettings {
    int32_t threshold = 40;
    bool history = false;
    int32_t resultCount = 0;
};
OperandSettings operandSettings();

// Back to the settings of a freshly loaded library (no operation, threshold
// 40, no history, history pictures all 0). Library lock held.
void returnOperandStateToLoadForTest();

}  // namespace kxb
