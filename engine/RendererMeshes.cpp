// The renderer's mesh drawing: a render object through client-side arrays in
// one of four modes. It reads none of the renderer's own state.
#include "Renderer.h"

#include "GL.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <cstdint>

namespace tzm {

namespace {

// The filled modes draw the index list as triangles: 3 per polygon, as an
// all-triangle mesh has. A mesh with points or lines among its polygons has
// fewer indices than that, so the count stops at the whole triangles present
// rather than reading past the array.
GLsizei FilledIndexCount(const c3DObject::cRenderObject& object) {
    const int64_t wanted = int64_t(object.mNumPolygons) * 3;
    const int64_t present = object.mNumIndices - object.mNumIndices % 3;
    return GLsizei(wanted < present ? wanted : present);
}

} // namespace

void cRenderer::RenderObject(const c3DObject::cRenderObject& object, RENDERMODE mode, int texture) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, object.mPositions);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, object.mColors);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, object.mNormals);

    // The override replaces a texture; it never adds one to an untextured object.
    const int chosenTexture = texture == -1 ? object.mTextureId : texture;

    switch (mode) {
    case RENDERMODE_SOLID:
        if (object.mTextureId == -1) {
            glDisable(GL_TEXTURE_2D);
        } else {
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glEnable(GL_TEXTURE_2D);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, 0, object.mTexCoords);
            tSingleton<cTextureManager>::GetSingleton()->BindTexture(chosenTexture);
        }
        glDrawElements(GL_TRIANGLES, FilledIndexCount(object), GL_UNSIGNED_INT,
                       object.mTriangleIndices);
        break;
    case RENDERMODE_ENVMAP:
        if (object.mTextureId == -1) {
            break;
        }
        glEnable(GL_TEXTURE_2D);
        tSingleton<cTextureManager>::GetSingleton()->BindTexture(chosenTexture);
        // Generated coordinates replace the texture-coordinate array.
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glDrawElements(GL_TRIANGLES, FilledIndexCount(object), GL_UNSIGNED_INT,
                       object.mTriangleIndices);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        break;
    case RENDERMODE_NORMALS:
        // A diagnostic drawing in immediate mode with the current colour.
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glLineWidth(1.0f);
        glEnable(GL_LINE_SMOOTH);
        glBegin(GL_LINES);
        for (int32_t i = 0; i < object.mNumVertices; ++i) {
            const float* p = &object.mPositions[i * 3];
            const float* n = &object.mNormals[i * 3];
            glVertex3f(p[0], p[1], p[2]);
            glVertex3f(float(p[0] + n[0] * 0.1), float(p[1] + n[1] * 0.1),
                       float(p[2] + n[2] * 0.1));
        }
        glEnd();
        break;
    case RENDERMODE_WIREFRAME:
        glDisable(GL_TEXTURE_2D);
        // The colour array stays on, so each line end takes its vertex colour.
        glColor3f(1.0f, 1.0f, 1.0f);
        glDrawElements(GL_LINES, object.mNumIndices * 2, GL_UNSIGNED_INT, object.mLineIndices);
        break;
    default:
        break;
    }

    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace tzm
