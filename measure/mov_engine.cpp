/*
 * Turns engine outcomes into the numbers the exports return, keeps the engine's log file between
 * calls, holds the one engine state for the process, and pads numbers into right-aligned text
 * fields for the logs.
 */
#include "measure/mov_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/numeric.h"
#include "platform/paths.h"

namespace mov {

int32_t toExportCode(Outcome o) {
    switch (o) {
        case Outcome::Found: return 0;
        case Outcome::NotOnLine: return -1;
        case Outcome::NoReference: return 2;
        case Outcome::NoExtreme: return 95;
        case Outcome::ChainLost: return 119;
        case Outcome::NoStraightRuns: return 125;
        case Outcome::TooFewPoints: return 128;
        case Outcome::CentreTooFar: return 129;
        case Outcome::Collinear: return 130;
        case Outcome::NoEdge: return 406;
        case Outcome::TooManyPoints: return 407;
    }
    // Reached only for a value outside the enumerators, which then reads the same as NotOnLine.
    return -1;
}

bool EngineLog::rewrite(const char* fixedName) {
    // Closing first means a failed open leaves the log closed, so later line() calls drop their
    // text until the next successful rewrite.
    close();
    const std::string path = plat::fixedPath(fixedName);
    file_ = plat::openStreamForWriting(path, plat::WriteMode::Truncate, plat::FilePlace::Fixed);
    return file_ != nullptr;
}

void EngineLog::line(const std::string& text) {
    if (file_ == nullptr) return;
    std::fputs(text.c_str(), file_);
    std::fputc('\n', file_);
}

void EngineLog::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

EngineState& engineState() {
    static EngineState* state = new EngineState();  // lives to the end of the process, like the buffers it replaces
    return *state;
}

std::string field(long long v, int width) {
    std::string s = std::to_string(v);
    // A longer text is never cut: field(42, 5) gives "   42", while field(12345, 3) gives "12345".
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
    return s;
}

std::string field(double v, int width, int decimals) {
    std::string s = plat::formatFixed(v, decimals);
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), ' ');
    return s;
}

}  // namespace mov
