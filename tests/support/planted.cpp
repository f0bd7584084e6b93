/*
 * Plants a FIFO, folder, hard link or symbolic link where a test expects a file, then checks what
 * followed. plant clears the place and builds the thing there, writing a victim file for the two
 * link kinds. victimUntouched compares that victim with kVictimText. returnsSoon runs a call on
 * the calling thread under a watchdog thread, which unblocks opens of the FIFO if the call
 * overstays its time.
 */
#include "tests/support/planted.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/paths.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace zvktest {

const char* plantedName(Planted kind) {
    switch (kind) {
        case Planted::Fifo: return "FIFO";
        case Planted::Folder: return "folder";
        case Planted::HardLink: return "hard link";
        case Planted::SymbolicLink: return "symbolic link";
    }
    // Reached only when kind holds a value outside the enum's four cases.
    return "?";
}

std::vector<Planted> allPlanted() {
    return {Planted::Fifo, Planted::Folder, Planted::HardLink, Planted::SymbolicLink};
}

std::vector<Planted> nonRegularPlanted() { return {Planted::Fifo, Planted::Folder}; }

Plant plant(Planted kind, const std::string& place) {
    std::error_code ec;
    // Errors from removing and creating go into ec and are ignored, so a place that does not exist
    // yet, or a parent folder that already exists, does not stop the plant.
    fs::remove_all(place, ec);
    fs::create_directories(fs::path(place).parent_path(), ec);
    Plant p{place, ""};
    switch (kind) {
        // Nothing opens the FIFO here, so a blocking open of it from either side waits for the
        // other side.
        case Planted::Fifo: ::mkfifo(place.c_str(), 0600); break;
        case Planted::Folder: fs::create_directory(place, ec); break;
        case Planted::HardLink:
        case Planted::SymbolicLink: {
            const std::string folder = plat::dataDir() + "/victims";
            fs::create_directories(folder, ec);
            // The victim's name carries the place's file name: a place ending in x.cfg gives
            // victims/victim-x.cfg, removed first so its text is written fresh.
            p.victim = folder + "/victim-" + fs::path(place).filename().string();
            fs::remove(p.victim, ec);
            std::ofstream(p.victim, std::ios::binary) << kVictimText;
            if (kind == Planted::HardLink)
                fs::create_hard_link(p.victim, place, ec);
            else
                fs::create_symlink(p.victim, place, ec);
            break;
        }
    }
    return p;
}

bool victimUntouched(const Plant& p) {
    // A FIFO or folder has no victim, so there is nothing that could have changed.
    if (p.victim.empty()) return true;
    return readFile(p.victim) == kVictimText;
}

bool returnsSoon(const std::function<void()>& call, const std::string& place, int seconds) {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false, freed = false;
    // The call runs on this thread (it may be a GUI thread); a watchdog frees
    // it from a FIFO when it does not return in time.
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        // Returns without touching the FIFO when the call finished in time; the predicate also
        // covers spurious wake-ups.
        if (cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return finished; })) return;
        freed = true;
        // The lock is released each round so the calling thread can set finished. The reader is
        // opened first so that the non-blocking write open finds a reader and does not fail.
        while (!finished) {
            lock.unlock();
            // A writer waits for a reader of the FIFO, a reader for a writer.
            const int reader = ::open(place.c_str(), O_RDONLY | O_NONBLOCK);
            const int writer = ::open(place.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            // Holding the read end for 100 ms gives a blocked writer time to complete its open
            // before the end closes again.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (reader >= 0) ::close(reader);
            lock.lock();
        }
    });
    call();
    {
        std::lock_guard lock(m);
        finished = true;
    }
    cv.notify_all();
    watchdog.join();
    // False whenever the watchdog had to step in, even if the call returned afterwards.
    return !freed;
}

}  // namespace zvktest
