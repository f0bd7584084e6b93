// Routines the ready-made procedures (KX_ exports) share.
#pragma once

#include <string>

#include "zvk_kxbd/initype.h"

namespace kx {

// Whether emptying the frame queue goes on to its end (a picture that must
// show the new settings follows) or ends once the host's program asks to
// close while it runs (IO_CLOSEPROC; the procedure leaves at its next look).
enum class FlushEnd { whole, onClose };

// Empties the camera's frame queue after a change of the source settings:
// SYSTEM "BUFFERS" (default 16) times one picture read and shown (KXB_LIVE)
// and the host's message pump. Nothing when the value is 0 or less.
void FlushFrames(FlushEnd end = FlushEnd::whole);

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

// The CON record a calibration began from, kept in a file beside the
// settings file ("ZVK_KX.ini.before-calibration") while the calibration
// runs, locked by the keeping process. A calibration that does not finish
// (the process killed) leaves the file; the next start puts its record back.
class KeptConRecord {
public:
    KeptConRecord() = default;
    ~KeptConRecord();  // release()
    KeptConRecord(const KeptConRecord&) = delete;
    KeptConRecord& operator=(const KeptConRecord&) = delete;

    // Writes the record through to the disk and keeps the file locked. False
    // (nothing kept) while another live process keeps a record, and while a
    // record left by a calibration that did not finish is still there.
    bool keep(const TConRecord& record);
    // The procedure has ended and the settings hold the record it leaves:
    // the file is removed.
    void release();
    // The settings could not be given their record back: the file stays for
    // the next start.
    void leave();

private:
    int fd_ = -1;
    std::string path_;
};

// Puts back the record a calibration that did not finish left beside the
// settings file, when no live process keeps it any more (a library start and
// every calibration look first). True when a record was put back.
bool restoreLeftRecord();

}  // namespace kx
