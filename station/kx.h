// Routines the ready-made procedures (KX_ exports) share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// runs, locked by the keeping process, with the records the calibration
// wrote since. A calibration that does not finish (the process killed)
// leaves the file; the next start puts its record back over what the
// calibration left, and over nothing else.
class KeptConRecord {
public:
    KeptConRecord() = default;
    ~KeptConRecord();  // release()
    KeptConRecord(const KeptConRecord&) = delete;
    KeptConRecord& operator=(const KeptConRecord&) = delete;

    // Reads the CON record into `record`, writes it through to the disk and
    // keeps the file locked; a file a calibration that did not finish left is
    // put back (or set aside under a name of its own) first. False, with the reason for the
    // operator in `why`, when nothing could be kept: another calibration of
    // the station runs (in this process or another), the file cannot be
    // written (a full disk, a folder that may not be written), or an old file
    // can neither be put back nor set aside.
    bool keep(TConRecord& record, std::string& why);
    // Notes, through to the disk, a record the calibration is about to
    // write. False when it could not: the record must not be written then.
    bool noteWrite(const TConRecord& record);
    // The calibration has ended without success: the record it began from
    // goes back over what it left (a record another writer stored meanwhile
    // stands), and the file is removed; set aside when the record cannot be
    // stored, left for the next start when the write failed.
    void putBack();
    // The calibration has ended and the settings hold the record it leaves:
    // the file is removed.
    void release();

private:
    struct NotedWrite {
        uint64_t number = 0;
        TConRecord record{};
    };
    int fd_ = -1;
    std::string path_;
    size_t headerBytes_ = 0;
    uint64_t written_ = 0;
    std::vector<NotedWrite> slots_;
};

// Puts back the record a calibration that did not finish left beside the
// settings file, when no live process keeps it any more and the settings
// still hold what that calibration wrote (else the later record stands and
// the file is dropped); a file that cannot be put back is set aside. The
// library start, every calibration and the configuration tool (through
// KX_RESTORELEFTCON) look first. True when a record was put back.
bool restoreLeftRecord();

}  // namespace kx
