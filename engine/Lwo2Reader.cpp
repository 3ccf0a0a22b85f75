#include "Lwo2Reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tzm {
namespace lwo2 {

namespace {

// Chunk and sub-chunk ids as big-endian 32-bit values, so that a match is one
// integer compare.
constexpr uint32_t Id(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

uint32_t IdOf(const std::string& id) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value = (value << 8) | (i < id.size() ? uint8_t(id[i]) : 0u);
    }
    return value;
}

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A read position inside one chunk or sub-chunk. Every read checks what is
// left first and fails without moving when the field does not fit.
class cCursor {
  public:
    cCursor(const uint8_t* data, size_t sizeBytes) : mData(data), mLeft(sizeBytes) {}

    size_t Left() const { return mLeft; }
    const uint8_t* Data() const { return mData; }

    bool U2(uint32_t& value) {
        if (mLeft < 2) {
            return false;
        }
        value = (uint32_t(mData[0]) << 8) | uint32_t(mData[1]);
        Advance(2);
        return true;
    }

    bool U4(uint32_t& value) {
        if (mLeft < 4) {
            return false;
        }
        value = BigEndian32(mData);
        Advance(4);
        return true;
    }

    bool F4(float& value) {
        uint32_t bits = 0;
        if (!U4(bits)) {
            return false;
        }
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }

    // Two bytes (0 to 0xFEFF), or 0xFF and three bytes of a 24-bit index.
    bool VX(uint32_t& value) {
        if (mLeft >= 1 && mData[0] == 0xFF) {
            if (mLeft < 4) {
                return false;
            }
            value = BigEndian32(mData) & 0x00FFFFFFu;
            Advance(4);
            return true;
        }
        return U2(value);
    }

    // A zero-terminated string padded to an even length. One that runs to
    // the end without a terminator takes the rest.
    void S0(std::string& out) {
        // An empty chunk's data may be a null pointer, which memchr must not see.
        if (mLeft == 0) {
            out.clear();
            return;
        }
        const void* zero = std::memchr(mData, 0, mLeft);
        const size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - mData) : mLeft;
        out.assign(reinterpret_cast<const char*>(mData), length);
        size_t consumed = zero ? length + 1 : length;
        if (consumed % 2 == 1 && consumed < mLeft) {
            ++consumed;
        }
        Advance(consumed);
    }

    void Skip(size_t n) { Advance(std::min(n, mLeft)); }

    // A sub-chunk of SURF or CLIP: ID4, U2 size, data, pad byte when the size
    // is odd. Its data, cut at the end of this cursor, goes to sub.
    bool SubChunk(uint32_t& id, cCursor& sub) {
        uint32_t sizeBytes = 0;
        if (!U4(id) || !U2(sizeBytes)) {
            return false;
        }
        sub = Take(sizeBytes);
        if (sizeBytes % 2 == 1) {
            Skip(1);
        }
        return true;
    }

    // The next n bytes (fewer when fewer are left) as a cursor of their own;
    // this one moves past them.
    cCursor Take(size_t n) {
        const cCursor part(mData, std::min(n, mLeft));
        Advance(part.mLeft);
        return part;
    }

  private:
    void Advance(size_t n) {
        mData += n;
        mLeft -= n;
    }

    const uint8_t* mData;
    size_t mLeft;
};

// --- chunk handlers ---

void ReadPoints(cCursor in, c3DObject& object, const c3DObject::cImageLoader&) {
    object.mVertices.reserve(object.mVertices.size() + in.Left() / 12);
    c3DObject::cVertex vertex;
    while (in.Left() >= 12) {
        in.F4(vertex.mPosition.x);
        in.F4(vertex.mPosition.y);
        in.F4(vertex.mPosition.z);
        object.mVertices.push_back(vertex);
    }
}

// The VMAP/VMAD header; true for a "TXUV" map of dimension 2, the only
// kind read.
bool ReadTexCoordMapHeader(cCursor& in) {
    uint32_t type = 0;
    uint32_t dimension = 0;
    if (!in.U4(type) || !in.U2(dimension)) {
        return false;
    }
    std::string name;
    in.S0(name);
    return type == Id("TXUV") && dimension == 2;
}

void ReadVertexMap(cCursor in, c3DObject& object, const c3DObject::cImageLoader&) {
    if (!ReadTexCoordMapHeader(in)) {
        return;
    }
    uint32_t point = 0;
    float u = 0.0f;
    float v = 0.0f;
    while (in.VX(point) && in.F4(u) && in.F4(v)) {
        if (point < object.mVertices.size()) {
            object.mVertices[point].mU = u;
            object.mVertices[point].mV = v;
        }
    }
}

// Per-polygon coordinates split vertices: every entry appends a copy of the
// point with its own u, v and re-points that one polygon to the copy.
void ReadPolygonVertexMap(cCursor in, c3DObject& object, const c3DObject::cImageLoader&) {
    if (!ReadTexCoordMapHeader(in)) {
        return;
    }
    uint32_t point = 0;
    uint32_t polygon = 0;
    float u = 0.0f;
    float v = 0.0f;
    while (in.VX(point) && in.VX(polygon) && in.F4(u) && in.F4(v)) {
        if (point >= object.mVertices.size() || polygon >= object.mPolygons.size()) {
            continue;
        }
        c3DObject::cVertex copy = object.mVertices[point];
        copy.mU = u;
        copy.mV = v;
        object.mVertices.push_back(copy);
        const int32_t split = int32_t(object.mVertices.size() - 1);
        for (int32_t& index : object.mPolygons[polygon].mIndices) {
            if (index == int32_t(point)) {
                index = split;
            }
        }
    }
}

void ReadPolygons(cCursor in, c3DObject& object, const c3DObject::cImageLoader&) {
    uint32_t type = 0;
    if (!in.U4(type) || type != Id("FACE")) {
        return;
    }
    // The smallest polygon entry, a triangle of short indices, is 8 bytes.
    object.mPolygons.reserve(object.mPolygons.size() + in.Left() / 8);
    uint32_t countAndFlags = 0;
    while (in.U2(countAndFlags)) {
        // The top 6 bits are flags.
        const uint32_t count = countAndFlags & 0x3FFu;
        c3DObject::cPolygon polygon;
        polygon.mIndices.reserve(count);
        bool complete = true;
        bool inRange = true;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t index = 0;
            if (!in.VX(index)) {
                complete = false;
                break;
            }
            inRange = inRange && index < object.mVertices.size();
            polygon.mIndices.push_back(int32_t(index));
        }
        if (!complete) {
            return;
        }
        // A polygon naming a point that does not exist keeps its place, empty,
        // so that later PTAG and VMAD entries still name the right polygons.
        if (!inRange) {
            polygon.mIndices.clear();
        }
        object.mPolygons.push_back(std::move(polygon));
    }
}

void ReadPolygonTags(cCursor in, c3DObject& object, const c3DObject::cImageLoader&) {
    uint32_t type = 0;
    if (!in.U4(type) || type != Id("SURF")) {
        return;
    }
    uint32_t polygon = 0;
    uint32_t tag = 0;
    while (in.VX(polygon) && in.U2(tag)) {
        if (polygon < object.mPolygons.size() && tag < object.mSurfaces.size()) {
            object.mPolygons[polygon].mSurface = int32_t(tag);
        }
    }
}

void ReadTags(cCursor in, c3DObject& object, const c3DObject::cImageLoader&) {
    while (in.Left() > 0) {
        c3DObject::cSurface surface;
        in.S0(surface.mName);
        object.mSurfaces.push_back(std::move(surface));
    }
}

// The clip index named by the first "IMAG" in a surface block, if the block
// holds its whole index.
bool FindImageClip(const uint8_t* block, size_t sizeBytes, uint32_t& clip) {
    static const uint8_t kImag[4] = {'I', 'M', 'A', 'G'};
    const uint8_t* found = std::search(block, block + sizeBytes, kImag, kImag + 4);
    const size_t offset = size_t(found - block);
    // After the id and its U2 size.
    if (sizeBytes - offset < 6) {
        return false;
    }
    cCursor index(found + 6, sizeBytes - offset - 6);
    return index.VX(clip);
}

void ReadSurface(cCursor in, c3DObject& object, const c3DObject::cImageLoader&) {
    std::string name;
    std::string source;
    in.S0(name);
    in.S0(source);
    c3DObject::cSurface* surface = nullptr;
    for (c3DObject::cSurface& candidate : object.mSurfaces) {
        if (candidate.mName == name) {
            surface = &candidate;
            break;
        }
    }
    uint32_t id = 0;
    cCursor sub(nullptr, 0);
    while (in.SubChunk(id, sub)) {
        // A surface that no tag names has nothing to apply its sub-chunks to.
        if (!surface) {
            continue;
        }
        if (id == Id("COLR")) {
            // The envelope index after the colour is a VX of 2 or 4 bytes;
            // the size covers it either way.
            float r = 0.0f;
            float g = 0.0f;
            float b = 0.0f;
            if (sub.F4(r) && sub.F4(g) && sub.F4(b)) {
                surface->mColor = cColor(r, g, b, 1.0f);
            }
        } else if (id == Id("BLOK")) {
            uint32_t clip = 0;
            if (FindImageClip(sub.Data(), sub.Left(), clip)) {
                for (const c3DObject::cTexture& texture : object.mClipTextures) {
                    if (uint32_t(texture.mClipIndex) == clip) {
                        surface->mTextureId = texture.mTextureId;
                        break;
                    }
                }
            }
        }
    }
}

void ReadClip(cCursor in, c3DObject& object, const c3DObject::cImageLoader& loadImage) {
    uint32_t clipIndex = 0;
    if (!in.U4(clipIndex)) {
        return;
    }
    uint32_t id = 0;
    cCursor sub(nullptr, 0);
    while (in.SubChunk(id, sub)) {
        if (id != Id("STIL")) {
            continue;
        }
        std::string fileName;
        sub.S0(fileName);
        const std::string path = ClipTexturePath(fileName);
        c3DObject::cTexture texture;
        texture.mClipIndex = int32_t(clipIndex);
        texture.mTextureId = path.empty() || !loadImage ? -1 : loadImage(path);
        object.mClipTextures.push_back(texture);
    }
}

// The chunks read; every other id is skipped.
using cChunkReader = void (*)(cCursor, c3DObject&, const c3DObject::cImageLoader&);
struct cChunkHandler {
    uint32_t id;
    cChunkReader read;
};
const cChunkHandler kHandlers[] = {
    {Id("PNTS"), ReadPoints},   {Id("VMAP"), ReadVertexMap},   {Id("VMAD"), ReadPolygonVertexMap},
    {Id("POLS"), ReadPolygons}, {Id("PTAG"), ReadPolygonTags}, {Id("TAGS"), ReadTags},
    {Id("SURF"), ReadSurface},  {Id("CLIP"), ReadClip},
};

const cChunkHandler* FindHandler(uint32_t id) {
    for (const cChunkHandler& handler : kHandlers) {
        if (handler.id == id) {
            return &handler;
        }
    }
    return nullptr;
}

// --- stream reading ---

// Reads up to sizeBytes into buffer, growing it only as data arrives, so a
// size from the file cannot make it allocate more than the file holds.
void ReadUpTo(FILE* file, uint64_t sizeBytes, std::vector<uint8_t>& buffer) {
    const size_t kStep = size_t(1) << 20;
    buffer.clear();
    while (buffer.size() < sizeBytes) {
        const size_t want = size_t(std::min<uint64_t>(sizeBytes - buffer.size(), kStep));
        const size_t start = buffer.size();
        buffer.resize(start + want);
        const size_t got = std::fread(buffer.data() + start, 1, want, file);
        buffer.resize(start + got);
        if (got < want) {
            return;
        }
    }
}

bool ReadU4(FILE* file, uint32_t& value) {
    uint8_t bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) {
        return false;
    }
    value = BigEndian32(bytes);
    return true;
}

// One handled chunk from the stream; returns the bytes consumed after the id.
uint64_t ReadHandledChunk(const cChunkHandler& handler, FILE* file, c3DObject& object,
                          const c3DObject::cImageLoader& loadImage, std::vector<uint8_t>& buffer) {
    uint32_t sizeBytes = 0;
    if (!ReadU4(file, sizeBytes)) {
        return 0;
    }
    ReadUpTo(file, sizeBytes, buffer);
    uint64_t consumed = 4 + buffer.size();
    if (buffer.size() == sizeBytes && sizeBytes % 2 == 1 && std::fgetc(file) != EOF) {
        ++consumed;
    }
    handler.read(cCursor(buffer.data(), buffer.size()), object, loadImage);
    return consumed;
}

} // namespace

bool ReadChunk(const std::string& id, FILE* file, c3DObject& object,
               const c3DObject::cImageLoader& loadImage) {
    const cChunkHandler* handler = id.size() == 4 ? FindHandler(IdOf(id)) : nullptr;
    if (!handler) {
        return false;
    }
    std::vector<uint8_t> buffer;
    ReadHandledChunk(*handler, file, object, loadImage, buffer);
    return true;
}

std::unique_ptr<c3DObject> ReadObject(const uint8_t* bytes, size_t sizeBytes,
                                      const c3DObject::cImageLoader& loadImage) {
    if (sizeBytes < 12 || BigEndian32(bytes) != Id("FORM") ||
        BigEndian32(bytes + 8) != Id("LWO2")) {
        return nullptr;
    }
    // 64-bit, so a form size near 4 GiB cannot wrap the end offset. A chunk
    // may run past the form's end, never past the file's.
    const uint64_t end = uint64_t(BigEndian32(bytes + 4)) + 8;
    size_t at = 12;

    std::unique_ptr<c3DObject> object(new c3DObject());
    while (at < end && sizeBytes - at >= 8) {
        const uint32_t id = BigEndian32(bytes + at);
        const uint32_t chunkBytes = BigEndian32(bytes + at + 4);
        at += 8;
        const size_t left = sizeBytes - at;
        if (const cChunkHandler* handler = FindHandler(id)) {
            // A chunk cut by the end of the file is read as far as it goes.
            const size_t got = std::min<size_t>(chunkBytes, left);
            handler->read(cCursor(bytes + at, got), *object, loadImage);
            at += got;
            if (got == chunkBytes && chunkBytes % 2 == 1 && at < sizeBytes) {
                ++at;
            }
            continue;
        }
        // A chunk that ends past the file ends the file like a cut: what
        // was read so far is kept.
        const uint64_t skip = uint64_t(chunkBytes) + (chunkBytes % 2);
        if (skip > left) {
            break;
        }
        at += size_t(skip);
    }
    object->CalculateNormals();
    return object;
}

int32_t ReadString(std::string& out, FILE* file) {
    int32_t consumed = 0;
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF) {
            return consumed;
        }
        ++consumed;
        if (c == 0) {
            break;
        }
        out.push_back(char(c));
        if (consumed == INT32_MAX - 1) {
            return consumed;
        }
    }
    if (consumed % 2 == 1 && std::fgetc(file) != EOF) {
        ++consumed;
    }
    return consumed;
}

std::string ClipTexturePath(const std::string& fileName) {
    size_t at = fileName.rfind("data/");
    if (at == std::string::npos) {
        at = fileName.rfind("Data/");
    }
    return at == std::string::npos ? std::string() : fileName.substr(at);
}

} // namespace lwo2
} // namespace tzm
