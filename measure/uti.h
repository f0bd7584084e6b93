// Error texts by result code and the small services of the UTI_ family.
#pragma once

#include <cstdint>
#include <string>

namespace uti {

// The text a site gave a result code: key = the code as a decimal number in
// section "ERROR" + SYSTEM "SPRACHE" (default "D"), at most 1000 characters;
// the number itself when there is no such key. The section name is cut to
// 100 characters.
std::string errorText(int32_t code);

// Shows errorText in a message box (caption "KQN-Fehler", OK and Cancel,
// error icon) with the library lock released: 0 for OK, -1 otherwise. Code 0
// shows nothing and gives 0.
int32_t showError(int32_t code);

// The neighbours of n on the ring of eight directions (n is not limited).
struct RingNeighbours {
    int32_t next = 0;
    int32_t previous = 0;
};
RingNeighbours ringNeighbours(int32_t n);

// Pumps the host's messages until the exit flag is set; -1 then, and -1 at
// once when the calling thread has no pump.
int32_t pumpUntilExit();

}  // namespace uti
