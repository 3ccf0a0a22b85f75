#include "EditLayout.h"

#include "GL.h"
#include "Renderer.h"

#include <algorithm>

namespace {

const float kAspect = 16.0f / 9.0f;

// The largest 16:9 rectangle centred in box.
EditorRect Fit(const EditorRect& box) {
    EditorRect r = box;
    if (box.width <= 0 || box.height <= 0) {
        return r;
    }
    if (static_cast<float>(box.width) / static_cast<float>(box.height) > kAspect) {
        r.width = static_cast<int>(static_cast<float>(box.height) * kAspect);
        r.x = box.x + (box.width - r.width) / 2;
    } else {
        r.height = static_cast<int>(static_cast<float>(box.width) / kAspect);
        r.y = box.y + (box.height - r.height) / 2;
    }
    return r;
}

} // namespace

EditLayout ComputeEditLayout(const EditorRect& area, bool editorOpen) {
    EditLayout layout;
    if (!editorOpen) {
        layout.picture = area;
        return layout;
    }
    // The picture above, the editor below: columns need the width more than
    // rows need the height.
    EditorRect upper = area;
    upper.height = area.height * 11 / 20;
    layout.picture = Fit(upper);
    layout.editor = area;
    layout.editor.y = upper.y + upper.height;
    layout.editor.height = area.height - upper.height;
    return layout;
}

PictureInset::~PictureInset() {
    if (mTexture != 0) {
        GLuint texture = mTexture;
        glDeleteTextures(1, &texture);
    }
}

void PictureInset::Draw(const EditorRect& picture, int windowWidth, int windowHeight) {
    if (windowWidth <= 0 || windowHeight <= 0) {
        return;
    }
    glUseProgram(0);
    if (mTexture == 0) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        mTexture = texture;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, mTexture);
    if (mWidth != windowWidth || mHeight != windowHeight) {
        mWidth = windowWidth;
        mHeight = windowHeight;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, mWidth, mHeight, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // From whatever framebuffer the frame went to: the window's back buffer,
    // or a hidden session's capture target.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, mWidth, mHeight);

    glViewport(0, 0, windowWidth, windowHeight);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, windowWidth, windowHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The frame's letterbox in the texture (GL rows count from the bottom).
    const tzm::cRenderer::cViewport frame = tzm::cRenderer::LetterboxViewport(
        windowWidth, windowHeight, tzm::cVector2(1280.0f, 720.0f));
    const float s0 = static_cast<float>(frame.x) / static_cast<float>(mWidth);
    const float s1 = static_cast<float>(frame.x + frame.width) / static_cast<float>(mWidth);
    const float t0 = std::max(0.0f, static_cast<float>(frame.y) / static_cast<float>(mHeight));
    const float t1 =
        std::min(1.0f, static_cast<float>(frame.y + frame.height) / static_cast<float>(mHeight));
    const float left = static_cast<float>(picture.x);
    const float top = static_cast<float>(picture.y);
    const float right = static_cast<float>(picture.x + picture.width);
    const float bottom = static_cast<float>(picture.y + picture.height);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t1);
    glVertex2f(left, top);
    glTexCoord2f(s1, t1);
    glVertex2f(right, top);
    glTexCoord2f(s1, t0);
    glVertex2f(right, bottom);
    glTexCoord2f(s0, t0);
    glVertex2f(left, bottom);
    glEnd();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}
