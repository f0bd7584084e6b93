// Output parameters of the C exports: a caller passes null for a value it
// does not want.
#pragma once

namespace plat {

// Writes an output parameter; a null pointer is not written.
template <typename T, typename V>
void put(T* out, V value) {
    if (out) *out = static_cast<T>(value);
}

}  // namespace plat
