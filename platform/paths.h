// Where files live: the settings directory (in place of the Windows
// directory), the data directory (in place of fixed "c:\..." paths) and the
// user's private temporary directory.
#pragma once

#include <string>
#include <string_view>

#include "platform/api.h"

namespace plat {

// $ZVK_SETTINGS_DIR, else ${XDG_CONFIG_HOME:-$HOME/.config}/zvk. Made on first use.
ZVK_PLATFORM_API std::string settingsDir();

// $ZVK_DATA_DIR, else ${XDG_STATE_HOME:-$HOME/.local/state}/zvk. Made on first use.
ZVK_PLATFORM_API std::string dataDir();

// A directory only this user may enter (mode 0700), with a trailing '/':
// $TMPDIR (or /tmp) + "/zvk-<uid>/". Stands in for the system's temp path.
ZVK_PLATFORM_API std::string privateTempDir();

// A settings file named by bare name ("ZVK_KX.ini") lives in the settings
// directory; an existing file whose name differs only in case is the same
// file. A name with a '/' is used as it stands.
ZVK_PLATFORM_API std::string settingsFilePath(std::string_view name);

// A fixed drive path of the system ("c:\kalib.log", "C:\seglog.txt") maps to
// its file name inside the data directory. Only the last path component is
// kept, so the name can never leave the data directory.
ZVK_PLATFORM_API std::string fixedPath(std::string_view windowsPath);

}  // namespace plat
