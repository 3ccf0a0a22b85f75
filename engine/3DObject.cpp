#include "3DObject.h"

#include "Lwo2Reader.h"
#include "Singleton.h"
#include "TextureManager.h"

#include "ResourceFolder.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

#if defined(__SSE__)
#include <xmmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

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
typedef int32_t cInt4 __attribute__((vector_size(16)));

inline cFloat4 Load4(const void* from) {
    cFloat4 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void Store4(void* to, cFloat4 v) {
    std::memcpy(to, &v, sizeof v);
}

// A vector and its first three components rotated: (y, z, x).
inline cFloat4 YZX(cFloat4 v) {
    return __builtin_shufflevector(v, v, 1, 2, 0, 3);
}

// A face normal's bytes in the scratch list: 4 floats.
const size_t kFaceBytes = 4 * sizeof(float);

inline cFloat4 Splat4(float v) {
    return cFloat4{v, v, v, v};
}

// Four square roots, each the correctly rounded one std::sqrt gives, in one
// instruction where the target has one. Not std::sqrt lane by lane: its
// errno path keeps the compiler from combining the four.
inline cFloat4 Sqrt4(cFloat4 v) {
#if defined(__SSE__)
    return _mm_sqrt_ps(v);
#elif defined(__wasm_simd128__)
    return cFloat4(wasm_f32x4_sqrt(v128_t(v)));
#elif defined(__aarch64__)
    return vsqrtq_f32(v);
#else
    return cFloat4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

// Lane by lane, then where when is set, otherwise where it is clear: the
// bits are picked, nothing is computed.
inline cFloat4 Select4(cInt4 when, cFloat4 then, cFloat4 otherwise) {
    return cFloat4((cInt4(then) & when) | (cInt4(otherwise) & ~when));
}

// The first three lanes of four vectors, turned: (x0 x1 x2 x3), (y0 ...),
// (z0 ...), lane k from v[k].
inline void Transpose3(const cFloat4 v[4], cFloat4& x, cFloat4& y, cFloat4& z) {
    const cFloat4 xy01 = __builtin_shufflevector(v[0], v[1], 0, 4, 1, 5);
    const cFloat4 xy23 = __builtin_shufflevector(v[2], v[3], 0, 4, 1, 5);
    const cFloat4 z01 = __builtin_shufflevector(v[0], v[1], 2, 6, 3, 7);
    const cFloat4 z23 = __builtin_shufflevector(v[2], v[3], 2, 6, 3, 7);
    x = __builtin_shufflevector(xy01, xy23, 0, 1, 4, 5);
    y = __builtin_shufflevector(xy01, xy23, 2, 3, 6, 7);
    z = __builtin_shufflevector(z01, z23, 0, 1, 4, 5);
}

// Four x, y and z lanes interleaved: 12 floats in three stores.
inline void PutXYZ4(float* out, cFloat4 x, cFloat4 y, cFloat4 z) {
    const cFloat4 xy01 = __builtin_shufflevector(x, y, 0, 4, 1, 5);  // x0 y0 x1 y1
    const cFloat4 xy23 = __builtin_shufflevector(x, y, 2, 6, 3, 7);  // x2 y2 x3 y3
    const cFloat4 yz = __builtin_shufflevector(xy01, z, 3, 5, 6, 6); // y1 z1 z2 z2
    Store4(out, __builtin_shufflevector(xy01, z, 0, 1, 4, 2));       // x0 y0 z0 x1
    Store4(out + 4, __builtin_shufflevector(yz, xy23, 0, 1, 4, 5));  // y1 z1 x2 y2
    Store4(out + 8, __builtin_shufflevector(z, xy23, 2, 6, 7, 3));   // z2 x3 y3 z3
}

// The first three lanes of four vectors, packed: 12 floats in three stores.
inline void Put3x4(float* out, const cFloat4 v[4]) {
    Store4(out, __builtin_shufflevector(v[0], v[1], 0, 1, 2, 4));
    Store4(out + 4, __builtin_shufflevector(v[1], v[2], 1, 2, 4, 5));
    Store4(out + 8, __builtin_shufflevector(v[2], v[3], 2, 4, 5, 6));
}

// What NormaliseInPlace scales by, for four vectors, one in each lane.
inline cFloat4 InverseLength4(cFloat4 x, cFloat4 y, cFloat4 z) {
    const cFloat4 one = Splat4(1.0f);
    const cFloat4 length = Sqrt4((x * x + y * y) + z * z);
    return one / Select4(length > 0.0f, length, one);
}

// A cVertexLight's numbers, held in locals: read through the light, each
// would be read again after every colour stored, which might have changed it.
struct cLightTerms {
    float x, y, z, ambient, diffuse;
};

inline cLightTerms TermsOf(const c3DObject::cVertexLight& light) {
    return cLightTerms{light.mDirection[0], light.mDirection[1], light.mDirection[2],
                       light.mAmbient, light.mDiffuse};
}

// One vertex lit from its unit normal (cVertexLight).
inline void LightOne(const float* normal, const cLightTerms& light, const float* base,
                     float* colour) {
    const float facing = normal[0] * light.x + normal[1] * light.y + normal[2] * light.z;
    const float shade = light.ambient + light.diffuse * (facing > 0.0f ? facing : 0.0f);
    colour[0] = base[0] * shade;
    colour[1] = base[1] * shade;
    colour[2] = base[2] * shade;
    colour[3] = base[3];
}

// LightOne on four vertices, their normals' x, y and z one in each lane.
inline void Light4(cFloat4 x, cFloat4 y, cFloat4 z, const cLightTerms& light, const float* base,
                   float* colours) {
    const cFloat4 facing = (x * Splat4(light.x) + y * Splat4(light.y)) + z * Splat4(light.z);
    const cFloat4 lit = Select4(facing > 0.0f, facing, Splat4(0.0f));
    const cFloat4 shade = Splat4(light.ambient) + Splat4(light.diffuse) * lit;
    // Lane 3 of each vertex's factor is 1: its alpha stays the base's.
    const cFloat4 one = Splat4(1.0f);
    const cFloat4 factors[4] = {
        __builtin_shufflevector(shade, one, 0, 0, 0, 4),
        __builtin_shufflevector(shade, one, 1, 1, 1, 4),
        __builtin_shufflevector(shade, one, 2, 2, 2, 4),
        __builtin_shufflevector(shade, one, 3, 3, 3, 4),
    };
    for (size_t k = 0; k < 4; ++k) {
        Store4(colours + k * 4, Load4(base + k * 4) * factors[k]);
    }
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
    assert(corners.size() <= size_t(INT32_MAX / 4) &&
           "c3DObject::BackupVertices(): Too many triangles.");
    const size_t faceCount = corners.size() / 3;

    // Each vertex's triangles, ascending: those of vertex i are
    // facesOfVertex[firstFace[i]] up to firstFace[i + 1].
    std::vector<size_t> firstFace(vertexCount + 1, 0);
    for (const int32_t index : corners) {
        ++firstFace[size_t(index) + 1];
    }
    for (size_t i = 0; i < vertexCount; ++i) {
        firstFace[i + 1] += firstFace[i];
    }
    // Filled in triangle order, so each vertex's list ascends.
    std::vector<size_t> next(firstFace.begin(), firstFace.end() - 1);
    std::vector<int32_t> facesOfVertex(corners.size());
    for (size_t f = 0; f < faceCount; ++f) {
        for (size_t k = 0; k < 3; ++k) {
            facesOfVertex[next[size_t(corners[f * 3 + k])]++] = int32_t(f);
        }
    }

    // The same lists, four vertices side by side, the shorter ones padded.
    cNormalPlan& plan = mNormalPlan;
    const size_t blockCount = (vertexCount + 3) / 4;
    plan.mBlockStart.assign(blockCount + 1, 0);
    size_t total = 0;
    for (size_t b = 0; b < blockCount; ++b) {
        size_t longest = 0;
        for (size_t i = b * 4; i < b * 4 + 4 && i < vertexCount; ++i) {
            longest = std::max(longest, firstFace[i + 1] - firstFace[i]);
        }
        total += longest * 4;
        assert(total <= size_t(INT32_MAX) &&
               "c3DObject::BackupVertices(): Too many triangles at the vertices.");
        plan.mBlockStart[b + 1] = int32_t(total);
    }
    // Byte offsets rather than indices: the gathers then need no scaling.
    assert(vertexCount <= UINT32_MAX / sizeof(cVertex) && faceCount < UINT32_MAX / kFaceBytes &&
           "c3DObject::BackupVertices(): Too many vertices or triangles.");
    const uint32_t padding = uint32_t(faceCount * kFaceBytes);
    plan.mBlockFaces.assign(total, padding);
    for (size_t i = 0; i < vertexCount; ++i) {
        uint32_t* lane = &plan.mBlockFaces[size_t(plan.mBlockStart[i / 4]) + i % 4];
        for (size_t j = firstFace[i]; j < firstFace[i + 1]; ++j, lane += 4) {
            *lane = uint32_t(size_t(facesOfVertex[j]) * kFaceBytes);
        }
    }

    plan.mVertexCount = vertexCount;
    plan.mPolygonCount = mPolygons.size();
    plan.mCorners.resize(corners.size());
    for (size_t k = 0; k < corners.size(); ++k) {
        plan.mCorners[k] = uint32_t(size_t(corners[k]) * sizeof(cVertex));
    }
    plan.mFaceNormals.assign(faceCount * 4, 0.0f);
    plan.mFaceNormals.insert(plan.mFaceNormals.end(), 4, -0.0f);
}

void c3DObject::UpdateRenderObject(cRenderObject& render, const cVertexLight* light) {
    assert(size_t(render.mNumVertices) == mVertices.size() &&
           "c3DObject::UpdateRenderObject(): Not a render object of this mesh.");
    assert((!light || light->mBaseColours != render.mColors) &&
           "c3DObject::UpdateRenderObject(): The base colours are the ones being lit.");
    cNormalPlan& plan = mNormalPlan;
    if (plan.mCorners.empty() || plan.mVertexCount != mVertices.size() ||
        plan.mPolygonCount != mPolygons.size()) {
        CalculateNormals();
        render.UpdateVertices(mVertices);
        if (light) {
            render.LightVertices(*light);
        }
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
    const uint32_t* corner = plan.mCorners.data();
    const uint32_t* const end = corner + plan.mCorners.size();
    for (; corner != end; corner += 3, face += 4) {
        const cFloat4 p0 = Load4(records + corner[0] + positionAt);
        const cFloat4 p1 = Load4(records + corner[1] + positionAt);
        const cFloat4 p2 = Load4(records + corner[2] + positionAt);
        const cFloat4 a = p1 - p0;
        const cFloat4 b = p2 - p0;
        // (ax by - ay bx, ay bz - az by, az bx - ax bz) turned once:
        // (ay bz - az by, az bx - ax bz, ax by - ay bx), Cross's terms, with
        // three shuffles where turning both factors of both products took four.
        Store4(face, YZX(a * YZX(b) - YZX(a) * b));
    }

    // Four vertices at a time: their sums side by side, then normalised (and
    // lit) one in each lane, as NormaliseInPlace and LightOne do one.
    const char* const faceBytes = reinterpret_cast<const char*>(plan.mFaceNormals.data());
    const uint32_t* const blockFaces = plan.mBlockFaces.data();
    const int32_t* const blockStart = plan.mBlockStart.data();
    const size_t blockCount = plan.mBlockStart.size() - 1;
    float* const positions = render.mPositions;
    float* const normals = render.mNormals;
    float* const colours = render.mColors;
    const float* const bases = light ? light->mBaseColours : nullptr;
    const cLightTerms terms = light ? TermsOf(*light) : cLightTerms{};
    // Each block's normals are finished (scaled, stored, lit) only after the
    // next block's sums are gathered, so that the gathering overlaps the
    // square roots and divisions rather than waiting behind them.
    const auto finish = [&](size_t first, cFloat4 x, cFloat4 y, cFloat4 z, cFloat4 inverse) {
        x *= inverse;
        y *= inverse;
        z *= inverse;
        PutXYZ4(&normals[first * 3], x, y, z);
        if (bases) {
            Light4(x, y, z, terms, &bases[first * 4], &colours[first * 4]);
        }
    };
    const size_t fullBlocks = vertexCount / 4;
    cFloat4 pendingX = {}, pendingY = {}, pendingZ = {}, pendingInverse = {};
    for (size_t b = 0; b < fullBlocks; ++b) {
        const char* const record = records + b * 4 * sizeof(cVertex);
        cFloat4 sums[4];
        cFloat4 points[4];
        for (size_t k = 0; k < 4; ++k) {
            sums[k] = Load4(record + k * sizeof(cVertex) + normalAt);
            points[k] = Load4(record + k * sizeof(cVertex) + positionAt);
        }
        const uint32_t* const listEnd = blockFaces + blockStart[b + 1];
        for (const uint32_t* list = blockFaces + blockStart[b]; list != listEnd; list += 4) {
            sums[0] += Load4(faceBytes + list[0]);
            sums[1] += Load4(faceBytes + list[1]);
            sums[2] += Load4(faceBytes + list[2]);
            sums[3] += Load4(faceBytes + list[3]);
        }
        Put3x4(&positions[b * 12], points);
        cFloat4 x, y, z;
        Transpose3(sums, x, y, z);
        const cFloat4 inverse = InverseLength4(x, y, z);
        if (b > 0) {
            finish((b - 1) * 4, pendingX, pendingY, pendingZ, pendingInverse);
        }
        pendingX = x;
        pendingY = y;
        pendingZ = z;
        pendingInverse = inverse;
    }
    if (fullBlocks > 0) {
        finish((fullBlocks - 1) * 4, pendingX, pendingY, pendingZ, pendingInverse);
    }

    // The last few vertices, one by one.
    if (fullBlocks < blockCount) {
        const uint32_t* const list = blockFaces + blockStart[fullBlocks];
        const uint32_t* const listEnd = blockFaces + blockStart[fullBlocks + 1];
        for (size_t k = 0; fullBlocks * 4 + k < vertexCount; ++k) {
            const size_t i = fullBlocks * 4 + k;
            const char* const record = records + i * sizeof(cVertex);
            cFloat4 sum = Load4(record + normalAt);
            for (const uint32_t* lane = list + k; lane < listEnd; lane += 4) {
                sum += Load4(faceBytes + *lane);
            }
            std::memcpy(&positions[i * 3], record + positionAt, 3 * sizeof(float));
            cVector3 unit(sum[0], sum[1], sum[2]);
            NormaliseInPlace(unit);
            float* const normal = &normals[i * 3];
            Put3(normal, unit);
            if (bases) {
                LightOne(normal, terms, &bases[i * 4], &colours[i * 4]);
            }
        }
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

void c3DObject::cRenderObject::LightVertices(const cVertexLight& light) {
    assert(light.mBaseColours != mColors &&
           "cRenderObject::LightVertices(): The base colours are the ones being lit.");
    const cLightTerms terms = TermsOf(light);
    const float* normal = mNormals;
    const float* base = light.mBaseColours;
    float* colour = mColors;
    for (int32_t i = 0; i < mNumVertices; ++i, normal += 3, base += 4, colour += 4) {
        LightOne(normal, terms, base, colour);
    }
}

} // namespace tzm
