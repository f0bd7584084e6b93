// zvk_fgsumm: the running minimum of the summation picture.
#include "driver/zvk_fg.h"
#include "driver/zvk_fgcard.h"

namespace zvkfg {

void runningMinimum(const uint8_t* fresh, uint8_t* stored, int32_t threshold) {
    for (size_t i = 0; i < card::kGreyBytes; ++i) {
        const int32_t v = fresh[i];  // compared as signed integers
        if (v < threshold && v < stored[i]) stored[i] = fresh[i];
    }
}

}  // namespace zvkfg
