/*
 * Picks which camera backend serves calls, the simulated device or the IIDC camera, from the
 * camera setting "Backend". initModule chooses under a lock, shuts down the previous backend if it
 * differs, publishes the choice atomically and then starts it. active() returns the published
 * backend, or the simulated one before any choice.
 */
#include "camera/backend.h"

#include <atomic>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "camera/device.h"
#include "camera/iidc.h"

namespace fgcam {

namespace {

// Null means the simulated backend; the release store in initModule pairs with the acquire load in
// active.
std::atomic<Backend*> g_active{nullptr};

Backend& simulated() { return fgsim::Device::instance(); }

std::mutex& choosing() {
    // Never deleted, so the mutex outlives static destructors.
    static std::mutex* m = new std::mutex;
    return *m;
}

}  // namespace

Choice readChoice() {
    const auto v = cameraSetting("Backend");
    if (!v) return Choice::Auto;
    std::string word;
    // Drops all whitespace and lowercases, so " IIDC " reads as iidc.
    for (char c : *v)
        if (!std::isspace(static_cast<unsigned char>(c))) word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (word == "simulated") return Choice::Simulated;
    if (word == "iidc") return Choice::Iidc;
    // Any other word, even an empty value, warns and falls back to auto.
    if (word != "auto")
        std::fprintf(stderr, "FGCamera: [CAMERA] Backend = \"%s\" is not simulated, iidc or auto; took auto\n", v->c_str());
    return Choice::Auto;
}

Backend& active() {
    Backend* b = g_active.load(std::memory_order_acquire);
    return b ? *b : simulated();
}

uint32_t initModule() {
    std::lock_guard lock(choosing());
    fgiidc::IidcCamera& iidc = fgiidc::IidcCamera::instance();
    Backend* chosen = &simulated();
    switch (readChoice()) {
        case Choice::Simulated: break;
        case Choice::Iidc: chosen = &iidc; break;
        case Choice::Auto: {
            uint64_t guid = 0;
            if (iidc.probe(&guid)) {
                chosen = &iidc;
                std::fprintf(stderr, "FGCamera: Backend auto took the IIDC camera %016" PRIx64 "\n", guid);
            } else {
                std::fprintf(stderr, "FGCamera: Backend auto found no IIDC camera and took the simulated camera\n");
            }
            break;
        }
    }
    // The same backend chosen again is not exited before being started.
    Backend* previous = &active();
    if (previous != chosen) previous->exitModule();
    g_active.store(chosen, std::memory_order_release);
    return chosen->initModule();
}

// Clears the camera from both backends, whichever is active.
void forgetEverywhere(const CFGCamera* cam) {
    simulated().forget(cam);
    fgiidc::IidcCamera::instance().forget(cam);
}

}  // namespace fgcam
