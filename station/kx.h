// Routines the ready-made procedures (KX_ exports) share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "picture/initype.h"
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

// The gain search (KX_GETIQST): automatic source settings until two in a
// row agree; `store` gets the CON record as read before the search with the
// offset and gain found in Us and Os, and stores it (false: not stored). 0
// stored, -1 ended by the exit request or the host's program closing, called
// before the library start or not stored, -2 on an exception (logged).
int32_t SearchGain(const std::function<bool(const TConRecord& found)>& store);

// A write a calibration noted: the fields and the values it wrote them with.
struct NotedWrite {
    initype::ConFields fields;
    TConRecord values{};
};

// What the settings file may hold from a calibration: the record it began
// from and the writes it noted.
struct CalibrationWrites {
    TConRecord before{};
    std::vector<NotedWrite> noted;

    // The rule every end of a calibration follows, field by field: a field
    // is the calibration's while it holds (as stored) the value it began
    // from or a value it noted; a field anybody else wrote since is not.
    bool leftByCalibration(const TConRecord& held, size_t field) const;
    // The calibration's fields that differ from the values it began from:
    // those go back.
    initype::ConFields toPutBack(const TConRecord& held) const;
};

// How a calibration's write through its KeptConRecord ended.
struct KeptWrite {
    enum class Result {
        written,           // the fields are in the file
        changedByAnother,  // another writer changed a field since the calibration wrote it (or began): nothing written
        failed,            // not noted, refused or not written (logged)
    };
    Result result = Result::failed;
    initype::ConFields changed;  // changedByAnother: the fields another writer changed
};

// The CON record a calibration began from, kept in a file beside the
// settings file ("ZVK_KX.ini.before-calibration") while the calibration
// runs, locked by the keeping process, with the fields and values the
// calibration wrote since. A calibration that does not finish (the process
// killed) leaves the file; the next start puts back every field that still
// holds what the calibration left, and no other.
class KeptConRecord {
public:
    KeptConRecord() = default;
    ~KeptConRecord();  // neither putBack() nor release() made: the file stays for the next start
    KeptConRecord(const KeptConRecord&) = delete;
    KeptConRecord& operator=(const KeptConRecord&) = delete;

    // Reads the CON record into `record`, writes it through to the disk and
    // keeps the file locked; a file a calibration that did not finish left is
    // put back (or set aside under a name of its own) first. False, with the
    // reason for the operator in `why`, when nothing could be kept: another
    // calibration of the station runs (in this process or another), a
    // put-back of one that did not finish holds the file, the file cannot be
    // written (a full disk, a folder that may not be written), or an old file
    // can neither be put back nor set aside.
    bool keep(TConRecord& record, std::string& why);
    // The calibration's own write: notes, through to the disk, the fields of
    // `values` it is about to write (values not noted before), then, in one
    // replacement under the file's lock, writes them into section CON when
    // every field of the record still holds the calibration's own value (the
    // one it began from, or the last it wrote); when another writer changed
    // one, nothing is written and the write says which (a calibration
    // measures with the whole record, so it must not go on with another
    // writer's values). Nothing is written either when the values could not
    // be noted. No fields: the look alone, as the calibration's last.
    KeptWrite write(const TConRecord& values, initype::ConFields fields);
    // The record as the calibration holds it now: what it began from, with
    // its own writes.
    const TConRecord& own() const { return own_; }
    // The calibration has ended without success: every field that holds what
    // it left goes back to the value it began from (a field another writer
    // stored since stands), and the file is removed; set aside when the
    // record cannot be stored, left for the next start when the write failed.
    void putBack();
    // The calibration has ended and the settings hold the record it leaves:
    // the file is removed.
    void release();

private:
    int fd_ = -1;
    std::string path_;
    size_t bytes_ = 0;  // where the next note goes
    CalibrationWrites writes_;
    TConRecord own_{};
};

// Puts back what a calibration that did not finish left beside the settings
// file, when no live process keeps it any more, as the calibration's own end
// does: field by field, only over what that calibration left; a file that
// cannot be put back is set aside. The library start, every calibration and
// the configuration tool (through KX_RESTORELEFTCON) look first. True when a
// field was put back. A file set aside, and a put-back that could not be
// made, are told to the operator (a message box, once for each).
bool restoreLeftRecord();

}  // namespace kx
