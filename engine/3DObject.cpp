#include "3DObject.h"

#include "Lwo2Reader.h"
#include "Singleton.h"
#include "TextureManager.h"

#include "ResourceFolder.h"

#include <cassert>
#include <cmath>

namespace tzm {

namespace {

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

} // namespace

// --- reading ---

c3DObject* c3DObject::CreateFromLWO2(const std::string& path) {
    return CreateFromLWO2(path, LoadWithTextureManager);
}

c3DObject* c3DObject::CreateFromLWO2(const std::string& path, const cImageLoader& loadImage) {
    std::string resolved;
    if (platform::ResolveDataPath(path, &resolved) != platform::DATAPATH_OK) {
        return nullptr;
    }
    FILE* file = std::fopen(resolved.c_str(), "rb");
    if (!file) {
        return nullptr;
    }
    c3DObject* object = lwo2::ReadObject(file, loadImage);
    std::fclose(file);
    return object;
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
}

// --- render objects ---

c3DObject::cRenderObject* c3DObject::CreateRenderObject() const {
    return new cRenderObject(mVertices, mPolygons, mSurfaces);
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
    mPositions = new float[vertexCount * 3];
    mColors = new float[vertexCount * 4];
    mNormals = new float[vertexCount * 3];
    mTexCoords = new float[vertexCount * 2];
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
    mTriangleIndices = new int32_t[indexCount];
    mLineIndices = new int32_t[indexCount * 2];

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

c3DObject::cRenderObject::~cRenderObject() {
    delete[] mPositions;
    delete[] mTriangleIndices;
    delete[] mLineIndices;
    delete[] mColors;
    delete[] mNormals;
    delete[] mTexCoords;
    mPositions = nullptr;
    mTriangleIndices = nullptr;
    mLineIndices = nullptr;
    mColors = nullptr;
    mNormals = nullptr;
    mTexCoords = nullptr;
}

} // namespace tzm
