#pragma once
// The LWO2 reader: turns the bytes of an LWO2 file (an IFF "FORM" of type
// "LWO2", big-endian chunks) into a c3DObject. It reads points, "TXUV" maps
// per point (VMAP) and per polygon (VMAD), "FACE" polygons, surface tags,
// surface colours and image references, and still-image clips; every other
// chunk, form type or map is skipped. It needs no GL context: clip images go
// to the caller's loader, which turns a path into a texture id.
//
// Whatever the file says, reading stays inside the file, the chunk and the
// sub-chunk, and every point, polygon, surface and clip index is checked
// against its list; an entry that fails is skipped. A file cut short gives
// the mesh read so far, which is always consistent (every index in range).
//
// It does NOT know layers (several layers append to one list), envelopes,
// or any polygon type but "FACE".
#include "3DObject.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace tzm {
namespace lwo2 {

// Reads a whole file held in memory (sizeBytes from bytes). Null when it is
// cut before the form header or is not a "FORM" of type "LWO2". Normals are
// computed.
std::unique_ptr<c3DObject> ReadObject(const uint8_t* bytes, size_t sizeBytes,
                                      const c3DObject::cImageLoader& loadImage);

// Reads one chunk of a handled type; file is positioned at its size field.
// False, having read nothing, for any other chunk id. Reads no further than
// the chunk, its pad byte and the end of the file.
bool ReadChunk(const std::string& id, FILE* file, c3DObject& object,
               const c3DObject::cImageLoader& loadImage);

// Reads one zero-terminated string and its pad byte (S0) from the stream
// into out; returns the bytes consumed. Stops at the end of the file.
int32_t ReadString(std::string& out, FILE* file);

// The texture path of a clip's file name: from the last "data/" (or, when
// there is none, the last "Data/") to the end. Empty when neither occurs.
std::string ClipTexturePath(const std::string& fileName);

} // namespace lwo2
} // namespace tzm
