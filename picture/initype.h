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

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "zvk_kxbd/initype.h"

static_assert(sizeof(TConRecord) == 32, "the CON record is eight 32-bit fields");

namespace initype {

// The record as section "CON" holds it now, defaults for what is missing or
// not a number.
TConRecord readCon();

// The fields of the record, in record order.
enum class ConField : uint8_t { GrauKanteX, GrauKanteY, uProPiX, uProPiY, Us, Os, GwXProMy, GwYProMy };
inline constexpr size_t kConFieldCount = 8;
// A set of fields: bit i stands for field i.
using ConFields = std::bitset<kConFieldCount>;
inline constexpr ConFields kAllConFields{0xFFu};
ConFields conFields(std::initializer_list<ConField> fields);
// The field of bit i.
inline ConField conFieldAt(size_t i) { return static_cast<ConField>(i); }

// The key a field is written under ("GrauKanteX", "US", "uProPiX", ...).
const char* conKey(ConField field);
// The field written under a key (the key as conKey gives it), or nothing.
std::optional<ConField> conFieldOfKey(std::string_view key);
// A field's value as exact text (an integer, or a real in its shortest form
// that reads back bit for bit), and that text read back into the record's
// field; false, the record unchanged, for a text that is not such a value.
std::string exactFieldText(const TConRecord& con, ConField field);
bool readExactFieldText(std::string_view text, ConField field, TConRecord& con);

// Writes the record to section "CON" as one replacement of the file, then
// replaces the overlay copy and tells the listeners. A record with a pixel
// size or grey slope that is not above 0 or above 1e6 (not a number, or so
// large that a conversion to millimetres would overflow), also as the file
// would hold it (three decimals: 0.0004 would read back as 0), is refused,
// and a write that did not reach the file (its lock taken elsewhere for
// longer than plat::kSettingsLockWait, a file that cannot be read, a full
// disk) is logged; both return false and change nothing. The file is written
// with the library lock released (a caller holding it lets it go meanwhile);
// the copy is replaced under it.
bool writeCon(const TConRecord& con);

// How a write of chosen fields ended.
enum class ConWriteResult {
    written,  // the fields chosen (maybe none) are in the file
    refused,  // a field chosen may not be stored (see writeCon): nothing written
    failed,   // the write did not reach the file (logged, see writeCon)
};
// Section CON as the file holds it at one moment.
struct HeldCon {
    TConRecord record{};  // as readCon reads it: defaults for what is missing or not a number
    ConFields unread;     // the fields whose key is missing or holds no number
    bool sectionMissing = false;
};
struct ConFieldsWrite {
    ConWriteResult result = ConWriteResult::failed;
    ConFields written;  // the fields replaced
    HeldCon held;       // the section as the file held it when they were chosen
};
// Writes, as writeCon does, only the fields that `choose` picks from the
// record as the file holds it under the file's lock, with their values from
// `values`; every other field stays as the file holds it, so that nothing
// another writer stored in between is overwritten. One replacement of the
// file; the overlay copy and the listeners get the record the file holds
// then. Choosing nothing writes nothing.
ConFieldsWrite writeConFields(const TConRecord& values, const std::function<ConFields(const HeldCon& held)>& choose);
// The same for a set of fields fixed beforehand: true when they were written.
bool writeConFields(const TConRecord& values, ConFields fields);

// Sets one field of `to` to its value in `from`.
void copyConField(const TConRecord& from, ConField field, TConRecord& to);

// The record as a write and a read give it back: the reals as their three
// decimals in the file read them.
TConRecord storedForm(const TConRecord& con);
// Whether a field is stored alike in two records (storedForm of each).
bool sameStoredField(const TConRecord& a, const TConRecord& b, ConField field);
// Whether two records are stored alike, field by field.
bool sameStored(const TConRecord& a, const TConRecord& b);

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
