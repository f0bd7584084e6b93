// Routines the ready-made procedures (KX_ exports) share.
#pragma once

#include <string>

namespace kx {

// Empties the camera's frame queue after a change of the source settings:
// SYSTEM "BUFFERS" (default 16) times one picture read and shown (KXB_LIVE)
// and the host's message pump. Nothing when the value is 0 or less.
void FlushFrames();

// With SYSTEM "KD11" exactly 88, a message box with text and caption (OK
// only); otherwise nothing. Text and caption are cut to 1000 characters.
void DebugMessage(const std::string& text, const std::string& caption);

// The Escape key as the interactive procedures watch it: pressed since the
// watch began and released again (one full press) ends their loop.
class EscapeWatch {
public:
    EscapeWatch();
    bool pressed() const;

private:
    unsigned pressesAtStart_;
};

}  // namespace kx
