// The CON record as the settings file holds it, for the procedure tests.
#pragma once

#include <gtest/gtest.h>

#include "ZVK_KXBd.h"

namespace zvktest {

inline TConRecord storedCon() {
    TConRecord con{};
    ZVK_INITYP_GETCON(&con);
    return con;
}

inline void storePixelSizes(float x, float y) {
    TConRecord con = storedCon();
    con.uProPiX = x;
    con.uProPiY = y;
    ASSERT_EQ(ZVK_INITYP_PUTCON(&con), 0);
}

}  // namespace zvktest
