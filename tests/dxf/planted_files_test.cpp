// Guards the DXF readers against what may stand where a drawing is named: a
// FIFO or a folder is refused at once (reading screen objects from a FIFO
// once never returned), a hard link to another file is read and left as it
// is, and nothing is made from any of them.
#include <gtest/gtest.h>

#include <string>

#include "ZVK_KXBd.h"
#include "tests/support/overlay_fixture.h"
#include "tests/support/planted.h"

namespace zvktest {
namespace {

class PlantedDxf : public OverlayTest {
protected:
    static int32_t objectCount() {
        int32_t total = 0;
        for (int32_t cls = 0; cls <= 3; ++cls) {
            int32_t count = 0;
            SCR_OBJECTCOUNT(cls, &count);
            total += count;
        }
        return total;
    }
};

TEST_F(PlantedDxf, ReadersReturnAtOnceAndChangeNothing) {
    for (Planted kind : allPlanted()) {
        SCOPED_TRACE(plantedName(kind));
        const Plant p = plant(kind, plat::dataDir() + "/drawing.dxf");
        const int32_t objects = objectCount();
        int32_t read = 0;
        ASSERT_TRUE(returnsSoon([&] { read = DXF_READDATA(p.place.c_str()); }, p.place));
        ASSERT_TRUE(returnsSoon([&] { DXF_DXFFILEINSCROBJECT(p.place.c_str()); }, p.place));
        if (kind == Planted::Fifo || kind == Planted::Folder) {
            EXPECT_EQ(read, -1);
        }
        EXPECT_EQ(objectCount(), objects);
        EXPECT_TRUE(victimUntouched(p));
    }
}

}  // namespace
}  // namespace zvktest
