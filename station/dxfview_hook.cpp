#include "station/dxfview_hook.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf.h"
#include "picture/liblock.h"
#include "platform/hooks.h"

namespace dxfview {

namespace {

// The picture is live again when the chooser call ends, on every path.
class StillWhileChoosing {
public:
    StillWhileChoosing() { SCR_SELECTSOURCE(0); }
    ~StillWhileChoosing() { SCR_SELECTSOURCE(1); }
    StillWhileChoosing(const StillWhileChoosing&) = delete;
    StillWhileChoosing& operator=(const StillWhileChoosing&) = delete;
};

// The folder the chooser opens in: the process's current folder, or "" (the
// chooser's home folder) when it has none.
std::string startFolder() {
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string() : here.string();
}

bool fitsPathBuffer(const std::string& path) {
    return path.size() < kPathBufferSize && path.find('\0') == std::string::npos;
}

}  // namespace

int32_t OpenDxfChooser(char* pathBuffer, int32_t left, int32_t top) {
    if (!pathBuffer) return -1;
    StillWhileChoosing still;
    std::optional<std::string> chosen;
    {
        kxb::ReleaseAllGuard unlocked;  // the chooser is a nested event loop
        chosen = plat::chooseDxfFile(startFolder(), left, top);
    }
    if (!chosen || chosen->empty() || !fitsPathBuffer(*chosen)) return -1;
    const int32_t loaded = hd::LoadPicture(*chosen);
    if (loaded <= 0) return -1;
    std::memcpy(pathBuffer, chosen->c_str(), chosen->size() + 1);
    return loaded;
}

}  // namespace dxfview
