#pragma once
// A mesh in memory: the points, polygons, surfaces and image clips read from an
// LWO2 file, plus an optional snapshot of the points that lets a caller deform
// the mesh every frame and start again from its rest shape. A render object is
// a packed copy of a mesh for OpenGL client-side arrays; once built it no
// longer depends on the mesh.
//
// Ownership: CreateFromLWO2 and CreateRenderObject hand the caller a
// unique_ptr; a render object owns its arrays. Main thread only. Nothing here needs a GL context
// except the one-argument CreateFromLWO2 and HandleTag, which load clip
// images through the texture manager singleton.
//
// It does NOT triangulate: the filled draw modes treat the index list as
// triangles, so only all-triangle meshes draw correctly filled.
#include "Color.h"
#include "Vector3.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tzm {

// The most bytes a mesh file may have, read whole before it is parsed: the
// demo's largest is some kilobytes.
const size_t kMaxMeshFileBytes = 64u << 20;

class c3DObject {
  public:
    class cVertex {
      public:
        cVector3 mPosition;
        // Zero when read; set by CalculateNormals.
        cVector3 mNormal;
        // Texture coordinates as stored in the file (v not flipped).
        float mU = 0.0f;
        float mV = 0.0f;
    };

    class cSurface {
      public:
        std::string mName;
        // Opaque white until the file sets a colour, so that an uncoloured
        // textured surface shows its image unchanged.
        cColor mColor = cColor(1.0f, 1.0f, 1.0f, 1.0f);
        int32_t mTextureId = -1;
    };

    class cPolygon {
      public:
        // Indices into mVertices, in the file's winding.
        std::vector<int32_t> mIndices;
        // Index into mSurfaces, or -1 for none. An index rather than a
        // pointer, so it cannot dangle when mSurfaces grows.
        int32_t mSurface = -1;
        // Unit face normal; zero when read, set by CalculateNormals.
        cVector3 mNormal;
    };

    // One still image of an image clip.
    class cTexture {
      public:
        int32_t mClipIndex = 0;
        // Texture manager id, or -1 when no image could be loaded.
        int32_t mTextureId = -1;
    };

    // A directional light computed per vertex on the CPU, so that every GL
    // shades alike: each vertex's colour becomes its base colour's red,
    // green and blue times mAmbient + mDiffuse * max(0, normal . mDirection),
    // and the base colour's alpha. mDirection points toward the light in the
    // mesh's own frame; mBaseColours holds 4 floats per vertex of the render
    // object lit, and must not be that object's own mColors.
    class cVertexLight {
      public:
        float mDirection[3];
        float mAmbient;
        float mDiffuse;
        const float* mBaseColours;
    };

    // Separate, tightly packed arrays for stride-0 client-side arrays. Built
    // in one pass over the vertices and one over the polygons; afterwards only
    // UpdateVertices changes it.
    class cRenderObject {
      public:
        // The surfaces named by the polygons are read during construction
        // only; nothing is kept from any of the three lists.
        cRenderObject(const std::vector<cVertex>& vertices, const std::vector<cPolygon>& polygons,
                      const std::vector<cSurface>& surfaces);
        cRenderObject(const cRenderObject&) = delete;
        cRenderObject& operator=(const cRenderObject&) = delete;

        // Rewrites the positions and normals from vertices, in place and
        // without allocating: the per-frame update of a deformed mesh. The
        // vertices must be as many as at construction; colours, texture
        // coordinates and indices stay, since a deformation moves points but
        // changes neither polygons, surfaces nor UVs.
        void UpdateVertices(const std::vector<cVertex>& vertices);
        // Lights the colours from the current normals (see cVertexLight), in
        // place; what UpdateRenderObject does with a light, apart.
        void LightVertices(const cVertexLight& light);

        float* mPositions;         // 3 per vertex
        int32_t* mTriangleIndices; // mNumIndices: every polygon's indices in order
        int32_t* mLineIndices;     // 2 x mNumIndices: each polygon's closed outline
        int32_t mNumIndices;
        float* mColors;    // 4 per vertex: the colour of the last polygon using it
        float* mNormals;   // 3 per vertex
        float* mTexCoords; // 2 per vertex: (u, 1 - v)
        int32_t mNumVertices;
        int32_t mNumPolygons;
        // The first polygon's surface texture, or -1.
        int32_t mTextureId;

      private:
        // What the arrays above point into; the object is neither copied nor
        // moved, so the pointers stay valid for its life.
        std::unique_ptr<float[]> mPositionStore;
        std::unique_ptr<int32_t[]> mTriangleIndexStore;
        std::unique_ptr<int32_t[]> mLineIndexStore;
        std::unique_ptr<float[]> mColorStore;
        std::unique_ptr<float[]> mNormalStore;
        std::unique_ptr<float[]> mTexCoordStore;
    };

    // Resolves a clip image path (such as "data/tex/wood.png") to a texture
    // id, or -1 when no image is wanted or it cannot be loaded.
    using cImageLoader = std::function<int32_t(const std::string& path)>;

    c3DObject() = default;

    // Reads an LWO2 file named relative to the resource folder (an absolute
    // path is taken as it is) whole, through the data path rule, then parses
    // the bytes. Clip images load through the texture manager singleton,
    // which must exist. Normals are computed. Null when the file cannot be
    // read (its name does not resolve, it is not a regular file, it is over
    // kMaxMeshFileBytes) or is not an LWO2 form. A damaged file gives what
    // could be read, consistent.
    static std::unique_ptr<c3DObject> CreateFromLWO2(const std::string& path);
    // The same, with clip images handed to loadImage instead. When the file
    // cannot be read, *error (when not null) is the data path rule's line
    // ("PATH: no such file", ...); a file that is no LWO2 form leaves it as
    // it was.
    static std::unique_ptr<c3DObject> CreateFromLWO2(const std::string& path,
                                                     const cImageLoader& loadImage,
                                                     std::string* error = nullptr);
    // Reads one chunk, file positioned at its size field; clip images load
    // through the texture manager. True when the chunk (pad byte included)
    // has been consumed, or as much of it as the file holds; false, having
    // read nothing, for a chunk it does not handle.
    static bool HandleTag(const std::string& id, FILE* file, c3DObject* object);
    // Reads one zero-terminated, even-padded string into out and returns the
    // bytes consumed; stops at the end of the file.
    static int32_t ReadString(std::string& out, FILE* file);

    // Face normals, and vertex normals as the normalised area-weighted sum
    // of the face normals of their polygons added to what the vertices
    // already hold. Polygons of fewer than 3 indices are left out.
    void CalculateNormals();
    // Replaces mBackupVertices with a full copy of mVertices, and readies the
    // mesh for UpdateRenderObject: when every polygon of 3 or more indices is
    // a triangle, their corners are taken once into a flat list. The
    // polygons' indices must not change afterwards (a deformation keeps the
    // topology); a change in the number of vertices or polygons drops the
    // list.
    void BackupVertices();
    // The per-frame step of a deformed mesh: writes the current positions,
    // and the vertex normals that CalculateNormals would compute from them,
    // into render (built from this mesh), in place and without allocating.
    // Through the flat list of BackupVertices the mesh itself is left as it
    // is: the polygons' face normals are not wanted for drawing and the
    // vertices are restored from the rest shape before the next frame.
    // Without that list it is CalculateNormals then render.UpdateVertices.
    // Given a light, the colours are lit from the new normals as
    // render.LightVertices would light them, in the same pass.
    void UpdateRenderObject(cRenderObject& render, const cVertexLight* light = nullptr);
    // A new render object of the current vertices and polygons.
    std::unique_ptr<cRenderObject> CreateRenderObject() const;

    std::vector<cVertex> mVertices;
    std::vector<cVertex> mBackupVertices;
    std::vector<cPolygon> mPolygons;
    std::vector<cSurface> mSurfaces;
    std::vector<cTexture> mClipTextures;

  private:
    // Built by BackupVertices, used by UpdateRenderObject while the vertex
    // and polygon counts are those it was built for.
    struct cNormalPlan {
        size_t mVertexCount = 0;
        size_t mPolygonCount = 0;
        // Three vertices per triangle, in polygon order, each as the byte
        // offset of its record in mVertices; checked against the vertices
        // once, when built.
        std::vector<uint32_t> mCorners;
        // The triangles of each vertex, ascending, as byte offsets into
        // mFaceNormals, for blocks of four vertices gathered side by side:
        // block b's lists are mBlockFaces[mBlockStart[b]] up to
        // mBlockStart[b + 1], four offsets for each step, one per vertex,
        // every list padded to the block's longest with a face normal of
        // -0, which leaves any sum as it was. Each vertex gathers its sum from them,
        // in polygon order as CalculateNormals adds, rather than each
        // triangle adding into three running sums: neighbouring triangles
        // share vertices, and each such add had to wait for the previous
        // one's store. Four chains side by side, of one length, keep the
        // adds busy without a branch per vertex.
        std::vector<int32_t> mBlockStart;
        std::vector<uint32_t> mBlockFaces;
        // Scratch, rewritten on every call: each triangle's unnormalised
        // normal, 4 floats (the fourth unused) so that each is one vector
        // load and store, then the padding's -0 face, never rewritten.
        std::vector<float> mFaceNormals;
    };

    cNormalPlan mNormalPlan;
};

} // namespace tzm
