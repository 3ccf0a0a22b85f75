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

// cVector3::Normalise, inlined: single-precision length, double-precision
// reciprocal; a zero vector stays zero.
// Branch-free, so that loops over it can vectorise: scaling by exactly 1.0
// leaves a zero vector as it is.
inline void NormaliseInPlace(cVector3& v) {
    const float length = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    const double inverse = 1.0 / (length > 0.0f ? static_cast<double>(length) : 1.0);
    v.x = static_cast<float>(static_cast<double>(v.x) * inverse);
    v.y = static_cast<float>(static_cast<double>(v.y) * inverse);
    v.z = static_cast<float>(static_cast<double>(v.z) * inverse);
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
    // The results are those of Cross and Normalise, bit for bit.
    const size_t vertexCount = mVertices.size();
    cVertex* vertices = mVertices.data();
    for (cPolygon& polygon : mPolygons) {
        const int32_t* indices = polygon.mIndices.data();
        const size_t count = polygon.mIndices.size();
        if (count < 3) {
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            assert(indices[i] >= 0 && size_t(indices[i]) < vertexCount &&
                   "c3DObject::CalculateNormals(): Polygon index past the vertices.");
        }
        const cVector3& p0 = vertices[indices[0]].mPosition;
        const cVector3& p1 = vertices[indices[1]].mPosition;
        const cVector3& p2 = vertices[indices[2]].mPosition;
        const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
        const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
        // Its length is twice the triangle's area: larger faces weigh more.
        const cVector3 weighted(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
        polygon.mNormal = weighted;
        NormaliseInPlace(polygon.mNormal);
        for (size_t i = 0; i < count; ++i) {
            cVector3& normal = vertices[indices[i]].mNormal;
            normal.x += weighted.x;
            normal.y += weighted.y;
            normal.z += weighted.z;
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
