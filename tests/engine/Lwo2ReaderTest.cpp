/*
 * Tests the LWO2 mesh reader on byte streams built in memory with Lwo2Bytes and wrapped by
 * Lwo2Form. Cases cover a whole file with every handled chunk, the form header, index and string
 * encodings, vertex maps, polygon and tag types, surfaces and clip textures, the data-path rule
 * for file names, and damaged or cut files. Most tests go through Read with a RecordingLoader, so
 * they can see which texture paths were asked for and which ids came back. ExpectConsistent states
 * the rule that every damaged input must still meet: each index the mesh holds points into its
 * list.
 */
#include "Lwo2Reader.h"
#include "3DObject.h"
#include "Lwo2Bytes.h"
#include "ResourceFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::Lwo2Bytes;
using testsupport::Lwo2Form;
using tzm::c3DObject;

namespace {

// Stands in for the texture manager: records each path and hands out ids
// from 100 on.
struct RecordingLoader {
    std::vector<std::string> paths;
    // The lambda captures this, so the loader must outlive the read. Ids are 100 plus the call's
    // position; the second path gets 101, so a surface's id shows which load it came from.
    c3DObject::cImageLoader Fn() {
        return [this](const std::string& path) {
            paths.push_back(path);
            return int32_t(100 + paths.size() - 1);
        };
    }
};

// The loader is empty by default, for files whose clips need no texture.
std::unique_ptr<c3DObject> Read(const std::vector<uint8_t>& bytes,
                                const c3DObject::cImageLoader& loader = {}) {
    return tzm::lwo2::ReadObject(bytes.data(), bytes.size(), loader);
}

// Whatever the file held, every index the mesh holds is inside its list.
void ExpectConsistent(const c3DObject& object) {
    // A surface of -1 means none; any other value, and every polygon index, must lie inside its
    // list. On failure an ASSERT ends only this helper, and the calling test goes on.
    for (const c3DObject::cPolygon& polygon : object.mPolygons) {
        for (int32_t index : polygon.mIndices) {
            ASSERT_GE(index, 0);
            ASSERT_LT(size_t(index), object.mVertices.size());
        }
        ASSERT_GE(polygon.mSurface, -1);
        ASSERT_LT(polygon.mSurface, int32_t(object.mSurfaces.size()));
    }
    // Building a render object indexes every list once more.
    std::unique_ptr<c3DObject::cRenderObject> render(object.CreateRenderObject());
    EXPECT_EQ(render->mNumVertices, int32_t(object.mVertices.size()));
}

// Appends three floats per point, in the order given.
Lwo2Bytes Points(std::initializer_list<float> xyz) {
    Lwo2Bytes data;
    for (float f : xyz) {
        data.F4(f);
    }
    return data;
}

// Two tagged, textured triangles over four points, with one chunk of each
// kind the reader handles and one it skips.
Lwo2Bytes FullChunks() {
    // TAGS order fixes the surface indices: Wood is 0 and Red is 1. The VMAP sets u of point 1.
    // The VMAD gives point 0 a new u, v in polygon 1 only. PTAG gives polygon 0 tag 0 and polygon
    // 1 tag 1. The Wood block's IMAG names clip 7. LAYR is the chunk the reader skips.
    Lwo2Bytes chunks;
    chunks.Chunk("TAGS", Lwo2Bytes().S0("Wood").S0("Red"));
    chunks.Chunk("LAYR", Lwo2Bytes().U2(0).U2(0).F4(0).F4(0).F4(0).S0("layer"));
    chunks.Chunk("PNTS", Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    chunks.Chunk("VMAP", Lwo2Bytes().Id("TXUV").U2(2).S0("uv").VX(1).F4(1.0f).F4(0.0f));
    chunks.Chunk("POLS", Lwo2Bytes().Id("FACE").U2(3).VX(0).VX(1).VX(2).U2(3).VX(0).VX(2).VX(3));
    chunks.Chunk("VMAD", Lwo2Bytes().Id("TXUV").U2(2).S0("uv").VX(0).VX(1).F4(0.5f).F4(0.25f));
    chunks.Chunk("PTAG", Lwo2Bytes().Id("SURF").VX(0).U2(0).VX(1).U2(1));
    chunks.Chunk("CLIP", Lwo2Bytes().U4(7).Sub("STIL", Lwo2Bytes().S0("c:/scene/data/wood.png")));
    chunks.Chunk(
        "SURF",
        Lwo2Bytes()
            .S0("Wood")
            .S0("")
            .Sub("COLR", Lwo2Bytes().F4(0.5f).F4(0.25f).F4(1.0f).VX(0))
            .Sub("BLOK",
                 Lwo2Bytes().Sub("IMAP", Lwo2Bytes().S0("x")).Sub("IMAG", Lwo2Bytes().VX(7))));
    chunks.Chunk("SURF", Lwo2Bytes().S0("Red").S0("").Sub(
                             "COLR", Lwo2Bytes().F4(1.0f).F4(0.0f).F4(0.0f).VX(0)));
    return chunks;
}

// Keeps at most size bytes; a size past the end leaves the bytes whole.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(std::min(size, bytes.size()));
    return bytes;
}

// Overwrites the U4 size of the first chunk with this id.
std::vector<uint8_t> WithChunkSize(std::vector<uint8_t> bytes, const char* id, uint32_t size) {
    // Chunks start at even offsets after the 12-byte form header, so the search steps by 2 from
    // 12. The first even offset that spells the id wins, even inside data. The size is the four
    // bytes after the id, written big-endian.
    for (size_t i = 12; i + 8 <= bytes.size(); i += 2) {
        if (std::memcmp(&bytes[i], id, 4) == 0) {
            const uint8_t be[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                                   uint8_t(size)};
            std::memcpy(&bytes[i + 4], be, 4);
            return bytes;
        }
    }
    ADD_FAILURE() << "no chunk " << id;
    return bytes;
}

// The form's size sits in bytes 4 to 7, after its id; the bytes must number at least 8.
std::vector<uint8_t> WithFormSize(std::vector<uint8_t> bytes, uint32_t size) {
    const uint8_t be[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                           uint8_t(size)};
    std::memcpy(&bytes[4], be, 4);
    return bytes;
}

// Each lambda appends its chunks in list order, so a test can mix fixed chunks with chunks built
// from its locals.
std::vector<uint8_t> FormOf(std::initializer_list<std::function<void(Lwo2Bytes&)>> parts) {
    Lwo2Bytes chunks;
    for (const auto& part : parts) {
        part(chunks);
    }
    return Lwo2Form(chunks);
}

} // namespace

TEST(Lwo2Reader, ReadsEveryHandledChunkOfAWholeFile) {
    RecordingLoader loader;
    std::unique_ptr<c3DObject> object = Read(Lwo2Form(FullChunks()), loader.Fn());
    ASSERT_NE(object, nullptr);

    // Four points and the one VMAD split.
    ASSERT_EQ(object->mVertices.size(), 5u);
    // Point 1 takes u = 1 from the VMAP. Point 0 in polygon 1 is copied to vertex 4 with the
    // VMAD's 0.5, 0.25, so polygon 1 reads {4, 2, 3} while polygon 0 keeps point 0.
    EXPECT_EQ(object->mVertices[1].mU, 1.0f);
    EXPECT_EQ(object->mVertices[4].mU, 0.5f);
    EXPECT_EQ(object->mVertices[4].mV, 0.25f);
    ASSERT_EQ(object->mPolygons.size(), 2u);
    EXPECT_EQ(object->mPolygons[0].mIndices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(object->mPolygons[1].mIndices, (std::vector<int32_t>{4, 2, 3}));
    // PTAG maps polygon 0 to tag 0 and polygon 1 to tag 1, and surfaces follow TAGS order.
    EXPECT_EQ(object->mPolygons[0].mSurface, 0);
    EXPECT_EQ(object->mPolygons[1].mSurface, 1);

    ASSERT_EQ(object->mSurfaces.size(), 2u);
    EXPECT_EQ(object->mSurfaces[0].mName, "Wood");
    EXPECT_EQ(object->mSurfaces[0].mColor.g, 0.25f);
    // Wood's block names clip 7, whose still was the first and only load, hence id 100; Red has no
    // block and keeps -1. The loader receives the clip's file name from data/ on.
    EXPECT_EQ(object->mSurfaces[0].mTextureId, 100);
    EXPECT_EQ(object->mSurfaces[1].mColor.r, 1.0f);
    EXPECT_EQ(object->mSurfaces[1].mTextureId, -1);
    ASSERT_EQ(object->mClipTextures.size(), 1u);
    EXPECT_EQ(object->mClipTextures[0].mClipIndex, 7);
    EXPECT_EQ(loader.paths, (std::vector<std::string>{"data/wood.png"}));

    // Normals are computed on the way: both faces look along +z.
    EXPECT_EQ(object->mPolygons[0].mNormal.z, 1.0f);
    EXPECT_EQ(object->mVertices[2].mNormal.z, 1.0f);
}

TEST(Lwo2Reader, FormHeaderDecidesBetweenNullAndAnEmptyMesh) {
    // A well-formed form with no chunks gives an empty mesh, not null. A form of another type, a
    // damaged FORM id, or no bytes at all give null.
    std::unique_ptr<c3DObject> empty = Read(Lwo2Form(Lwo2Bytes()));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->mVertices.empty() && empty->mPolygons.empty() && empty->mSurfaces.empty());

    EXPECT_EQ(Read(Lwo2Form(FullChunks(), "LWOB")), nullptr);
    std::vector<uint8_t> notForm = Lwo2Form(FullChunks());
    notForm[0] = 'X';
    EXPECT_EQ(Read(notForm), nullptr);
    EXPECT_EQ(Read({}), nullptr);
}

TEST(Lwo2Reader, VariableLengthIndicesAndPolygonCountFlags) {
    // 65553 points, so that the long-form index 65552 exists.
    Lwo2Bytes points;
    // 65553 points, so indices run from 0 to 65552.
    for (int i = 0; i < 65553; ++i) {
        points.F4(float(i)).F4(0).F4(0);
    }
    // C0 03: flag bits set, 3 vertices. Indices 01 02, FF 00 00 10, FF 01 00 10.
    Lwo2Bytes polygons;
    // The count word's top bits are flags and are masked off, leaving 3. A two-byte index is
    // 0x0102 = 258. A four-byte index starting FF keeps its low three bytes: 0x000010 = 16 and
    // 0x010010 = 65552.
    polygons.Id("FACE").Raw(
        {0xC0, 0x03, 0x01, 0x02, 0xFF, 0x00, 0x00, 0x10, 0xFF, 0x01, 0x00, 0x10});
    std::unique_ptr<c3DObject> object =
        Read(FormOf({[&](Lwo2Bytes& c) { c.Chunk("PNTS", points); },
                     [&](Lwo2Bytes& c) { c.Chunk("POLS", polygons); }}));
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->mPolygons.size(), 1u);
    EXPECT_EQ(object->mPolygons[0].mIndices, (std::vector<int32_t>{258, 16, 65552}));
}

TEST(Lwo2Reader, StringsPadToEvenLengthAndOddChunksSkipWithTheirPad) {
    // "ab" takes a, b, 0, pad; "abc" takes a, b, c, 0; "" takes 0, pad.
    Lwo2Bytes tags;
    // Ten bytes hold three strings of 4, 4 and 2 bytes; the surface names follow in tag order.
    tags.Raw({'a', 'b', 0, 0, 'a', 'b', 'c', 0, 0, 0});
    std::unique_ptr<c3DObject> object =
        Read(FormOf({[&](Lwo2Bytes& c) { c.Chunk("TAGS", tags); },
                     [](Lwo2Bytes& c) {
                         // A 3-byte chunk. If its pad byte were not skipped, the PNTS after it
                         // would be read from the wrong offset.
                         c.Chunk("ODDX", Lwo2Bytes().Raw({1, 2, 3}));
                     },
                     [](Lwo2Bytes& c) {
                         c.Chunk("PNTS", Points({1, 2, 3}));
                     }}));
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->mSurfaces.size(), 3u);
    EXPECT_EQ(object->mSurfaces[0].mName, "ab");
    EXPECT_EQ(object->mSurfaces[1].mName, "abc");
    EXPECT_EQ(object->mSurfaces[2].mName, "");
    ASSERT_EQ(object->mVertices.size(), 1u);
    // z = 3 shows that the PNTS floats were read from their own offset.
    EXPECT_EQ(object->mVertices[0].mPosition.z, 3.0f);

    // The stream form: consumed counts, and a string cut by the end of file.
    const struct {
        std::vector<uint8_t> bytes;
        std::string text;
        int32_t consumed;
    } cases[] = {
        {{'a', 'b', 0, 0, 'z'}, "ab", 4},
        {{'a', 'b', 'c', 0, 'z'}, "abc", 4},
        {{'a', 'b', 'c'}, "abc", 3},
        {{'a', 'b', 0}, "ab", 3},
    };
    // ReadString returns the bytes it consumed. A string whose 0 ends at an odd count reads one
    // pad byte too, so "ab" uses 4 and leaves 'z' unread. At end of file it stops with what it
    // has: a cut "abc" gives 3, and "ab" with its pad missing gives 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // fmemopen takes a non-const buffer, so each case is copied first.
        std::vector<uint8_t> bytes = c.bytes;
        FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
        ASSERT_NE(file, nullptr);
        std::string out;
        EXPECT_EQ(c3DObject::ReadString(out, file), c.consumed);
        EXPECT_EQ(out, c.text);
        std::fclose(file);
    }
}

TEST(Lwo2Reader, TextureMapsSetSplitOrSkip) {
    // Six points, indices 0 to 5; point 5 is (3, 3, 0).
    Lwo2Bytes points = Points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 2, 0, 3, 3, 0});
    // Polygons 0..2 all use point 5 (well, 0 and 2 do; 1 does not).
    Lwo2Bytes polygons;
    polygons.Id("FACE").U2(3).VX(0).VX(1).VX(5).U2(3).VX(1).VX(2).VX(3).U2(3).VX(5).VX(3).VX(4);
    std::unique_ptr<c3DObject> object = Read(FormOf({
        [&](Lwo2Bytes& c) { c.Chunk("PNTS", points); },
        [&](Lwo2Bytes& c) { c.Chunk("POLS", polygons); },
        [](Lwo2Bytes& c) {
            // Map a sets point 3 to (0.1, 0.2), then map b overwrites it with (0.3, 0.4). Map c
            // has dimension 3 and map d is not TXUV, so neither applies.
            c.Chunk("VMAP", Lwo2Bytes().Id("TXUV").U2(2).S0("a").VX(3).F4(0.1f).F4(0.2f));
        },
        // A later map overwrites; maps of another dimension or type are skipped.
        [](Lwo2Bytes& c) {
            c.Chunk("VMAP", Lwo2Bytes().Id("TXUV").U2(2).S0("b").VX(3).F4(0.3f).F4(0.4f));
        },
        [](Lwo2Bytes& c) {
            c.Chunk("VMAP", Lwo2Bytes().Id("TXUV").U2(3).S0("c").VX(3).F4(9).F4(9).F4(9));
        },
        [](Lwo2Bytes& c) {
            c.Chunk("VMAP", Lwo2Bytes().Id("WGHT").U2(2).S0("d").VX(3).F4(9).F4(9));
        },
        // Point 5 in polygon 2, then again in polygon 0: two new vertices.
        [](Lwo2Bytes& c) {
            c.Chunk("VMAD", Lwo2Bytes()
                                .Id("TXUV")
                                .U2(2)
                                .S0("a")
                                .VX(5)
                                .VX(2)
                                .F4(0.5f)
                                .F4(0.5f)
                                .VX(5)
                                .VX(0)
                                .F4(0.75f)
                                .F4(0.75f));
        },
    }));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->mVertices[3].mU, 0.3f);
    EXPECT_EQ(object->mVertices[3].mV, 0.4f);

    // The VMAD adds one vertex per entry, in entry order: point 5 in polygon 2 becomes vertex 6,
    // and point 5 in polygon 0 becomes vertex 7. Each copy keeps point 5's position and takes its
    // entry's u, v. Polygon 1 does not use point 5 and is untouched.
    ASSERT_EQ(object->mVertices.size(), 8u);
    EXPECT_EQ(object->mVertices[6].mPosition.x, 3.0f);
    EXPECT_EQ(object->mVertices[6].mU, 0.5f);
    EXPECT_EQ(object->mVertices[7].mU, 0.75f);
    EXPECT_EQ(object->mPolygons[2].mIndices, (std::vector<int32_t>{6, 3, 4}));
    EXPECT_EQ(object->mPolygons[0].mIndices, (std::vector<int32_t>{0, 1, 7}));
    EXPECT_EQ(object->mPolygons[1].mIndices, (std::vector<int32_t>{1, 2, 3}));
    // The original point keeps its coordinates.
    EXPECT_EQ(object->mVertices[5].mU, 0.0f);
}

TEST(Lwo2Reader, PolygonsAndTagsOfOtherTypesAreSkipped) {
    // Only FACE polygons are kept, so the CURV does not take index 0 and the FACE becomes polygon
    // 0. The PART tag is skipped, and the SURF tag gives polygon 0 tag 1, surface B.
    std::unique_ptr<c3DObject> object = Read(FormOf({
        [](Lwo2Bytes& c) { c.Chunk("TAGS", Lwo2Bytes().S0("A").S0("B")); },
        [](Lwo2Bytes& c) {
            c.Chunk("PNTS", Points({0, 0, 0, 1, 0, 0, 0, 1, 0}));
        },
        [](Lwo2Bytes& c) { c.Chunk("POLS", Lwo2Bytes().Id("CURV").U2(2).VX(0).VX(1)); },
        [](Lwo2Bytes& c) { c.Chunk("POLS", Lwo2Bytes().Id("FACE").U2(3).VX(0).VX(1).VX(2)); },
        [](Lwo2Bytes& c) { c.Chunk("PTAG", Lwo2Bytes().Id("PART").VX(0).U2(1)); },
        [](Lwo2Bytes& c) { c.Chunk("PTAG", Lwo2Bytes().Id("SURF").VX(0).U2(1)); },
    }));
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->mPolygons.size(), 1u);
    EXPECT_EQ(object->mPolygons[0].mIndices.size(), 3u);
    EXPECT_EQ(object->mPolygons[0].mSurface, 1);
}

TEST(Lwo2Reader, SurfacesTakeColoursAndClipTextures) {
    RecordingLoader loader;
    Lwo2Bytes imageBlock;
    // IMAP with an empty string, then an IMAG naming clip 3, which the CLIP below defines.
    imageBlock.Sub("IMAP", Lwo2Bytes().S0("")).Sub("IMAG", Lwo2Bytes().VX(3));
    Lwo2Bytes missingClipBlock;
    missingClipBlock.Sub("IMAG", Lwo2Bytes().VX(9));
    std::unique_ptr<c3DObject> object = Read(
        FormOf({
            [](Lwo2Bytes& c) { c.Chunk("TAGS", Lwo2Bytes().S0("A").S0("B").S0("C").S0("D")); },
            [](Lwo2Bytes& c) {
                c.Chunk("CLIP", Lwo2Bytes().U4(3).Sub("STIL", Lwo2Bytes().S0("x:/data/a.png")));
            },
            // A 4-byte envelope index makes COLR 16 bytes; the BLOK after it still reads.
            [&](Lwo2Bytes& c) {
                // Surface A takes the COLR with alpha set to 1, and its block loads clip 3's still
                // as id 100.
                c.Chunk("SURF", Lwo2Bytes()
                                    .S0("A")
                                    .S0("")
                                    .Sub("COLR", Lwo2Bytes().F4(0.1f).F4(0.2f).F4(0.3f).VX(0x10000))
                                    .Sub("BLOK", imageBlock));
            },
            [&](Lwo2Bytes& c) {
                c.Chunk("SURF", Lwo2Bytes().S0("B").S0("").Sub("BLOK", missingClipBlock));
            },
            [](Lwo2Bytes& c) {
                c.Chunk("SURF", Lwo2Bytes().S0("C").S0("").Sub("BLOK", Lwo2Bytes().U4(0)));
            },
            [](Lwo2Bytes& c) { c.Chunk("SURF", Lwo2Bytes().S0("D").S0("")); },
            // No tag has this name: its colour goes nowhere.
            [](Lwo2Bytes& c) {
                c.Chunk("SURF", Lwo2Bytes().S0("Z").S0("").Sub(
                                    "COLR", Lwo2Bytes().F4(0).F4(0).F4(0).VX(0)));
            },
        }),
        loader.Fn());
    ASSERT_NE(object, nullptr);
    // Four tags make four surfaces; the SURF named Z matches no tag and adds none.
    ASSERT_EQ(object->mSurfaces.size(), 4u);
    const c3DObject::cSurface& a = object->mSurfaces[0];
    EXPECT_EQ(a.mColor.r, 0.1f);
    EXPECT_EQ(a.mColor.b, 0.3f);
    EXPECT_EQ(a.mColor.a, 1.0f);
    EXPECT_EQ(a.mTextureId, 100);
    // B names clip 9, which no CLIP defines; C's block holds no IMAG; D has no sub-chunks. Each
    // keeps texture -1 and red 1, the default colour.
    for (size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(object->mSurfaces[i].mName);
        EXPECT_EQ(object->mSurfaces[i].mTextureId, -1);
        EXPECT_EQ(object->mSurfaces[i].mColor.r, 1.0f);
    }
}

TEST(Lwo2Reader, ClipFileNamesGiveTexturePaths) {
    const struct {
        const char* name;
        const char* path; // empty: no load, texture id -1
    } cases[] = {
        {"x:/work/scene/data/tex/wood.png", "data/tex/wood.png"},
        {"x:/work/data/old/data/wood.png", "data/wood.png"},
        {"x:/work/Data/wood.png", "Data/wood.png"},
        {"x:/work/images/wood.png", ""},
    };
    // The path starts at the last folder named data, matched in any case and kept as spelled in
    // the file. So data/old/data/wood.png gives data/wood.png, and Data stays Data. A name with no
    // such folder is not loaded, and its clip gets -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh loader for each case, so each expects id 100.
        RecordingLoader loader;
        std::unique_ptr<c3DObject> object =
            Read(FormOf({[&](Lwo2Bytes& chunks) {
                     chunks.Chunk("CLIP", Lwo2Bytes().U4(1).Sub("STIL", Lwo2Bytes().S0(c.name)));
                 }}),
                 loader.Fn());
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->mClipTextures.size(), 1u);
        if (c.path[0] == '\0') {
            EXPECT_TRUE(loader.paths.empty());
            EXPECT_EQ(object->mClipTextures[0].mTextureId, -1);
        } else {
            EXPECT_EQ(loader.paths, (std::vector<std::string>{c.path}));
            EXPECT_EQ(object->mClipTextures[0].mTextureId, 100);
        }
    }

    // Several stills make several records; a clip with none makes none.
    RecordingLoader loader;
    // One CLIP with two STIL sub-chunks gives two records, and the FLAG between them is skipped.
    // The second record carries the CLIP's index 2. A CLIP with no STIL adds nothing.
    std::unique_ptr<c3DObject> object =
        Read(FormOf({[](Lwo2Bytes& c) {
                         c.Chunk("CLIP", Lwo2Bytes()
                                             .U4(2)
                                             .Sub("STIL", Lwo2Bytes().S0("data/a.png"))
                                             .Sub("FLAG", Lwo2Bytes().Raw({1}))
                                             .Sub("STIL", Lwo2Bytes().S0("data/b.png")));
                     },
                     [](Lwo2Bytes& c) { c.Chunk("CLIP", Lwo2Bytes().U4(3)); }}),
             loader.Fn());
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->mClipTextures.size(), 2u);
    EXPECT_EQ(object->mClipTextures[1].mClipIndex, 2);
    EXPECT_EQ(loader.paths, (std::vector<std::string>{"data/a.png", "data/b.png"}));
}

TEST(Lwo2Reader, HandleTagReadsNothingOfAnUnhandledChunk) {
    // The stream starts where a chunk's size would: a 4-byte size of 12, then one point.
    std::vector<uint8_t> bytes = Lwo2Bytes().U4(12).F4(1).F4(2).F4(3).Bytes();
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(file, nullptr);
    c3DObject object;
    // An unhandled tag returns false and reads nothing, leaving the caller to skip the chunk. A
    // handled tag reads the size and 12 bytes, so the position ends at 16.
    EXPECT_FALSE(c3DObject::HandleTag("LAYR", file, &object));
    EXPECT_EQ(std::ftell(file), 0);
    EXPECT_TRUE(c3DObject::HandleTag("PNTS", file, &object));
    EXPECT_EQ(std::ftell(file), 16);
    ASSERT_EQ(object.mVertices.size(), 1u);
    EXPECT_EQ(object.mVertices[0].mPosition.y, 2.0f);
    std::fclose(file);
}

TEST(Lwo2Reader, CreateFromLwo2ResolvesPathsByTheDataPathRule) {
    const std::vector<uint8_t> bytes = Lwo2Form(FullChunks());
    // Nested folders so that the file's path is exactly the limit, then one
    // byte more: both must be neither cut to another path nor overrun.
    const std::string folder = "/tmp/mesh_tests_" + std::to_string(getpid());
    // Folders with 200-byte names are nested until one file name can make up the remaining length;
    // the loop stops with room left for it.
    std::string deep = folder;
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    std::vector<std::string> made = {deep};
    while (deep.size() + 201 < platform::kMaxDataPathBytes - 20) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
        made.push_back(deep);
    }
    std::vector<std::string> written;
    for (size_t length : {platform::kMaxDataPathBytes, platform::kMaxDataPathBytes + 1}) {
        // The file name fills the rest: for a limit L, L - deep.size() - 1 bytes after the slash
        // make the path exactly L bytes long.
        const std::string path = deep + "/" + std::string(length - deep.size() - 1, 'f');
        ASSERT_EQ(path.size(), length);
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        written.push_back(path);
    }
    // A FIFO named like a mesh would block the reader: it is refused unopened.
    const std::string fifo = folder + "/fifo.lwo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    RecordingLoader loader;
    // Each case goes through CreateFromLWO2 by path. The path at the limit reads; the path one
    // byte longer gives null; a missing file, the FIFO and a folder each give null.
    std::unique_ptr<c3DObject> fits(c3DObject::CreateFromLWO2(written[0], loader.Fn()));
    std::unique_ptr<c3DObject> tooLong(c3DObject::CreateFromLWO2(written[1], loader.Fn()));
    std::unique_ptr<c3DObject> missing(
        c3DObject::CreateFromLWO2(folder + "/missing.lwo", loader.Fn()));
    std::unique_ptr<c3DObject> fromFifo(c3DObject::CreateFromLWO2(fifo, loader.Fn()));
    std::unique_ptr<c3DObject> fromFolder(c3DObject::CreateFromLWO2(folder, loader.Fn()));
    // Everything is removed before the results are checked, so a failed expectation leaves no
    // files. rmdir goes deepest first because a folder must be empty before it can be removed.
    for (const std::string& path : written) {
        std::remove(path.c_str());
    }
    std::remove(fifo.c_str());
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        rmdir(it->c_str());
    }
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->mPolygons.size(), 2u);
    EXPECT_EQ(tooLong, nullptr);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(fromFifo, nullptr);
    EXPECT_EQ(fromFolder, nullptr);
}

TEST(Lwo2Reader, SurvivesDamagedFiles) {
    const std::vector<uint8_t> full = Lwo2Form(FullChunks());
    const std::vector<uint8_t> points =
        Lwo2Form(Lwo2Bytes().Chunk("PNTS", Points({0, 0, 0, 1, 0, 0, 0, 1, 0})));
    auto withPoints = [](std::initializer_list<std::function<void(Lwo2Bytes&)>> more) {
        Lwo2Bytes chunks;
        chunks.Chunk("TAGS", Lwo2Bytes().S0("A"));
        chunks.Chunk("PNTS", Points({0, 0, 0, 1, 0, 0, 0, 1, 0}));
        for (const auto& part : more) {
            part(chunks);
        }
        return Lwo2Form(chunks);
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // What a sound reading keeps; null: only consistency is asked.
        std::function<void(const c3DObject&)> check;
    };
    // Each case must still give a non-null mesh that passes ExpectConsistent. A PNTS claiming 4000
    // bytes reads the 36 bytes present: 3 points. A LAYR size of 0xFFFFFFFF must be skipped
    // without wrapping. A form size past the file reads to the end of the file. A form size of 4
    // covers only the form type, so no chunk is read. A 30-byte PNTS holds two whole points and 6
    // bytes left over.
    const Case cases[] = {
        {"chunk longer than the file", WithChunkSize(points, "PNTS", 4000),
         [](const c3DObject& o) { EXPECT_EQ(o.mVertices.size(), 3u); }},
        {"chunk size near 4 GiB", WithChunkSize(full, "LAYR", 0xFFFFFFFFu), nullptr},
        {"form longer than the file", WithFormSize(full, 0x7FFFFFF0u),
         [](const c3DObject& o) { EXPECT_EQ(o.mPolygons.size(), 2u); }},
        {"form shorter than its chunks", WithFormSize(full, 4),
         [](const c3DObject& o) { EXPECT_TRUE(o.mVertices.empty()); }},
        {"points not a multiple of 12", WithChunkSize(points, "PNTS", 30),
         [](const c3DObject& o) { EXPECT_EQ(o.mVertices.size(), 2u); }},
        {"polygon index past the points",
         withPoints(
             {[](Lwo2Bytes& c) {
                  c.Chunk("POLS",
                          Lwo2Bytes().Id("FACE").U2(3).VX(0).VX(1).VX(7).U2(3).VX(0).VX(1).VX(2));
              },
              [](Lwo2Bytes& c) { c.Chunk("PTAG", Lwo2Bytes().Id("SURF").VX(1).U2(0)); }}),
         // The bad polygon keeps its place, so the tag still finds polygon 1.
         [](const c3DObject& o) {
             ASSERT_EQ(o.mPolygons.size(), 2u);
             EXPECT_TRUE(o.mPolygons[0].mIndices.empty());
             EXPECT_EQ(o.mPolygons[1].mSurface, 0);
         }},
        {"polygon count past the chunk", withPoints({[](Lwo2Bytes& c) {
             // The second count claims 1023 polygons with one index left in the chunk, so only the
             // first polygon is kept.
             c.Chunk("POLS", Lwo2Bytes().Id("FACE").U2(3).VX(0).VX(1).VX(2).U2(1023).VX(0));
         }}),
         [](const c3DObject& o) { EXPECT_EQ(o.mPolygons.size(), 1u); }},
        {"vertex map index past the points", withPoints({[](Lwo2Bytes& c) {
             // Index 0xFFFFFF names no point and must not be written.
             c.Chunk(
                 "VMAP",
                 Lwo2Bytes().Id("TXUV").U2(2).S0("").VX(3).F4(1).F4(1).VX(0xFFFFFF).F4(1).F4(1));
         }}),
         nullptr},
        {"polygon map indices past their lists",
         withPoints(
             {[](Lwo2Bytes& c) { c.Chunk("POLS", Lwo2Bytes().Id("FACE").U2(3).VX(0).VX(1).VX(2)); },
              [](Lwo2Bytes& c) {
                  // Neither point 9 nor polygon 5 exists, so neither entry splits a vertex, and 3
                  // vertices remain.
                  c.Chunk("VMAD", Lwo2Bytes()
                                      .Id("TXUV")
                                      .U2(2)
                                      .S0("")
                                      .VX(9)
                                      .VX(0)
                                      .F4(1)
                                      .F4(1)
                                      .VX(0)
                                      .VX(5)
                                      .F4(1)
                                      .F4(1));
              }}),
         [](const c3DObject& o) { EXPECT_EQ(o.mVertices.size(), 3u); }},
        {"polygon tag indices past their lists",
         withPoints(
             {[](Lwo2Bytes& c) { c.Chunk("POLS", Lwo2Bytes().Id("FACE").U2(3).VX(0).VX(1).VX(2)); },
              [](Lwo2Bytes& c) {
                  // Polygon 4 does not exist. Polygon 0 names tag 1 where only tag 0 exists, so
                  // its surface stays -1.
                  c.Chunk("PTAG", Lwo2Bytes().Id("SURF").VX(4).U2(0).VX(0).U2(1));
              }}),
         [](const c3DObject& o) { EXPECT_EQ(o.mPolygons[0].mSurface, -1); }},
        {"IMAG at the very end of its block",
         withPoints({[](Lwo2Bytes& c) {
                         // The clip exists, but the block ends where IMAG's clip index would be
                         // read, so no texture is assigned.
                         c.Chunk("CLIP",
                                 Lwo2Bytes().U4(0x4D41).Sub("STIL", Lwo2Bytes().S0("data/a.png")));
                     },
                     [](Lwo2Bytes& c) {
                         c.Chunk("SURF", Lwo2Bytes().S0("A").S0("").Sub(
                                             "BLOK", Lwo2Bytes().U2(0).Id("IMAG").U2(2)));
                     }}),
         [](const c3DObject& o) { EXPECT_EQ(o.mSurfaces[0].mTextureId, -1); }},
        {"sub-chunk longer than its chunk", withPoints({[](Lwo2Bytes& c) {
             // COLR claims more bytes than its SURF holds; only consistency is checked.
             c.Chunk("SURF", Lwo2Bytes().S0("A").S0("").Id("COLR").U2(0xFFFF).F4(0.5f));
         }}),
         nullptr},
        {"chunks of size zero", FormOf({[](Lwo2Bytes& c) {
             // Each handled chunk with no data must read as empty.
             for (const char* id :
                  {"TAGS", "PNTS", "VMAP", "VMAD", "POLS", "PTAG", "SURF", "CLIP"}) {
                 c.Chunk(id, Lwo2Bytes());
             }
         }}),
         [](const c3DObject& o) { EXPECT_TRUE(o.mVertices.empty() && o.mSurfaces.empty()); }},
        {"string without a terminator", withPoints({[](Lwo2Bytes& c) {
             // With no 0 byte, the string ends at the chunk's end and keeps all four letters.
             c.Chunk("TAGS", Lwo2Bytes().Raw({'a', 'b', 'c', 'd'}));
         }}),
         [](const c3DObject& o) { EXPECT_EQ(o.mSurfaces.back().mName, "abcd"); }},
        {"clip still without a terminator at the end of the file",
         Cut(Lwo2Form(Lwo2Bytes().Chunk(
                 "CLIP", Lwo2Bytes().U4(1).Sub("STIL", Lwo2Bytes().S0("data/aaaa.png")))),
             30),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingLoader loader;
        std::unique_ptr<c3DObject> object = Read(c.bytes, loader.Fn());
        ASSERT_NE(object, nullptr);
        ExpectConsistent(*object);
        if (c.check) {
            c.check(*object);
        }
    }

    // Cut anywhere: null before the form header is whole, else a consistent
    // part of the whole mesh.
    for (size_t size = 0; size < full.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "cut at " << size);
        RecordingLoader loader;
        std::unique_ptr<c3DObject> object = Read(Cut(full, size), loader.Fn());
        // A cut under 12 bytes leaves no whole form header and gives null. Any longer cut yields
        // part of the full mesh, never more than its 5 vertices and 2 polygons.
        if (size < 12) {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        ExpectConsistent(*object);
        EXPECT_LE(object->mVertices.size(), 5u);
        EXPECT_LE(object->mPolygons.size(), 2u);
    }
}
