// One reading of a settings file (profile.h): every lookup through one
// snapshot sees the file as it was at that moment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/api.h"

namespace plat {

struct IniText;

// The file as it is at one moment: every lookup through one snapshot sees
// that same file, so the keys of a record written in one replacement are read
// as one record (separate profileInt/profileString calls may each see
// another write).
class ZVK_PLATFORM_API ProfileSnapshot {
public:
    explicit ProfileSnapshot(std::string_view file = "ZVK_KX.ini");
    // A reading made elsewhere (the one a write took under its lock).
    explicit ProfileSnapshot(std::shared_ptr<const IniText> text);
    // As profileInt and profileString.
    int32_t integer(std::string_view section, std::string_view key, int32_t def) const;
    std::string string(std::string_view section, std::string_view key, std::string_view def) const;
    // Whether the key is there (whatever its value), and whether the section is.
    bool hasKey(std::string_view section, std::string_view key) const;
    bool hasSection(std::string_view section) const;

private:
    std::shared_ptr<const IniText> text_;
};

}  // namespace plat
