/*
 * Checks how c3DObject derives face and vertex normals, keeps a rest copy of its vertices, and
 * packs itself into a cRenderObject of flat arrays for drawing. Each test fills mVertices,
 * mPolygons and mSurfaces directly through the helpers below, calls one method and reads the
 * fields it wrote. The last test runs a deformed mesh through UpdateRenderObject and, beside it,
 * through CalculateNormals followed by cRenderObject::UpdateVertices and LightVertices, and
 * requires identical bytes from both.
 */
#include "3DObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using tzm::c3DObject;
using tzm::cColor;
using tzm::cVector3;

namespace {

// Only the position is set; every other vertex field keeps the default that cVertex gives it.
c3DObject::cVertex At(float x, float y, float z) {
    c3DObject::cVertex vertex;
    vertex.mPosition = cVector3(x, y, z);
    return vertex;
}

// Leaving out the surface gives -1, which the colour and texture tests treat as a polygon with no
// surface.
c3DObject::cPolygon Polygon(std::vector<int32_t> indices, int32_t surface = -1) {
    c3DObject::cPolygon polygon;
    polygon.mIndices = std::move(indices);
    polygon.mSurface = surface;
    return polygon;
}

// The tolerance is per component, small enough that unit and zero vectors must match almost
// exactly.
void ExpectNear(const cVector3& actual, const cVector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

} // namespace

TEST(Mesh, VertexNormalsWeighFacesByArea) {
    c3DObject mesh;
    // Vertex 0 is shared by a large face looking along +z (twice the area: 4)
    // and a small one looking along +y (1).
    mesh.mVertices = {At(0, 0, 0), At(2, 0, 0), At(0, 2, 0), At(0, 0, 1), At(1, 0, 0),
                      // A degenerate triangle: collinear points.
                      At(5, 5, 5), At(6, 6, 6), At(7, 7, 7)};
    mesh.mPolygons = {Polygon({0, 1, 2}), Polygon({0, 3, 4}), Polygon({5, 6, 7}),
                      // Fewer than three indices: left alone.
                      Polygon({1, 2})};
    // A marker value, so the check below can tell that the two-index polygon was skipped and not
    // recomputed.
    mesh.mPolygons[3].mNormal = cVector3(9, 9, 9);
    mesh.CalculateNormals();

    ExpectNear(mesh.mPolygons[0].mNormal, cVector3(0, 0, 1));
    ExpectNear(mesh.mPolygons[1].mNormal, cVector3(0, 1, 0));
    const float root17 = std::sqrt(17.0f);
    // Face 0's edges from vertex 0 are (2,0,0) and (0,2,0), whose cross product is (0,0,4); face
    // 1's are (0,0,1) and (1,0,0), giving (0,1,0). Their sum (0,1,4) has length sqrt(17), so
    // summing before normalising weighs the larger face four times as much.
    ExpectNear(mesh.mVertices[0].mNormal, cVector3(0, 1 / root17, 4 / root17));
    ExpectNear(mesh.mVertices[1].mNormal, cVector3(0, 0, 1));
    // Collinear points give a zero cross product, and the normal stays zero instead of becoming
    // NaN; vertex 6, touched only by this face, gets zero too.
    ExpectNear(mesh.mPolygons[2].mNormal, cVector3(0, 0, 0));
    ExpectNear(mesh.mVertices[6].mNormal, cVector3(0, 0, 0));
    ExpectNear(mesh.mPolygons[3].mNormal, cVector3(9, 9, 9));

    // Again on the unchanged mesh: the unit normals plus the same weighted
    // sums point the same way.
    const std::vector<c3DObject::cVertex> first = mesh.mVertices;
    mesh.CalculateNormals();
    // Every vertex is compared, including the degenerate face's, whose zero normal must stay zero.
    for (size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectNear(mesh.mVertices[i].mNormal, first[i].mNormal);
    }
}

TEST(Mesh, EveryIndexOfAPolygonTakesItsFaceNormal) {
    c3DObject mesh;
    mesh.mVertices = {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0, 1, 0)};
    mesh.mPolygons = {Polygon({0, 1, 2, 3})};
    mesh.CalculateNormals();
    // Vertex 3 appears only as the fourth index; getting +z, the cross of (1,0,0) and (1,1,0),
    // shows that the face normal reaches indices past the first three.
    ExpectNear(mesh.mVertices[3].mNormal, cVector3(0, 0, 1));
}

TEST(Mesh, BackupRestoresTheRestShape) {
    c3DObject mesh;
    mesh.mVertices = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
    mesh.mVertices[2].mU = 0.5f;
    mesh.mPolygons = {Polygon({0, 1, 2})};
    mesh.CalculateNormals();
    // The backup is taken after normals exist, so it holds the rest positions, texture coordinates
    // and normals.
    mesh.BackupVertices();

    // Deform: tilt the triangle, then restore and renormalise.
    mesh.mVertices[2].mPosition.z = 5.0f;
    // The normals now describe the tilted triangle, so the +z checked below has to come from
    // recalculating after the restore.
    mesh.CalculateNormals();
    mesh.mVertices = mesh.mBackupVertices;
    mesh.CalculateNormals();
    ExpectNear(mesh.mVertices[2].mNormal, cVector3(0, 0, 1));
    EXPECT_EQ(mesh.mVertices[2].mU, 0.5f);
    EXPECT_EQ(mesh.mVertices[2].mPosition.z, 0.0f);
}

TEST(Mesh, RenderObjectPacksArraysIndicesAndColours) {
    c3DObject mesh;
    mesh.mVertices = {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0, 1, 0), At(2, 2, 0), At(3, 3, 3)};
    mesh.mVertices[0].mV = 0.25f;
    mesh.mVertices[0].mU = 0.125f;
    mesh.mVertices[1].mNormal = cVector3(0, 0, 1);
    mesh.mSurfaces.resize(2);
    mesh.mSurfaces[0].mColor = cColor(0, 0, 1, 1);
    mesh.mSurfaces[0].mTextureId = 3;
    mesh.mSurfaces[1].mColor = cColor(0, 1, 0, 0.5f);
    mesh.mSurfaces[1].mTextureId = 5;
    // Surface 1 is green at half alpha, surface 0 is blue; the empty polygon and the one-index
    // polygon check the edge cases of packing.
    mesh.mPolygons = {Polygon({0, 1, 2, 3}, 1), Polygon({2, 3, 4}), Polygon({}), Polygon({4}, 0)};

    std::unique_ptr<c3DObject::cRenderObject> render(mesh.CreateRenderObject());
    EXPECT_EQ(render->mNumVertices, 6);
    EXPECT_EQ(render->mNumPolygons, 4);
    // The first polygon's surface decides.
    EXPECT_EQ(render->mTextureId, 5);

    // One index per polygon entry, concatenated in order: 4 + 3 + 0 + 1 = 8.
    ASSERT_EQ(render->mNumIndices, 8);
    EXPECT_EQ(std::vector<int32_t>(render->mTriangleIndices, render->mTriangleIndices + 8),
              (std::vector<int32_t>{0, 1, 2, 3, 2, 3, 4, 4}));
    // Two entries per index: each polygon's edges, closed back to its first index, so the quad
    // gives 0-1 1-2 2-3 3-0, the triangle 2-3 3-4 4-2, and the lone index 4 a line from 4 to
    // itself.
    EXPECT_EQ(std::vector<int32_t>(render->mLineIndices, render->mLineIndices + 16),
              (std::vector<int32_t>{0, 1, 1, 2, 2, 3, 3, 0, 2, 3, 3, 4, 4, 2, 4, 4}));

    EXPECT_EQ(render->mTexCoords[0], 0.125f);
    // Two floats per vertex, U then V with V flipped: vertex 0's V of 0.25 becomes 1 - 0.25 =
    // 0.75, and vertex 1's default V becomes 1.0 at index 3.
    EXPECT_EQ(render->mTexCoords[1], 0.75f);
    EXPECT_EQ(render->mTexCoords[3], 1.0f);
    // Positions and normals take three floats per vertex: index 13 is vertex 4's y and index 5 is
    // vertex 1's z.
    EXPECT_EQ(render->mPositions[3 * 4 + 1], 2.0f);
    EXPECT_EQ(render->mNormals[3 * 1 + 2], 1.0f);

    // Last polygon in list order wins; no surface is opaque red.
    const std::vector<std::vector<float>> colours = {
        {0, 1, 0, 0.5f}, {0, 1, 0, 0.5f}, {1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}};
    // Vertices 0 and 1 appear only in the quad (surface 1, green). Vertices 2 and 3 also appear in
    // the surfaceless triangle that follows, so they end up red. Vertex 4 ends up with surface 0's
    // blue from the last polygon. Vertex 5 is in no polygon and is not checked.
    for (size_t v = 0; v < colours.size(); ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(std::vector<float>(render->mColors + v * 4, render->mColors + v * 4 + 4),
                  colours[v]);
    }
}

TEST(Mesh, RenderObjectOfAMeshWithoutPolygons) {
    c3DObject mesh;
    mesh.mVertices = {At(1, 2, 3)};
    mesh.mSurfaces.resize(1);
    mesh.mSurfaces[0].mTextureId = 4;
    std::unique_ptr<c3DObject::cRenderObject> render(mesh.CreateRenderObject());
    EXPECT_EQ(render->mNumIndices, 0);
    EXPECT_EQ(render->mNumPolygons, 0);
    EXPECT_EQ(render->mTextureId, -1);
    // With no polygons there is no surface to choose a texture from, yet the positions are still
    // packed.
    EXPECT_EQ(render->mPositions[2], 3.0f);

    // A first polygon without a surface: untextured, whatever comes later.
    mesh.mVertices = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
    mesh.mPolygons = {Polygon({0, 1, 2}), Polygon({0, 1, 2}, 0)};
    // Assigning to the unique_ptr deletes the previous render object.
    render = mesh.CreateRenderObject();
    EXPECT_EQ(render->mTextureId, -1);
}

// The deformed mesh's per-frame step must write what the general path
// (CalculateNormals, then UpdateVertices) writes, bit for bit: the golden
// frames were drawn by that path. A quad sends it down the general path. Ten
// vertices make two blocks of four and two left over, and the light given to
// the update must colour them as lighting the written normals afterwards does.
TEST(Mesh, UpdateRenderObjectMatchesTheGeneralPath) {
    struct Case {
        const char* what;
        std::vector<std::vector<int32_t>> polygons;
    };
    const Case cases[] = {
        {"triangles sharing vertices, a degenerate one, a repeated index and a line",
         {{0, 1, 2}, {0, 2, 3}, {2, 1, 4}, {4, 5, 3}, {1, 1, 2}, {3, 4}, {0, 0, 0}}},
        {"a quad among triangles", {{0, 1, 2}, {0, 2, 3, 4}, {4, 5, 3}}},
        {"a fan about vertex 2 over every vertex but one, and a flat triangle",
         {{2, 0, 1},
          {2, 1, 3},
          {2, 3, 4},
          {2, 4, 5},
          {2, 5, 7},
          {2, 7, 8},
          {2, 8, 9},
          {7, 8, 9},
          {9, 0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c3DObject mesh;
        // Vertex 6 is used by no case, and the first two cases leave vertices 6 to 9 unused, so
        // those vertices keep whatever the packing gives untouched vertices.
        mesh.mVertices = {At(0, 0, 0),  At(1, 0, 0.5f), At(1, 1, 0), At(0, 1.5f, 0.2f),
                          At(2, 2, 1),  At(-1, 3, 2),   At(9, 9, 9), At(-2, 0.5f, -1),
                          At(0, -1, 3), At(-1, -1, -1)};
        for (const std::vector<int32_t>& indices : c.polygons) {
            mesh.mPolygons.push_back(Polygon(indices));
        }
        mesh.CalculateNormals();
        mesh.BackupVertices();
        std::unique_ptr<c3DObject::cRenderObject> fast(mesh.CreateRenderObject());
        std::unique_ptr<c3DObject::cRenderObject> lit(mesh.CreateRenderObject());
        std::unique_ptr<c3DObject::cRenderObject> general(mesh.CreateRenderObject());
        // A second mesh with the same deformation applied each frame feeds the general path, so
        // that path never reads data written by the fast path.
        c3DObject reference = mesh;
        const size_t vertexCount = mesh.mVertices.size();
        std::vector<float> bases(vertexCount * 4);
        for (size_t i = 0; i < bases.size(); ++i) {
            // Four fixed values per vertex, 0.1 to 0.94 in steps of 0.07, repeating every 13
            // entries.
            bases[i] = 0.1f + 0.07f * float(i % 13);
        }

        for (int frame = 1; frame <= 3; ++frame) {
            for (c3DObject* m : {&mesh, &reference}) {
                // Each frame starts again from the rest shape, so the scaling, which grows with
                // frame and with the vertex's y, does not compound.
                m->mVertices = m->mBackupVertices;
                for (c3DObject::cVertex& vertex : m->mVertices) {
                    vertex.mPosition =
                        vertex.mPosition * (1.0f + 0.3f * frame * vertex.mPosition.y);
                }
            }
            // The first component changes with the frame, so each frame's colours differ.
            const c3DObject::cVertexLight light = {
                {0.6f - 0.2f * frame, 0.48f, 0.64f}, 0.4f, 0.8f, bases.data()};
            // The copy is made before either update, so the lit update starts from the same mesh
            // state as the unlit one.
            c3DObject copy = mesh;
            mesh.UpdateRenderObject(*fast);
            copy.UpdateRenderObject(*lit, &light);
            reference.CalculateNormals();
            general->UpdateVertices(reference.mVertices);
            general->LightVertices(light);
            // memcmp requires bit-for-bit equality; only the xyz floats of the vertex count are
            // compared, with four floats per vertex for colours.
            const size_t bytes = vertexCount * 3 * sizeof(float);
            EXPECT_EQ(std::memcmp(fast->mPositions, general->mPositions, bytes), 0) << frame;
            EXPECT_EQ(std::memcmp(fast->mNormals, general->mNormals, bytes), 0) << frame;
            EXPECT_EQ(std::memcmp(lit->mPositions, general->mPositions, bytes), 0) << frame;
            EXPECT_EQ(std::memcmp(lit->mNormals, general->mNormals, bytes), 0) << frame;
            EXPECT_EQ(std::memcmp(lit->mColors, general->mColors, vertexCount * 4 * sizeof(float)),
                      0)
                << frame;
        }
    }
}
