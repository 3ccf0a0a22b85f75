#include "3DObject.h"

#include "Lwo2Reader.h"
#include "Singleton.h"
#include "TextureManager.h"

#include "ResourceFolder.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

namespace tzm {

namespace {

// Left uninitialised on purpose (make_unique would zero it): every entry is
// written before it is read.
template <typename T> std::unique_ptr<T[]> Uninitialised(size_t count) {
    return std::unique_ptr<T[]>(new T[count]);
}

int32_t LoadWithTextureManager(const std::string& path) {
    return tSingleton<cTextureManager>::GetSingleton()->LoadTexture(path, false);
}

void Put3(float* out, const cVector3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// cVector3::Normalise in single precision throughout: it differs from the
// double-precision reciprocal there by a rounding step at most, which no
// drawn pixel shows, and it is what the deformed mesh pays for every frame.
// A zero vector stays zero.
inline void NormaliseInPlace(cVector3& v) {
    const float length = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    const float inverse = 1.0f / (length > 0.0f ? length : 1.0f);
    v.x *= inverse;
    v.y *= inverse;
    v.z *= inverse;
}

inline void AddTo(cVector3& v, float x, float y, float z) {
    v.x += x;
    v.y += y;
    v.z += z;
}

// Four floats that GCC and Clang keep in one vector register where the
// target has them (SSE, NEON, wasm SIMD) and split into floats where not.
// The deformed mesh's cross products and sums take a third of the
// instructions this way; the lanes compute exactly the scalar expressions.
typedef float cFloat4 __attribute__((vector_size(16)));

inline cFloat4 Load4(const void* from) {
    cFloat4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void Store4(void* to, cFloat4 v) {
    std::memcpy(to, &v, sizeof v);
}

// A vector and its first three components rotated: (y, z, x) and (z, x, y).
inline cFloat4 YZX(cFloat4 v) {
    return __builtin_shufflevector(v, v, 1, 2, 0, 3);
}

inline cFloat4 ZXY(cFloat4 v) {
    return __builtin_shufflevector(v, v, 2, 0, 1, 3);
}

// A vertex's position or normal and the float after it, which stays inside
// the record and is ignored.
static_assert(offsetof(c3DObject::cVertex, mPosition) + sizeof(cFloat4) <=
                      sizeof(c3DObject::cVertex) &&
                  offsetof(c3DObject::cVertex, mNormal) + sizeof(cFloat4) <=
                      sizeof(c3DObject::cVertex),
              "A 4-float load from a vertex's position or normal leaves the vertex.");

} // namespace

// --- reading ---

std::unique_ptr<c3DObject> c3DObject::CreateFromLWO2(const std::string& path) {
    return CreateFromLWO2(path, LoadWithTextureManager);
}

std::unique_ptr<c3DObject> c3DObject::CreateFromLWO2(const std::string& path,
                                                     const cImageLoader& loadImage,
                                                     std::string* error) {
    std::string bytes;
    if (!platform::ReadDataFile(path, kMaxMeshFileBytes, &bytes, error)) {
        return nullptr;
    }
    return lwo2::ReadObject(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                            loadImage);
}

bool c3DObject::HandleTag(const std::string& id, FILE* file, c3DObject* object) {
    assert(object && "c3DObject::HandleTag(): No mesh to fill.");
    return lwo2::ReadChunk(id, file, *object, LoadWithTextureManager);
}

int32_t c3DObject::ReadString(std::string& out, FILE* file) {
    return lwo2::ReadString(out, file);
}

// --- normals and snapshot ---

void c3DObject::CalculateNormals() {
    // The vector arithmetic is written out here rather than through cVector3's
    // out-of-line operators: the deformed mesh runs this over every polygon
    // and vertex each frame, and the calls cost more than the arithmetic.
    // The cross product is Cross's, bit for bit; the normalisation is the
    // single-precision one above.
    const size_t vertexCount = mVertices.size();
    cVertex* vertices = mVertices.data();

    for (cPolygon& polygon : mPolygons) {
        const int32_t* indices = polygon.mIndices.data();
        const size_t indexCount = polygon.mIndices.size();
        if (indexCount < 3) {
            continue;
        }
        for (size_t i = 0; i < indexCount; ++i) {
            // One unsigned compare also catches a negative index.
            assert(size_t(uint32_t(indices[i])) < vertexCount &&
                   "c3DObject::CalculateNormals(): Polygon index past the vertices.");
        }
        // Copies, and the results kept in locals until stored: through
        // references the compiler must assume each store may move a point.
        const cVector3 p0 = vertices[indices[0]].mPosition;
        const cVector3 p1 = vertices[indices[1]].mPosition;
        const cVector3 p2 = vertices[indices[2]].mPosition;
        const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
        const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
        // Its length is twice the triangle's area: larger faces weigh more.
        const float wx = ay * bz - az * by;
        const float wy = az * bx - ax * bz;
        const float wz = ax * by - ay * bx;
        cVector3 unit(wx, wy, wz);
        NormaliseInPlace(unit);
        polygon.mNormal = unit;
        // Triangles, nearly every polygon of a real mesh, without the loop.
        if (indexCount == 3) {
            AddTo(vertices[indices[0]].mNormal, wx, wy, wz);
            AddTo(vertices[indices[1]].mNormal, wx, wy, wz);
            AddTo(vertices[indices[2]].mNormal, wx, wy, wz);
            continue;
        }
        for (size_t i = 0; i < indexCount; ++i) {
            AddTo(vertices[indices[i]].mNormal, wx, wy, wz);
        }
    }
    for (cVertex& vertex : mVertices) {
        NormaliseInPlace(vertex.mNormal);
    }
}

void c3DObject::BackupVertices() {
    mBackupVertices = mVertices;

    mNormalPlan = cNormalPlan();
    const size_t vertexCount = mVertices.size();
    std::vector<int32_t> corners;
    for (const cPolygon& polygon : mPolygons) {
        const std::vector<int32_t>& indices = polygon.mIndices;
        if (indices.size() < 3) {
            continue;
        }
        // A polygon of more corners adds each of them to its vertices in its
        // place in polygon order; CalculateNormals does that.
        if (indices.size() > 3) {
            return;
        }
        for (const int32_t index : indices) {
            assert(size_t(uint32_t(index)) < vertexCount &&
                   "c3DObject::BackupVertices(): Polygon index past the vertices.");
            corners.push_back(index);
        }
    }
    assert(corners.size() <= size_t(INT32_MAX) &&
           "c3DObject::BackupVertices(): Too many triangles.");
    const size_t faceCount = corners.size() / 3;
    cNormalPlan& plan = mNormalPlan;
    plan.mFirstFace.assign(vertexCount + 1, 0);
    for (const int32_t index : corners) {
        ++plan.mFirstFace[size_t(index) + 1];
    }
    for (size_t i = 0; i < vertexCount; ++i) {
        plan.mFirstFace[i + 1] += plan.mFirstFace[i];
    }
    // Filled in triangle order, so each vertex's list ascends.
    std::vector<int32_t> next(plan.mFirstFace.begin(), plan.mFirstFace.end() - 1);
    plan.mFacesOfVertex.resize(corners.size());
    for (size_t f = 0; f < faceCount; ++f) {
        for (size_t k = 0; k < 3; ++k) {
            plan.mFacesOfVertex[size_t(next[size_t(corners[f * 3 + k])]++)] = int32_t(f);
        }
    }
    plan.mVertexCount = vertexCount;
    plan.mPolygonCount = mPolygons.size();
    plan.mCorners = std::move(corners);
    plan.mFaceNormals.resize(faceCount * 4);
}

void c3DObject::UpdateRenderObject(cRenderObject& render) {
    assert(size_t(render.mNumVertices) == mVertices.size() &&
           "c3DObject::UpdateRenderObject(): Not a render object of this mesh.");
    cNormalPlan& plan = mNormalPlan;
    if (plan.mCorners.empty() || plan.mVertexCount != mVertices.size() ||
        plan.mPolygonCount != mPolygons.size()) {
        CalculateNormals();
        render.UpdateVertices(mVertices);
        return;
    }

    // CalculateNormals' sums in the same order with the same arithmetic, so
    // the arrays come out as it and UpdateVertices would write them, bit for
    // bit; only the memory walked differs: flat corner and face lists in
    // place of each polygon's own index vector, and no face normals kept.
    const size_t vertexCount = mVertices.size();
    const char* const records = reinterpret_cast<const char*>(mVertices.data());
    const size_t positionAt = offsetof(cVertex, mPosition);
    const size_t normalAt = offsetof(cVertex, mNormal);

    float* face = plan.mFaceNormals.data();
    const int32_t* corner = plan.mCorners.data();
    const int32_t* const end = corner + plan.mCorners.size();
    for (; corner != end; corner += 3, face += 4) {
        const cFloat4 p0 = Load4(records + size_t(corner[0]) * sizeof(cVertex) + positionAt);
        const cFloat4 p1 = Load4(records + size_t(corner[1]) * sizeof(cVertex) + positionAt);
        const cFloat4 p2 = Load4(records + size_t(corner[2]) * sizeof(cVertex) + positionAt);
        const cFloat4 a = p1 - p0;
        const cFloat4 b = p2 - p0;
        // (ay bz - az by, az bx - ax bz, ax by - ay bx): Cross's terms.
        Store4(face, YZX(a) * ZXY(b) - ZXY(a) * YZX(b));
    }

    const float* const faces = plan.mFaceNormals.data();
    const int32_t* const facesOfVertex = plan.mFacesOfVertex.data();
    const int32_t* const firstFace = plan.mFirstFace.data();
    const cVertex* vertex = mVertices.data();
    float* position = render.mPositions;
    float* normal = render.mNormals;
    for (size_t i = 0; i < vertexCount; ++i, ++vertex, position += 3, normal += 3) {
        cFloat4 sum = Load4(records + i * sizeof(cVertex) + normalAt);
        for (int32_t j = firstFace[i]; j < firstFace[i + 1]; ++j) {
            sum += Load4(&faces[size_t(facesOfVertex[j]) * 4]);
        }
        Put3(position, vertex->mPosition);
        cVector3 unit(sum[0], sum[1], sum[2]);
        NormaliseInPlace(unit);
        Put3(normal, unit);
    }
}

// --- render objects ---

std::unique_ptr<c3DObject::cRenderObject> c3DObject::CreateRenderObject() const {
    return std::make_unique<cRenderObject>(mVertices, mPolygons, mSurfaces);
}

c3DObject::cRenderObject::cRenderObject(const std::vector<cVertex>& vertices,
                                        const std::vector<cPolygon>& polygons,
                                        const std::vector<cSurface>& surfaces) {
    assert(vertices.size() <= size_t(INT32_MAX) && polygons.size() <= size_t(INT32_MAX) &&
           "cRenderObject: More vertices or polygons than a 32-bit count holds.");
    mNumVertices = int32_t(vertices.size());
    mNumPolygons = int32_t(polygons.size());

    mTextureId = -1;
    if (!polygons.empty() && polygons[0].mSurface >= 0) {
        assert(size_t(polygons[0].mSurface) < surfaces.size() &&
               "cRenderObject: Polygon surface past the surfaces.");
        mTextureId = surfaces[polygons[0].mSurface].mTextureId;
    }

    // Uninitialised on purpose: every entry but the colours is written below,
    // and the deformed mesh rebuilds these arrays every frame.
    const size_t vertexCount = vertices.size();
    mPositionStore = Uninitialised<float>(vertexCount * 3);
    mColorStore = Uninitialised<float>(vertexCount * 4);
    mNormalStore = Uninitialised<float>(vertexCount * 3);
    mTexCoordStore = Uninitialised<float>(vertexCount * 2);
    mPositions = mPositionStore.get();
    mColors = mColorStore.get();
    mNormals = mNormalStore.get();
    mTexCoords = mTexCoordStore.get();
    for (size_t i = 0; i < vertexCount; ++i) {
        const cVertex& vertex = vertices[i];
        Put3(&mPositions[i * 3], vertex.mPosition);
        Put3(&mNormals[i * 3], vertex.mNormal);
        mTexCoords[i * 2] = vertex.mU;
        // Files store v upwards; the texture manager puts the image's top row at t = 0.
        mTexCoords[i * 2 + 1] = 1.0f - vertex.mV;
        // Vertices that no polygon uses are never drawn; white is a fixed value.
        float* colour = &mColors[i * 4];
        colour[0] = colour[1] = colour[2] = colour[3] = 1.0f;
    }

    size_t indexCount = 0;
    for (const cPolygon& polygon : polygons) {
        indexCount += polygon.mIndices.size();
    }
    assert(indexCount <= size_t(INT32_MAX / 2) && "cRenderObject: Too many polygon indices.");
    mNumIndices = int32_t(indexCount);
    mTriangleIndexStore = Uninitialised<int32_t>(indexCount);
    mLineIndexStore = Uninitialised<int32_t>(indexCount * 2);
    mTriangleIndices = mTriangleIndexStore.get();
    mLineIndices = mLineIndexStore.get();

    int32_t* triangle = mTriangleIndices;
    int32_t* line = mLineIndices;
    for (const cPolygon& polygon : polygons) {
        const std::vector<int32_t>& indices = polygon.mIndices;
        const size_t count = indices.size();
        cColor colour(1.0f, 0.0f, 0.0f, 1.0f);
        if (polygon.mSurface >= 0) {
            assert(size_t(polygon.mSurface) < surfaces.size() &&
                   "cRenderObject: Polygon surface past the surfaces.");
            colour = surfaces[polygon.mSurface].mColor;
        }
        for (size_t j = 0; j < count; ++j) {
            const int32_t index = indices[j];
            assert(index >= 0 && index < mNumVertices &&
                   "cRenderObject: Polygon index past the vertices.");
            *triangle++ = index;
            // The outline closes: the last index pairs with the first.
            *line++ = index;
            *line++ = indices[j + 1 < count ? j + 1 : 0];
            float* out = &mColors[size_t(index) * 4];
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
            out[3] = colour.a;
        }
    }
}

void c3DObject::cRenderObject::UpdateVertices(const std::vector<cVertex>& vertices) {
    assert(vertices.size() == size_t(mNumVertices) &&
           "cRenderObject::UpdateVertices(): Not the vertex count the object was built with.");
    const cVertex* vertex = vertices.data();
    float* position = mPositions;
    float* normal = mNormals;
    for (int32_t i = 0; i < mNumVertices; ++i, ++vertex, position += 3, normal += 3) {
        Put3(position, vertex->mPosition);
        Put3(normal, vertex->mNormal);
    }
}

} // namespace tzm
