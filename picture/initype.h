// The CON settings record (section "CON" of "ZVK_KX.ini") and the two copies
// of it that the library keeps (exports in include/zvk_kxbd/initype.h).
//
// Overlay copy: read at first use, replaced by every ZVK_INITYP_PUTCON; the
// DXF overlay takes its pixel sizes from it. Display copy: read at first use,
// read again only by refreshDisplayCon() (SCR_SELECTSOURCE, SCR_SETKOORDZ);
// the coordinate scale takes its pixel sizes from it, so after a PUTCON the
// scale keeps the old sizes until then. Every other reader reads the
// settings file itself (readCon) each time it needs the values.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "zvk_kxbd/initype.h"

static_assert(sizeof(TConRecord) == 32, "the CON record is eight 32-bit fields");

namespace initype {

// The record as section "CON" holds it now, defaults for what is missing or
// not a number.
TConRecord readCon();

// Writes the record to section "CON" as one replacement of the file, then
// replaces the overlay copy and tells the listeners. A record with a pixel
// size or grey slope that is not above 0 or above 1e6 (not a number, or so
// large that a conversion to millimetres would overflow), also as the file
// would hold it (three decimals: 0.0004 would read back as 0), is refused,
// and a
// write that did not reach the file (its lock taken elsewhere for longer than
// plat::kSettingsLockWait, a file that cannot be read, a full disk) is
// logged; both return false and change nothing. The file is written with the
// library lock released (a caller holding it lets it go meanwhile); the copy
// is replaced under it.
bool writeCon(const TConRecord& con);

// The record as a write and a read give it back: the reals as their three
// decimals in the file read them.
TConRecord storedForm(const TConRecord& con);
// Whether two records are stored alike (storedForm of each, field by field).
bool sameStored(const TConRecord& a, const TConRecord& b);

// How a write over an expected record ended.
enum class WriteOver {
    written,     // the file held one of the expected records and now holds the new one
    laterWrite,  // the file held something else: it is left as it is
    refused,     // the record may not be stored (see writeCon)
    failed,      // the write did not reach the file (logged, see writeCon)
};
// Writes the record as writeCon does, but only while section "CON" holds one
// of the expected records (sameStored), looked at under the file's lock, so
// that a record another writer stored in between is never overwritten.
// Writes of the thread's ConWriteWatch are not shown to it.
WriteOver writeConOver(const TConRecord& con, std::span<const TConRecord> expected);

// Sees every record that writeCon on this thread is about to store, before
// the file is written, for as long as it lives: a false return refuses that
// write (writeCon returns false, the file is left as it is). One at a time on
// a thread.
class ConWriteWatch {
public:
    explicit ConWriteWatch(std::function<bool(const TConRecord& toBeWritten)> beforeWrite);
    ~ConWriteWatch();
    ConWriteWatch(const ConWriteWatch&) = delete;
    ConWriteWatch& operator=(const ConWriteWatch&) = delete;
};

// The resident copies (each call takes the library lock briefly).
TConRecord overlayCon();
TConRecord displayCon();
// Reads section "CON" into the display copy.
void refreshDisplayCon();

// "CON changed": called after every write (ZVK_INITYP_PUTCON), with the
// library lock held, with the record written. The measuring engine refreshes
// its parameters here. A listener must not add or remove listeners.
using ConChangedListener = std::function<void(const TConRecord&)>;
int addConChangedListener(ConChangedListener listener);  // returns an id for removal
void removeConChangedListener(int id);

// Counts writes; a reader that cached values compares it with the count it saw.
uint64_t conGeneration();

// The text a real field is written as: three decimals, point, right-aligned
// in six characters (" 2.840", "15.000").
std::string formatConReal(float value);

}  // namespace initype
