// Visibility of the small C++ API that zvk_platform offers the other libraries.
#pragma once

#if defined(ZVK_PLATFORM_BUILD)
#define ZVK_PLATFORM_API __attribute__((visibility("default")))
#else
#define ZVK_PLATFORM_API
#endif
