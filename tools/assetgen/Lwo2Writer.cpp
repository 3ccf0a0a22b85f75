/*
 * Encodes a MeshData as LWO2 bytes and writes them to a file. Writer appends big-endian fields to
 * a byte vector; each nested chunk is built in its own Writer and then wrapped by Chunk, which
 * adds the ID, the size and the padding. EncodeLwo2 emits TAGS, LAYR, PNTS, VMAP, POLS, PTAG, CLIP
 * and SURF inside one FORM, so the tag and clip exist before anything refers to them. SaveLwo2
 * encodes first, then creates the folders and writes the bytes.
 */
#include "Lwo2Writer.h"

#include "Canvas.h"

#include <cassert>
#include <cstdio>
#include <cstring>

namespace assetgen {

namespace {

class Writer {
  public:
    // Exactly four bytes with no terminator.
    void Id(const char* id) {
        assert(std::strlen(id) == 4 && "Writer::Id(): an ID4 has four characters");
        mBytes.insert(mBytes.end(), id, id + 4);
    }
    // High byte first: 0x1234 is written as 0x12, 0x34.
    void U2(uint32_t v) {
        assert(v <= 0xFFFF && "Writer::U2(): value does not fit 16 bits");
        mBytes.push_back(static_cast<uint8_t>(v >> 8));
        mBytes.push_back(static_cast<uint8_t>(v));
    }
    void U4(uint32_t v) {
        U2(v >> 16);
        U2(v & 0xFFFF);
    }
    // The float's bit pattern is written as a big-endian U4: 1.0f becomes 3F 80 00 00.
    void F4(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U4(bits);
    }
    // Two bytes below 0xFF00, else 0xFF and 24 bits.
    void VX(uint32_t index) {
        assert(index < (1u << 24) && "Writer::VX(): index does not fit 24 bits");
        if (index < 0xFF00) {
            U2(index);
        } else {
            U4(0xFF000000u | index);
        }
    }
    // Zero-terminated, padded to an even length.
    void S0(const std::string& s) {
        mBytes.insert(mBytes.end(), s.begin(), s.end());
        mBytes.push_back(0);
        if (mBytes.size() % 2 != 0) {
            mBytes.push_back(0);
        }
    }
    void Append(const std::vector<uint8_t>& bytes) {
        mBytes.insert(mBytes.end(), bytes.begin(), bytes.end());
    }
    // A chunk (U4 size) or sub-chunk (U2 size) around the given body, padded.
    void Chunk(const char* id, const Writer& body, bool sub) {
        Id(id);
        const uint32_t size = static_cast<uint32_t>(body.mBytes.size());
        if (sub) {
            U2(size);
        } else {
            U4(size);
        }
        Append(body.mBytes);
        if (size % 2 != 0) {
            mBytes.push_back(0);
        }
    }
    const std::vector<uint8_t>& Bytes() const { return mBytes; }

  private:
    std::vector<uint8_t> mBytes;
};

const char* kUvMapName = "UVMap";
// Written both as the CLIP's index and in the block's IMAG sub-chunk, which is how the texture
// block names the clip.
const uint32_t kClipIndex = 1;

// Returns the body of the surface's BLOK sub-chunk.
Writer TextureBlock() {
    // The block header (IMAP) with its ordinal and channel, then the
    // projection, the clip and the UV map, as a modeller writes them.
    Writer imap;
    imap.S0("\x80");
    Writer chan;
    chan.Id("COLR");
    imap.Chunk("CHAN", chan, true);
    Writer enab;
    // 1 turns the layer on.
    enab.U2(1);
    imap.Chunk("ENAB", enab, true);

    Writer block;
    block.Chunk("IMAP", imap, true);
    Writer proj;
    proj.U2(5); // UV projection
    block.Chunk("PROJ", proj, true);
    Writer imag;
    imag.VX(kClipIndex);
    block.Chunk("IMAG", imag, true);
    Writer wrap;
    wrap.U2(1); // repeat
    wrap.U2(1);
    block.Chunk("WRAP", wrap, true);
    Writer vmap;
    vmap.S0(kUvMapName);
    block.Chunk("VMAP", vmap, true);
    return block;
}

} // namespace

std::vector<uint8_t> EncodeLwo2(const MeshData& mesh) {
    assert(mesh.uvs.size() == mesh.points.size() && "EncodeLwo2(): one UV per point");
    Writer form;
    form.Id("LWO2");

    Writer tags;
    // The only tag, at index 0: PTAG gives every polygon this index, and SURF repeats the same
    // name.
    tags.S0(mesh.surfaceName);
    form.Chunk("TAGS", tags, false);

    Writer layer;
    layer.U2(0); // layer number
    layer.U2(0); // flags
    layer.F4(0.0f);
    layer.F4(0.0f);
    layer.F4(0.0f);
    layer.S0("");
    form.Chunk("LAYR", layer, false);

    Writer points;
    for (const Vec3& p : mesh.points) {
        points.F4(p.x);
        points.F4(p.y);
        points.F4(p.z);
    }
    form.Chunk("PNTS", points, false);

    Writer uvs;
    uvs.Id("TXUV");
    // Two values per point, u and v.
    uvs.U2(2);
    uvs.S0(kUvMapName);
    for (size_t i = 0; i < mesh.uvs.size(); ++i) {
        uvs.VX(static_cast<uint32_t>(i));
        uvs.F4(mesh.uvs[i][0]);
        uvs.F4(mesh.uvs[i][1]);
    }
    form.Chunk("VMAP", uvs, false);

    Writer polygons;
    polygons.Id("FACE");
    for (const auto& t : mesh.triangles) {
        assert(t[0] < mesh.points.size() && t[1] < mesh.points.size() &&
               t[2] < mesh.points.size() && "EncodeLwo2(): triangle names a missing point");
        // The count field; its flag bits stay zero because 3 fits below them.
        polygons.U2(3);
        polygons.VX(t[0]);
        polygons.VX(t[1]);
        polygons.VX(t[2]);
    }
    form.Chunk("POLS", polygons, false);

    Writer ptags;
    ptags.Id("SURF");
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        ptags.VX(static_cast<uint32_t>(i));
        ptags.U2(0);
    }
    form.Chunk("PTAG", ptags, false);

    Writer clip;
    // The index, then a STIL sub-chunk naming the image file.
    clip.U4(kClipIndex);
    Writer still;
    still.S0(mesh.texturePath);
    clip.Chunk("STIL", still, true);
    form.Chunk("CLIP", clip, false);

    Writer surface;
    surface.S0(mesh.surfaceName);
    // An empty source-surface name.
    surface.S0("");
    Writer colour;
    colour.F4(mesh.colour.x);
    colour.F4(mesh.colour.y);
    colour.F4(mesh.colour.z);
    colour.VX(0); // no envelope
    surface.Chunk("COLR", colour, true);
    Writer diffuse;
    diffuse.F4(1.0f);
    diffuse.VX(0);
    surface.Chunk("DIFF", diffuse, true);
    surface.Chunk("BLOK", TextureBlock(), true);
    form.Chunk("SURF", surface, false);

    Writer file;
    // The outer FORM, whose size covers "LWO2" and every chunk after it.
    file.Chunk("FORM", form, false);
    return file.Bytes();
}

bool SaveLwo2(const std::string& path, const MeshData& mesh) {
    const std::vector<uint8_t> bytes = EncodeLwo2(mesh);
    // The file is opened only when its folders exist or could be created.
    FILE* file = MakeParentDirs(path) ? std::fopen(path.c_str(), "wb") : nullptr;
    if (!file) {
        std::fprintf(stderr, "%s: cannot open for writing\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs even after a short write; either failure is reported on one line.
    if (std::fclose(file) != 0 || !ok) {
        std::fprintf(stderr, "%s: cannot write the mesh\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace assetgen
