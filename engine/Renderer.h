#pragma once
// The renderer owns the window and its OpenGL context, the demo's fixed GL
// state, the projections, frame bracketing and the per-frame quit poll; it also
// carries the off-screen targets, full-screen passes, shader loader, post
// effects and mesh drawing. Exactly one exists, reached through
// tSingleton<cRenderer>. Main thread only; every member but the constructor,
// Init and the static helpers needs the context that Init made current.
//
// The window library is GLFW 3; its differences from the older interface the
// demo was designed against (event polling, the window handle, the close
// callback's form) stay inside this unit.
//
// The renderer never deletes OpenGL objects: textures belong to the texture
// manager, framebuffers and programs live for the whole run.
#include "Color.h"
#include "Vector2.h"
#include "Vector3.h"

#include <list>
#include <string>

struct GLFWwindow;

namespace tzm {

class cRenderer {
public:
    // A framebuffer that owns a separate depth buffer. Nothing creates one
    // today, so mFBOs stays empty.
    struct cFBO {
        unsigned int mFBO;
        unsigned int mDepthBuffer;
    };

    struct cViewport {
        int x, y, width, height;
    };

    static const unsigned int kNoFramebuffer = 0xFFFFFFFFu;

    cRenderer();
    ~cRenderer();

    // --- core ---

    // Opens a full-screen window on the primary monitor at its current video
    // mode (no mode switch) or, when fullscreen is false, a normal window of
    // width x height; then sets up GL. False on failure, with GLFW terminated
    // and the reason kept for GetInitError.
    bool Init(int width, int height, bool fullscreen);
    // Why the last Init failed, one line; empty after a successful Init.
    const std::string& GetInitError() const { return mInitError; }
    void InitGL();
    void SetCaption(const std::string& caption);
    void SetScaleFactor(const cVector2& scale) { mScaleFactor = scale; }
    const cVector2& GetScaleFactor() const { return mScaleFactor; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    void SetOrtho(bool ortho);
    void SetFOV(float fov);
    float GetFOV() const { return mFOV; }
    void Clear(cColor& colour) const;
    bool BeginScene();
    void EndScene();
    void Present() const;
    // Processes window events, then: false while Escape is down (or was
    // pressed since the last call) or once the window system asked to close.
    bool Update();
    void Reset();
    bool Shutdown();
    static int WindowCloseCallback();

    // Hidden windows serve tools that draw off screen; set before Init.
    void SetWindowVisible(bool visible) { mWindowVisible = visible; }

    // The letterbox viewport for a framebuffer of width x height: full width
    // at the virtual resolution's aspect, centred vertically, computed in
    // single precision and truncated toward zero.
    static cViewport LetterboxViewport(int width, int height, const cVector2& virtualResolution);

    // --- off-screen targets and full-screen passes ---

    unsigned int CreateFBO(unsigned int colourTexture, unsigned int depthTexture);
    void DestroyFBO(unsigned int fbo);
    unsigned int GetFBODepthBuffer(unsigned int fbo);
    void BeginUpdateFBO(unsigned int fbo);
    void EndUpdateFBO();
    bool InitPostProcessing();
    void DrawFullscreenQuad(const cVector3& position, const cVector2& uv0, const cVector2& uv1);
    void Post_DrawSprite(int texture, cVector2 position, const cVector2& size, float angle);
    void Post_Draw(int texture);
    void Post_Draw();

    // --- shader programs ---

    unsigned int CreateShader(const std::string& vertexFile, const std::string& fragmentFile,
                              bool flag);

    // --- post-processing effects ---

    void Post_RGBSplit(int texture, cVector2 offset);
    void Post_FeedbackBlur(int texture, float zoom, float feedback);
    void Post_SignalDistort(int texture, cVector2 amount, float time);

    // --- mesh drawing ---

private:
    int mWidth;
    int mHeight;
    bool mFullscreen;
    bool mOrtho;
    float mFOV;
    bool mSceneBegun;
    [[maybe_unused]] int mZoomBlurTexture1;
    [[maybe_unused]] unsigned int mZoomBlurFBO1;
    [[maybe_unused]] int mZoomBlurTexture2;
    [[maybe_unused]] unsigned int mZoomBlurFBO2;
    cVector2 mScaleFactor;
    cVector2 mVirtualResolution;
    std::list<cFBO*> mFBOs;

    GLFWwindow* mWindow;
    bool mWindowVisible;
    std::string mInitError;

    static bool mQuitFromWindowManager;
};

} // namespace tzm
