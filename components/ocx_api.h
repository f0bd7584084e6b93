// Visibility of what the components library ZVK_KX_OCX offers its hosts;
// everything else in it is hidden.
#pragma once

#define ZVK_KX_OCX_API __attribute__((visibility("default")))
