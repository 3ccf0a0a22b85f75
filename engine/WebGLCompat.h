#pragma once
// OpenGL for the browser build only (included by GL.h under Emscripten). The
// engine's fixed-function calls run on WebGL through Emscripten's legacy GL
// emulation; this header bridges the few places where the engine speaks
// desktop GL that WebGL refuses, so that the engine's sources stay one:
//   - EXT_framebuffer_object names map to the core calls WebGL has;
//   - sized internal formats (GL_RGBA8, GL_RGB8, GL_DEPTH_COMPONENT24) become
//     the unsized ones WebGL 1 demands, and BGRA pixels are swizzled to RGBA;
//   - texture-coordinate generation (sphere mapping), which the emulation
//     lacks, is skipped, and desktop-only hints are dropped;
//   - the calls of multisampled capture targets, which the page never makes,
//     are empty;
//   - a shader's "#version 110" line is dropped: WebGL's GLSL ES wants its own
//     version or none, and the emulation rewrites the fixed-function names.
// Main thread, context current, like every GL call.
#ifndef __EMSCRIPTEN__
#error "WebGLCompat.h is for the Emscripten build only"
#endif

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#define glGenFramebuffersEXT glGenFramebuffers
#define glDeleteFramebuffersEXT glDeleteFramebuffers
#define glBindFramebufferEXT glBindFramebuffer
#define glFramebufferTexture2DEXT glFramebufferTexture2D
#define glCheckFramebufferStatusEXT glCheckFramebufferStatus
#define glGenRenderbuffersEXT glGenRenderbuffers
#define glBindRenderbufferEXT glBindRenderbuffer
#define glRenderbufferStorageEXT glRenderbufferStorage
#define glFramebufferRenderbufferEXT glFramebufferRenderbuffer

// Multisampled capture targets (a hidden session's mesh pass) are a tool's
// affair; the page never opens a hidden session, so these only have to link.
inline void glRenderbufferStorageMultisampleEXT(GLenum, GLsizei, GLenum, GLsizei, GLsizei) {}
inline void glBlitFramebufferEXT(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield,
                                 GLenum) {}
inline void glPushAttrib(GLbitfield) {}
inline void glPopAttrib() {}

namespace tzm_webgl {

inline void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                       GLsizei height, GLint border, GLenum format, GLenum type,
                       const void* pixels) {
    switch (internalFormat) {
    case GL_RGBA8:
        internalFormat = GL_RGBA;
        break;
    case GL_RGB8:
        internalFormat = GL_RGB;
        break;
    case GL_DEPTH_COMPONENT24:
        // WEBGL_depth_texture takes only these pairs.
        internalFormat = GL_DEPTH_COMPONENT;
        type = GL_UNSIGNED_INT;
        break;
    default:
        break;
    }
    if (format == GL_BGRA && type == GL_UNSIGNED_BYTE && pixels) {
        const size_t count = static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0);
        std::vector<uint8_t> rgba(count * 4);
        const uint8_t* bgra = static_cast<const uint8_t*>(pixels);
        for (size_t i = 0; i < count; ++i) {
            rgba[i * 4 + 0] = bgra[i * 4 + 2];
            rgba[i * 4 + 1] = bgra[i * 4 + 1];
            rgba[i * 4 + 2] = bgra[i * 4 + 0];
            rgba[i * 4 + 3] = bgra[i * 4 + 3];
        }
        glTexImage2D(target, level, GL_RGBA, width, height, border, GL_RGBA, type, rgba.data());
        return;
    }
    if (format == GL_BGRA) {
        format = GL_RGBA;
    }
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

inline void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings,
                         const GLint* lengths) {
    std::string source;
    for (GLsizei i = 0; i < count; ++i) {
        if (lengths && lengths[i] >= 0) {
            source.append(strings[i], static_cast<size_t>(lengths[i]));
        } else {
            source.append(strings[i]);
        }
    }
    const size_t start = source.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && source.compare(start, 8, "#version") == 0) {
        const size_t end = source.find('\n', start);
        // Blank, not removed, so that compile errors keep their line numbers.
        source.replace(start, (end == std::string::npos ? source.size() : end) - start, "");
    }
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
}

// The emulation has no texture-coordinate generation and throws on it; sphere
// mapping is left out in the browser (the meshes show their plain texture).
inline void TexGeni(GLenum, GLenum, GLint) {}

// WebGL knows only GL_GENERATE_MIPMAP_HINT; the desktop hints are advice anyway.
inline void Hint(GLenum target, GLenum mode) {
    if (target == GL_GENERATE_MIPMAP_HINT) {
        glHint(target, mode);
    }
}

// The emulation reads texture-environment modes only through the integer call.
inline void TexEnvf(GLenum target, GLenum name, GLfloat value) {
    glTexEnvi(target, name, static_cast<GLint>(value));
}

// The emulation draws client-memory indices only as unsigned shorts; the
// meshes' 32-bit indices are narrowed (every mesh has fewer than 65,536
// vertices; a larger index would be a mesh the browser build cannot show).
inline void DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (type != GL_UNSIGNED_INT || !indices || count <= 0) {
        glDrawElements(mode, count, type, indices);
        return;
    }
    static std::vector<GLushort> narrow;
    narrow.resize(static_cast<size_t>(count));
    const GLuint* wide = static_cast<const GLuint*>(indices);
    for (GLsizei i = 0; i < count; ++i) {
        if (wide[i] > 0xFFFFu) {
            return;
        }
        narrow[static_cast<size_t>(i)] = static_cast<GLushort>(wide[i]);
    }
    glDrawElements(mode, count, GL_UNSIGNED_SHORT, narrow.data());
}

// The emulation appends a normal to the vertex stream on every call, as if
// each vertex brought one; a normal given once before a primitive's vertices
// (as the engine's quads give it) shifts every vertex after it. Lighting is
// off throughout and immediate mode never uses generated coordinates, so an
// immediate-mode normal has no effect and is left out.
inline void Normal3f(GLfloat, GLfloat, GLfloat) {}

} // namespace tzm_webgl

#define glTexImage2D tzm_webgl::TexImage2D
#define glShaderSource tzm_webgl::ShaderSource
#define glTexGeni tzm_webgl::TexGeni
#define glHint tzm_webgl::Hint
#define glTexEnvf tzm_webgl::TexEnvf
#define glDrawElements tzm_webgl::DrawElements
#define glNormal3f tzm_webgl::Normal3f
