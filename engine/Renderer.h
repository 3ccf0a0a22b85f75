#pragma once
// The renderer owns the window and its OpenGL context, the demo's fixed GL
// state, the projections, frame bracketing and the per-frame quit poll; it also
// carries the off-screen targets, full-screen passes, shader loader, post
// effects and mesh drawing. Exactly one exists, reached through
// tSingleton<cRenderer>. Main thread only; every member but the constructor,
// Init and the static helpers needs the context that Init made current.
//
// This header is the one interface; its sections are defined each in their
// own source: Renderer.cpp (window, context, projections, frames),
// RendererTargets.cpp (off-screen targets and full-screen passes),
// RendererShaders.cpp (the shader loader), RendererPostEffects.cpp and
// RendererMeshes.cpp (mesh drawing).
//
// The window library is GLFW 3; its differences from the older interface the
// demo was designed against (event polling, the window handle, the close
// callback's form) stay inside Renderer.cpp.
//
// The renderer never deletes OpenGL objects: textures belong to the texture
// manager, framebuffers and programs live for the whole run.
#include "3DObject.h"
#include "Color.h"
#include "Vector2.h"
#include "Vector3.h"

#include <list>
#include <string>
#include <vector>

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

    static constexpr unsigned int kNoFramebuffer = 0xFFFFFFFFu;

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
    // pressed since the last call; not after SetEscapeQuits(false)) or once
    // the window system asked to close.
    bool Update();
    void Reset();
    bool Shutdown();
    static int WindowCloseCallback();

    // A key pressed (or repeating while held) since the last TakeKeyPresses,
    // as a GLFW key code with the GLFW_MOD_* bits held with it (Shift, Ctrl,
    // Alt); the edit mode's transport keys.
    struct cKeyPress {
        int key;
        bool repeat;
        int mods = 0;
    };
    std::vector<cKeyPress> TakeKeyPresses();
    // The edit mode gives Escape other meanings first, and quits itself.
    void SetEscapeQuits(bool quits) { mEscapeQuits = quits; }

    // A mouse button pressed or released, the pointer moved, or the wheel
    // turned since the last TakeMouseEvents. x and y are in framebuffer
    // pixels from the window's top-left corner (window units scaled on a
    // HiDPI screen), where the event happened; button is GLFW's, mods the
    // GLFW_MOD_* bits held; scroll is the wheel's notches (positive away
    // from the user). Moves are merged: a run of them keeps the last.
    struct cMouseEvent {
        enum Kind : int { PRESS, RELEASE, MOVE, SCROLL };
        Kind kind;
        int button;
        int mods;
        double x;
        double y;
        double scroll;
    };
    std::vector<cMouseEvent> TakeMouseEvents();

    // What the window's callbacks collect until taken; public only so that
    // the callbacks (file-local in Renderer.cpp) can name it.
    struct cInput {
        std::vector<cKeyPress> keys;
        std::vector<cMouseEvent> mouse;
        // The pointer as the last cursor event placed it, in window units:
        // a press is where the pointer was when it happened, which a query
        // of the pointer made when the events are polled does not give (a
        // slow frame finds it already moved on).
        double pointerX = 0.0;
        double pointerY = 0.0;
        bool pointerKnown = false;
    };

    // Follows a resized window (or a change to or from full screen): takes the
    // framebuffer's size, the scale factor for it, and sets its letterbox
    // viewport and the perspective again. Call before a frame's first draw;
    // it also undoes a full-window viewport left by an overlay. True when the
    // size changed.
    bool FollowFramebufferSize();
    // The framebuffer's size as of the last FollowFramebufferSize (or Init).
    int GetFramebufferWidth() const { return mFramebufferWidth; }
    int GetFramebufferHeight() const { return mFramebufferHeight; }
    // Draws the frames that follow into rect of the bound framebuffer (GL
    // pixels, origin bottom-left): the layers see rect's size as the
    // window's (GetWidth, GetHeight, the scale factor, the perspective's
    // aspect) and the viewport is rect's letterbox, moved to rect. Lasts
    // until the next call or FollowFramebufferSize, which goes back to the
    // whole framebuffer. For an edit mode's picture beside its strip, or an
    // off-screen target of a smaller size.
    void SetDrawingRect(const cViewport& rect);
    // Full screen on the primary monitor at its current mode, or back to the
    // window as it was before. Takes effect at the next FollowFramebufferSize.
    void SetFullscreen(bool fullscreen);
    bool IsFullscreen() const { return mFullscreen; }

    // Hidden windows serve tools that draw off screen; set before Init.
    void SetWindowVisible(bool visible) { mWindowVisible = visible; }

    // The letterbox viewport for a framebuffer of width x height: full width
    // at the virtual resolution's aspect, centred vertically, computed in
    // single precision and truncated toward zero.
    static cViewport LetterboxViewport(int width, int height, const cVector2& virtualResolution);

    // --- off-screen targets and full-screen passes ---
    // Textures are texture-manager ids; framebuffers are GL names, never
    // deleted by the renderer. None of these change the viewport.

    // A framebuffer around a texture (and a depth texture unless depthTexture
    // is 0); kNoFramebuffer, with nothing left bound, when it is incomplete.
    unsigned int CreateFBO(unsigned int colourTexture, unsigned int depthTexture);
    void DestroyFBO(unsigned int fbo);
    // kNoFramebuffer for a framebuffer without a record, which today is every one.
    unsigned int GetFBODepthBuffer(unsigned int fbo);
    void BeginUpdateFBO(unsigned int fbo);
    void EndUpdateFBO();
    // The two window-sized targets of Post_FeedbackBlur; needs the texture
    // manager. Always true: a failed target keeps kNoFramebuffer.
    bool InitPostProcessing();
    // Captures draw into targets of their own rather than the window, so
    // that pixels are well defined whatever the window system does with
    // hidden windows: a frame target of width x height (colour and depth),
    // left bound for every draw that follows. With samples above 0 (at most
    // what the GL offers) its colour is a texture and a multisampled target
    // of the same size is made for the multisampled pass below. False, with
    // a one-line reason in *error, when the GL cannot make them complete.
    bool CreateCaptureTargets(int width, int height, int samples, std::string* error);
    // True once CreateCaptureTargets made the multisampled target.
    bool HasMultisampledPass() const { return mMeshTarget != 0; }
    // Brackets drawing into the multisampled target. Begin copies the frame
    // drawn so far into every sample of the rectangle (window pixels, origin
    // bottom-left; a blit cannot write a multisampled framebuffer) and sets
    // its depth to the far plane, then binds the target; End resolves the
    // rectangle back into the frame target and binds that again. Only the
    // rectangle is copied and resolved: draw nothing outside it.
    void BeginMultisampledPass(int x, int y, int width, int height);
    void EndMultisampledPass();
    // One window-sized quad in the pixel projection (origin top-left), drawn
    // without depth writes with whatever texture, colour and blending are set.
    // uv0 (0, 1), uv1 (1, 0) shows an image upright. Leaves the perspective
    // projection and an identity model-view.
    void DrawFullscreenQuad(const cVector3& position, const cVector2& uv0, const cVector2& uv1);
    // The texture with its top-left corner at position on the 1280 x 720
    // canvas, sized by the scale factor and size, turned clockwise by angle
    // degrees about its centre. Leaves the depth test disabled.
    void Post_DrawSprite(int texture, cVector2 position, const cVector2& size, float angle);
    // The texture (or whatever is bound on unit 0) upright over the viewport.
    void Post_Draw(int texture);
    void Post_Draw();

    // --- shader programs ---

    // A program from two GLSL files (an empty name attaches no such stage),
    // left current. Names resolve by the data path rule (ResourceFolder.h):
    // relative to the run folder, which start-up makes the working directory,
    // so flag (paths as they stand, or names in the resource folder) no longer
    // makes a difference. Compiler and linker logs are printed under their
    // headers on the message stream (Messages.h); a file that cannot be
    // resolved or read prints one line naming it and compiles as an empty
    // source, so the program does not link. The program name comes back in
    // every case; callers check GL_LINK_STATUS.
    unsigned int CreateShader(const std::string& vertexFile, const std::string& fragmentFile,
                              bool flag);
    // The same, and for each stage that cannot be used, in order vertex then
    // fragment, one line added to problems: "FILE:LINE: error: text" for a
    // source that does not compile (FirstShaderError), or the line printed
    // for a file that cannot be resolved or read.
    unsigned int CreateShader(const std::string& vertexFile, const std::string& fragmentFile,
                              bool flag, std::vector<std::string>* problems);

    // --- post-processing effects ---
    // Each draws one texture into the bound framebuffer; they keep no state.

    // The picture in the viewport of the bound framebuffer, copied into a
    // texture of the viewport's size for the effects below, which read the
    // frame drawn so far: the window's, a capture target's, the browser's
    // canvas alike. The texture is RGB (its alpha reads as 1, whatever the
    // framebuffer's alpha holds), made at the first call and resized when
    // the viewport's size changes; the id stays the same. upright false: texture row 0
    // is the viewport's bottom row, the way Post_SignalDistort and
    // Post_FeedbackBlur show a texture the right way up; true: row 0 is its
    // top, for Post_RGBSplit and Post_Draw, at the cost of one more
    // full-screen quad through a target of its own. The framebuffer binding
    // and the viewport are left as they were; with upright, texturing is on
    // and the blend and depth test off. Needs the texture manager.
    int CopyFrame(bool upright);

    // Red offset/2 up-left, blue offset/2 down-right of green (window pixels).
    // Restores the colour mask.
    void Post_RGBSplit(int texture, cVector2 offset);
    // Eight zooming passes through the InitPostProcessing targets (drawn over
    // their whole size, whatever the viewport), added to the framebuffer
    // that was bound at the call, which stays bound; each pass lays its
    // zoomed layer over a copy, both turned upside down, so the eight passes
    // keep the picture upright. Leaves blending on with GL_ONE, GL_ONE, the
    // colour opaque white and the depth test on.
    void Post_FeedbackBlur(int texture, float zoom, float feedback);
    // Each window row moved sideways by a wave whose size grows with
    // amount.x squared; amount.y scrolls the texture vertically.
    void Post_SignalDistort(int texture, cVector2 amount, float time);

    // --- mesh drawing ---

    // A fixed underlying type, so that any int passed as a mode is a valid value
    // (and draws nothing unless it is one of these).
    enum RENDERMODE : int {
        RENDERMODE_SOLID = 0,     // filled, textured when the object has a texture
        RENDERMODE_ENVMAP = 1,    // filled, sphere-mapped; nothing for an untextured object
        RENDERMODE_NORMALS = 2,   // each vertex normal as a line of length 0.1
        RENDERMODE_WIREFRAME = 3, // each polygon's closed outline
    };

    // Draws a render object with the current matrices through client-side
    // arrays. texture -1 uses the object's own texture; another id replaces
    // it in the filled modes, but only on an object that has one. Any other
    // mode draws nothing. The four client arrays are off afterwards; texture
    // and blend state are left as the mode set them. Needs the texture
    // manager in the filled modes of a textured object.
    void RenderObject(const c3DObject::cRenderObject& object, RENDERMODE mode, int texture);

  private:
    // The size the layers draw at, with its scale factor and perspective.
    void ApplyDrawingSize(int width, int height);

    int mWidth;
    int mHeight;
    bool mFullscreen;
    bool mOrtho;
    float mFOV;
    bool mSceneBegun;
    int mZoomBlurTexture1;
    unsigned int mZoomBlurFBO1;
    int mZoomBlurTexture2;
    unsigned int mZoomBlurFBO2;
    cVector2 mScaleFactor;
    cVector2 mVirtualResolution;
    std::list<cFBO*> mFBOs;
    // The capture targets (GL names; 0 when not made) and the colour texture
    // of the frame target (the texture manager's, by GL name).
    unsigned int mFrameTarget = 0;
    unsigned int mFrameTexture = 0;
    unsigned int mMeshTarget = 0;
    int mCaptureWidth = 0;
    int mCaptureHeight = 0;
    int mPassRect[4] = {0, 0, 0, 0};
    // CopyFrame's textures (ids, -1 until the first call), the upright one's
    // framebuffer and their size.
    int mFrameCopyTexture = -1;
    int mUprightCopyTexture = -1;
    unsigned int mUprightCopyFBO = kNoFramebuffer;
    int mFrameCopyWidth = 0;
    int mFrameCopyHeight = 0;

    GLFWwindow* mWindow;
    bool mWindowVisible;
    std::string mInitError;
    cInput mInput;
    int mFramebufferWidth = 0;
    int mFramebufferHeight = 0;
    bool mEscapeQuits = true;
    // The window's place and size before it went full screen.
    int mWindowedX, mWindowedY, mWindowedWidth, mWindowedHeight;

    static bool mQuitFromWindowManager;
};

// The compiler's first error in a shader's info log, as one line naming the
// file: "FILE:LINE: error: text", the line read from the log's location
// (Mesa's "0:12(3): error: ...", and the forms of glslang, ANGLE and NVIDIA);
// "FILE: text" when the log gives no line; "FILE: does not compile" when it
// is empty. File and text are made printable and cut (platform::Printable).
std::string FirstShaderError(const std::string& file, const std::string& log);

} // namespace tzm
