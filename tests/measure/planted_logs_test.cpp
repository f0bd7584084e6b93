// Guards the measuring logs written at fixed places in the data directory
// ("kreis2.log" of the radius calculation, the engine's "kreis.dat" and
// "kalib.log"): a FIFO, a folder, a hard link or a symbolic link planted at
// the place never makes a log call wait, and no file a link leads to is
// written. Add a row for a new log.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ZVK_KXBd.h"
#include "measure/mov_engine.h"
#include "platform/paths.h"
#include "tests/support/planted.h"
#include "tests/support/scr_host_fixture.h"

namespace {

class PlantedLogs : public zvktest::ScrHostTest {};

TEST_F(PlantedLogs, LogsAtFixedPlacesNeverWriteThroughWhatIsPlantedThere) {
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(SCR_SETLISTPOINT(i, 10.0f * i, 5.0f * (i % 2)), 0);
    struct Log {
        const char* name;
        std::function<bool()> write;  // whether the log was opened (the radius log does not tell)
        bool tells;
    };
    const Log logs[] = {
        {"kreis2.log",
         [] {
             float radius = 0, x = 0, y = 0, limit = 1.0f;
             SCR_CALCRADIUS(3, 1, &radius, &x, &y, &limit);
             return true;
         },
         false},
        {"kreis.dat",
         [] {
             mov::EngineLog log;
             return log.rewrite("c:\\kreis.dat");
         },
         true},
        {"kalib.log",
         [] {
             mov::EngineLog log;
             const bool opened = log.rewrite("c:\\kalib.log");
             log.line("pass");
             return opened;
         },
         true},
    };
    for (const Log& log : logs) {
        for (zvktest::Planted kind : zvktest::allPlanted()) {
            SCOPED_TRACE(std::string(log.name) + " at a " + zvktest::plantedName(kind));
            const zvktest::Plant p = zvktest::plant(kind, plat::dataDir() + "/" + log.name);
            bool written = true;
            ASSERT_TRUE(zvktest::returnsSoon([&] { written = log.write(); }, p.place));
            EXPECT_TRUE(zvktest::victimUntouched(p));
            if (log.tells) {
                EXPECT_FALSE(written) << "nothing but a regular file of one link is a log";
            }
        }
    }
}

}  // namespace
