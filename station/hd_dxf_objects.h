// Screen objects as DXF text: the measuring objects of the store (windows,
// goniometers, radius meters, the point chain) written as an ENTITIES
// section in millimetres, and LINE, CIRCLE, POLYLINE and LWPOLYLINE entities
// read back as objects. The writer takes the working copy of the drawing as
// the drawing's reader takes it (dxf::GroupReader); reading objects back
// works line by line on the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dxf/hd_dxf.h"

namespace hd {

// Lines longer than this are read as their first kMaxObjectLineBytes bytes.
inline constexpr size_t kMaxObjectLineBytes = 4096;

// DXF colour numbers of object colours (COLORREF) and back.
int32_t DxfColourNumber(int32_t colour);
int32_t ObjectColourOfNumber(int32_t number);

// A number as written into the file: fixed point, 5 decimals, period,
// right-aligned in 10 characters (wider when it needs the room).
std::string FormatObjectNumber(double v);

// HD_SOIDF: the file at path := the objects as one ENTITIES section, ending
// in "EOF" without a line break. While the drawing is shown, the working copy
// of the loaded drawing comes first and the file stays one drawing with every
// section closed: the objects follow the entities of the drawing's ENTITIES
// section, inside it; a drawing without one has its last section closed and
// an ENTITIES section started after it. Lines end with CR LF. An empty,
// over-long or unwritable path writes nothing.
void WriteObjectsAsDxf(const std::string& path);

// HD_DFISO: makes objects from the entities after the first line "ENTITIES"
// through the SCR_ calls; polylines of four vertices become windows, other
// polylines the point chain (at most 2001 vertices kept).
void ReadObjectsFromDxf(const std::string& path);

}  // namespace hd
