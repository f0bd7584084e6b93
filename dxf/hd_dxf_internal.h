// What the files of the overlay unit share beyond dxf/hd_dxf.h: the one
// record that holds the holders, the drawings and the working copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dxf/hd_dxf.h"

namespace hd::detail {

// The bytes of a working copy: in an unnamed file of the private temporary
// folder, so that the copy of a large drawing takes no room in the process
// (the system's file cache holds what it keeps of it), or in memory where
// no such file can be made or written.
class CopyBytes {
public:
    CopyBytes();
    ~CopyBytes();
    CopyBytes(CopyBytes&& other) noexcept;
    CopyBytes& operator=(CopyBytes&& other) noexcept;
    CopyBytes(const CopyBytes&) = delete;
    CopyBytes& operator=(const CopyBytes&) = delete;

    size_t size() const { return size_; }
    // Adds the bytes at the end.
    void append(const char* data, size_t n);
    // Up to n bytes from position on into buffer; how many.
    size_t read(uint64_t position, uint8_t* buffer, size_t n) const;
    // The whole copy, or nullopt when the file cannot be read back.
    std::optional<std::string> all() const;

private:
    void toMemory();
    void close();

    int fd_ = -1;
    std::string memory_;
    size_t size_ = 0;
};

struct Overlay {
    OverlayState state;
    KX_DXF_Object picture;
    KX_DXF_Object preview;
    std::unique_ptr<dxf::DXF_Object> pictureDrawing;
    std::unique_ptr<dxf::DXF_Object> previewDrawing;
    std::optional<CopyBytes> workingCopy;
};

// The library's overlay (library lock held). Never destroyed: at process
// exit the live thread may still draw it.
Overlay& overlay();

// Pixel sizes usable as divisors: finite and above 0.
bool usableSize(double v);

// Asks for large pages behind the bytes (the whole ones inside them), before
// they are first written: a large buffer then costs a few page faults
// rather than one per 4 KiB.
void adviseLargePages(const void* data, size_t bytes);

}  // namespace hd::detail
