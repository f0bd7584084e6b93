// Things planted where a file is expected: a FIFO (no writer: a plain open
// for reading would wait for one forever), a folder, a hard link to and a
// symbolic link to a victim file elsewhere. Tests hand the place to a reader
// or writer and check that it returns at once and that the victim is as it
// was.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zvktest {

enum class Planted { Fifo, Folder, HardLink, SymbolicLink };

const char* plantedName(Planted kind);

// Every kind, and the kinds a reader must refuse (a link to a regular file is
// a regular file to a reader at a named place).
std::vector<Planted> allPlanted();
std::vector<Planted> nonRegularPlanted();

// The victim's text, in a folder of its own below the data directory.
inline constexpr const char* kVictimText = "victim: never written\n";

struct Plant {
    std::string place;   // where the thing stands
    std::string victim;  // the file the links lead to ("" for a FIFO or folder)
};

// Removes whatever stands at `place` and plants the thing there.
Plant plant(Planted kind, const std::string& place);

// Whether the victim still holds kVictimText and only its own link count
// tells of the plant.
bool victimUntouched(const Plant& p);

// Runs `call` on this thread and tells whether it returned within `seconds`.
// When it does not, a watchdog opens and closes the FIFO at `place` until it
// returns (which ends an open or a read blocked on it).
bool returnsSoon(const std::function<void()>& call, const std::string& place, int seconds = 10);

}  // namespace zvktest
