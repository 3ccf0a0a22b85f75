/*
 * Opens the GLFW window and its OpenGL context, sets the fixed GL state and projections, and
 * gathers input for the frame loop. Init must run first: it installs the error callback, creates
 * the window, makes its context current, points the window's user pointer at mInput and registers
 * the file-local callbacks. Those callbacks fill mInput's queues while glfwPollEvents runs in
 * Update or Present, until TakeKeyPresses or TakeMouseEvents swap the queues out. The static quit
 * flag is raised by the close callback and read by Update. FollowFramebufferSize and
 * SetDrawingRect recompute the drawing size, scale factor, perspective and letterbox viewport
 * through ApplyDrawingSize and LetterboxViewport.
 */
#include "Renderer.h"

#include "GL.h"

#include "ResourceFolder.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cassert>
#include <cstdio>

namespace tzm {

// Static so that the close callback, which has no renderer pointer, can reach it; nothing here
// clears it, so after a close request every later Update returns false.
bool cRenderer::mQuitFromWindowManager = false;

namespace {

// GLFW reports errors through a callback; Init turns the last one into its
// one-line reason.
std::string gLastGlfwError;

// Only the latest error is kept; a null description prints as "unknown", and snprintf cuts a long
// one to fit the 512-byte buffer.
void KeepGlfwError(int code, const char* description) {
    char line[512];
    std::snprintf(line, sizeof line, "%s (GLFW error 0x%X)", description ? description : "unknown",
                  code);
    gLastGlfwError = line;
}

// GLFW calls this when the user closes the window; all it does is raise the quit flag.
void OnWindowClose(GLFWwindow* window) {
    cRenderer::WindowCloseCallback();
    // The frame loop ends through Update; the window and its context stay
    // until Shutdown so that no frame is ever drawn without a context.
    glfwSetWindowShouldClose(window, GLFW_FALSE);
}

// A frame that never takes them (the plain demo) keeps no more than a few.
const size_t kMaxQueuedInput = 256;

// Init sets the user pointer to &mInput; before that it is null, which the callbacks check before
// queueing.
cRenderer::cInput* InputOf(GLFWwindow* window) {
    return static_cast<cRenderer::cInput*>(glfwGetWindowUserPointer(window));
}

void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
    (void)scancode;
    cRenderer::cInput* input = InputOf(window);
    // Releases are dropped, and once 256 presses wait untaken, further ones are lost instead of
    // growing the queue.
    if ((action == GLFW_PRESS || action == GLFW_REPEAT) && input &&
        input->keys.size() < kMaxQueuedInput) {
        cRenderer::cKeyPress press;
        press.key = key;
        press.repeat = action == GLFW_REPEAT;
        press.mods = mods;
        input->keys.push_back(press);
    }
}

// The pointer in framebuffer pixels: GLFW reports window units.
void PointerInPixels(GLFWwindow* window, double* x, double* y) {
    // Each axis is scaled by its framebuffer-to-window ratio: a 1280 x 720 window with a 2560 x
    // 1440 framebuffer doubles both coordinates. A zero window size, as when minimised, leaves
    // them unscaled.
    int windowWidth = 0, windowHeight = 0, pixelWidth = 0, pixelHeight = 0;
    glfwGetWindowSize(window, &windowWidth, &windowHeight);
    glfwGetFramebufferSize(window, &pixelWidth, &pixelHeight);
    if (windowWidth > 0 && windowHeight > 0) {
        *x *= static_cast<double>(pixelWidth) / windowWidth;
        *y *= static_cast<double>(pixelHeight) / windowHeight;
    }
}

// Cursor and scroll callbacks get no modifier bits from GLFW, so they are read from the live key
// states; either the left or the right key counts.
int HeldMods(GLFWwindow* window) {
    int mods = 0;
    const auto held = [window](int a, int b) {
        return glfwGetKey(window, a) == GLFW_PRESS || glfwGetKey(window, b) == GLFW_PRESS;
    };
    if (held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT)) {
        mods |= GLFW_MOD_SHIFT;
    }
    if (held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL)) {
        mods |= GLFW_MOD_CONTROL;
    }
    if (held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT)) {
        mods |= GLFW_MOD_ALT;
    }
    return mods;
}

void QueueMouse(GLFWwindow* window, cRenderer::cMouseEvent::Kind kind, int button, int mods,
                double scroll) {
    cRenderer::cInput* input = InputOf(window);
    if (!input) {
        return;
    }
    cRenderer::cMouseEvent event;
    event.kind = kind;
    event.button = button;
    event.mods = mods;
    event.scroll = scroll;
    // The position the last cursor event recorded; a live query is made only before the first
    // cursor event.
    if (input->pointerKnown) {
        event.x = input->pointerX;
        event.y = input->pointerY;
    } else {
        glfwGetCursorPos(window, &event.x, &event.y);
    }
    PointerInPixels(window, &event.x, &event.y);
    // A move right after a move overwrites it, so a run of moves keeps only the newest; a move
    // after a press or scroll is appended.
    if (kind == cRenderer::cMouseEvent::MOVE && !input->mouse.empty() &&
        input->mouse.back().kind == cRenderer::cMouseEvent::MOVE) {
        input->mouse.back() = event;
        return;
    }
    // Events beyond 256 are dropped.
    if (input->mouse.size() < kMaxQueuedInput) {
        input->mouse.push_back(event);
    }
}

void OnMouseButton(GLFWwindow* window, int button, int action, int mods) {
    // Any action other than GLFW_PRESS is queued as a release.
    QueueMouse(window,
               action == GLFW_PRESS ? cRenderer::cMouseEvent::PRESS
                                    : cRenderer::cMouseEvent::RELEASE,
               button, mods, 0.0);
}

void OnCursor(GLFWwindow* window, double x, double y) {
    // The position is stored before queueing so that QueueMouse reads this event's position rather
    // than a later query.
    if (cRenderer::cInput* input = InputOf(window)) {
        input->pointerX = x;
        input->pointerY = y;
        input->pointerKnown = true;
    }
    QueueMouse(window, cRenderer::cMouseEvent::MOVE, -1, HeldMods(window), 0.0);
}

void OnScroll(GLFWwindow* window, double xOffset, double yOffset) {
    (void)xOffset;
    // The horizontal offset is discarded; only vertical notches are queued.
    QueueMouse(window, cRenderer::cMouseEvent::SCROLL, -1, HeldMods(window), yOffset);
}

} // namespace

// Until Init the size is 0 and there is no window; the zoom-blur targets stay -1 and
// kNoFramebuffer until InitPostProcessing.
cRenderer::cRenderer()
    : mWidth(0), mHeight(0), mFullscreen(false), mOrtho(false), mFOV(60.0f), mSceneBegun(false),
      mZoomBlurTexture1(-1), mZoomBlurFBO1(kNoFramebuffer), mZoomBlurTexture2(-1),
      mZoomBlurFBO2(kNoFramebuffer), mScaleFactor(1.0f, 1.0f), mVirtualResolution(1280.0f, 720.0f),
      mWindow(nullptr), mWindowVisible(true), mWindowedX(0), mWindowedY(0), mWindowedWidth(0),
      mWindowedHeight(0) {}

// Only the cFBO records are freed; no GL object is deleted here.
cRenderer::~cRenderer() {
    for (cFBO* record : mFBOs) {
        delete record;
    }
    mFBOs.clear();
}

// --- core ---

bool cRenderer::Init(int width, int height, bool fullscreen) {
    mWidth = width;
    mHeight = height;
    mFullscreen = fullscreen;
    // Both are cleared so that a reason from an earlier attempt cannot be reported for this one.
    mInitError.clear();
    gLastGlfwError.clear();

    // Installed before glfwInit so that a failure of glfwInit itself is captured.
    glfwSetErrorCallback(KeepGlfwError);
    if (glfwInit() != GLFW_TRUE) {
        mInitError = gLastGlfwError.empty() ? "the window system did not start" : gLastGlfwError;
        glfwTerminate();
        return false;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    // Read here, so SetWindowVisible only has an effect when called before Init.
    glfwWindowHint(GLFW_VISIBLE, mWindowVisible ? GLFW_TRUE : GLFW_FALSE);
    // The fixed-function pipeline and immediate mode need a compatibility
    // context; GLFW's default (any version, no profile) gives one.

    GLFWmonitor* monitor = nullptr;
    if (fullscreen) {
        monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (mode) {
            // Matching the current mode gives a full-screen window without a
            // mode switch. A refresh rate of 0 (Xvfb) means "unknown".
            glfwWindowHint(GLFW_REFRESH_RATE,
                           mode->refreshRate > 0 ? mode->refreshRate : GLFW_DONT_CARE);
            mWidth = mode->width;
            mHeight = mode->height;
        } else {
            // Without a video mode the window opens windowed at the requested width x height.
            monitor = nullptr;
        }
    }
    // Catches a zero or negative requested size, or a mode that reports none.
    if (mWidth <= 0 || mHeight <= 0) {
        mInitError = "no usable display size";
        glfwTerminate();
        return false;
    }

    mWindow = glfwCreateWindow(mWidth, mHeight, "Hat Trick", monitor, nullptr);
    if (!mWindow) {
        mInitError = gLastGlfwError.empty() ? "no window or OpenGL context" : gLastGlfwError;
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(mWindow);

    // HiDPI: GL works in framebuffer pixels, which may outnumber window units.
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    glfwGetFramebufferSize(mWindow, &framebufferWidth, &framebufferHeight);
    if (framebufferWidth > 0 && framebufferHeight > 0) {
        // The framebuffer size replaces the window size; it becomes the baseline that
        // FollowFramebufferSize compares against.
        mWidth = framebufferWidth;
        mHeight = framebufferHeight;
    }
    mFramebufferWidth = mWidth;
    mFramebufferHeight = mHeight;

    // An interval of 1 makes each swap wait for one vertical blank.
    glfwSwapInterval(1);
    glfwSetWindowTitle(mWindow, "Hat Trick");
    // A short Escape press between two polls must still end the demo.
    glfwSetInputMode(mWindow, GLFW_STICKY_KEYS, GLFW_TRUE);
    glfwSetWindowCloseCallback(mWindow, OnWindowClose);
    // mInput is a member, so its address stays valid for the renderer's lifetime.
    glfwSetWindowUserPointer(mWindow, &mInput);
    glfwSetKeyCallback(mWindow, OnKey);
    glfwSetMouseButtonCallback(mWindow, OnMouseButton);
    glfwSetCursorPosCallback(mWindow, OnCursor);
    glfwSetScrollCallback(mWindow, OnScroll);
    if (fullscreen) {
        glfwSetInputMode(mWindow, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    }

    // InitGL needs the context made current above.
    InitGL();
    return true;
}

cRenderer::cViewport cRenderer::LetterboxViewport(int width, int height,
                                                  const cVector2& virtualResolution) {
    // The order of operations fixes the rounding: 1440 x 900 gives y 44, not 45.
    const float aspect = virtualResolution.x / virtualResolution.y;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Equals w / aspect; for a framebuffer wider than the aspect, e.g. 2560 x 1080 at 16:9, the
    // height is 1440 and y becomes (1080 - 1440) / 2 = -180, so the top and bottom are cropped
    // instead of adding side bars.
    const float viewportHeight = ((w / h) / aspect) * h;
    cViewport viewport;
    viewport.x = 0;
    viewport.y = static_cast<int>((h - viewportHeight) * 0.5f);
    viewport.width = width;
    viewport.height = static_cast<int>(viewportHeight);
    return viewport;
}

void cRenderer::InitGL() {
    glClearDepth(1.0);
    glClearStencil(0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glFrontFace(GL_CCW);
    glEnable(GL_CULL_FACE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LINE_SMOOTH);
    glPolygonMode(GL_FRONT, GL_FILL);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_2D);

    const cViewport viewport = LetterboxViewport(mWidth, mHeight, mVirtualResolution);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);

    // SetFOV also leaves the model-view matrix current and reset to identity.
    SetFOV(mFOV);
}

void cRenderer::SetCaption(const std::string& caption) {
    if (mWindow) {
        glfwSetWindowTitle(mWindow, caption.c_str());
    }
}

void cRenderer::SetOrtho(bool ortho) {
    // Returning on no change keeps the push here and the pop below paired.
    if (ortho == mOrtho) {
        return;
    }
    if (ortho) {
        // Pushes the current mode's matrix, which SetFOV leaves as model-view; the pop below
        // happens in model-view mode too.
        glPushMatrix();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // A pixel projection with the origin at the top-left: y runs from 0 at the top to mHeight
        // at the bottom.
        glOrtho(0.0, mWidth, mHeight, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    } else {
        glPopMatrix();
        SetFOV(mFOV);
    }
    mOrtho = ortho;
}

void cRenderer::SetFOV(float fov) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The window's aspect, not the viewport's; the near plane is the
    // single-precision 0.0001 widened.
    const float aspect = static_cast<float>(mWidth) / static_cast<float>(mHeight);
    // Depth range 0.0001 to 1000.
    gluPerspective(fov, aspect, static_cast<double>(0.0001f), 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    mFOV = fov;
}

void cRenderer::Clear(cColor& colour) const {
    // Undoes any channel mask a post effect left behind, and a depth mask
    // left off by the last layer, which would keep the depth buffer from
    // clearing.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool cRenderer::BeginScene() {
    // The asserts vanish in release builds, where BeginScene always returns true.
    assert(!mSceneBegun &&
           "cRenderer::BeginScene(): Called twice with no matching call to EndScene().");
    mSceneBegun = true;
    return true;
}

void cRenderer::EndScene() {
    assert(mSceneBegun && "cRenderer::EndScene(): Called with no prior call to BeginScene().");
    mSceneBegun = false;
}

void cRenderer::Present() const {
    glfwSwapBuffers(mWindow);
    // GLFW 3 does not process events in the swap.
    glfwPollEvents();
}

bool cRenderer::Update() {
    // The events fill mInput's queues and may raise the quit flag.
    glfwPollEvents();
    if (mQuitFromWindowManager) {
        return false;
    }
    // With mEscapeQuits false, only a close request ends the loop.
    return !mEscapeQuits || glfwGetKey(mWindow, GLFW_KEY_ESCAPE) != GLFW_PRESS;
}

std::vector<cRenderer::cKeyPress> cRenderer::TakeKeyPresses() {
    std::vector<cKeyPress> presses;
    // The swap hands over the queue and leaves it empty in one step, without copying.
    presses.swap(mInput.keys);
    return presses;
}

std::vector<cRenderer::cMouseEvent> cRenderer::TakeMouseEvents() {
    std::vector<cMouseEvent> events;
    events.swap(mInput.mouse);
    return events;
}

void cRenderer::ApplyDrawingSize(int width, int height) {
    // An unchanged size skips the work, so a scale factor set through SetScaleFactor survives
    // until the size changes.
    if (width == mWidth && height == mHeight) {
        return;
    }
    mWidth = width;
    mHeight = height;
    // For example, 2560 x 1440 against 1280 x 720 gives (2, 2).
    mScaleFactor = cVector2(static_cast<float>(width) / mVirtualResolution.x,
                            static_cast<float>(height) / mVirtualResolution.y);
    // In ortho mode the perspective is rebuilt later by SetOrtho(false).
    if (!mOrtho) {
        SetFOV(mFOV);
    }
}

bool cRenderer::FollowFramebufferSize() {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(mWindow, &width, &height);
    // A minimised window has no pixels; keep drawing at the last size.
    const bool changed =
        width > 0 && height > 0 && (width != mFramebufferWidth || height != mFramebufferHeight);
    if (changed) {
        mFramebufferWidth = width;
        mFramebufferHeight = height;
    }
    // Called even when nothing changed, so that a size set by SetDrawingRect returns to the whole
    // framebuffer.
    ApplyDrawingSize(mFramebufferWidth, mFramebufferHeight);
    const cViewport viewport = LetterboxViewport(mWidth, mHeight, mVirtualResolution);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    return changed;
}

void cRenderer::SetDrawingRect(const cViewport& rect) {
    assert(rect.width > 0 && rect.height > 0 &&
           "cRenderer::SetDrawingRect(): The rectangle must have pixels.");
    ApplyDrawingSize(rect.width, rect.height);
    const cViewport viewport = LetterboxViewport(mWidth, mHeight, mVirtualResolution);
    // The letterbox offset is added to the rectangle's own origin.
    glViewport(rect.x + viewport.x, rect.y + viewport.y, viewport.width, viewport.height);
}

void cRenderer::SetFullscreen(bool fullscreen) {
    // No window exists before Init or after Shutdown.
    if (fullscreen == mFullscreen || !mWindow) {
        return;
    }
    if (fullscreen) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) {
            return;
        }
        // The windowed place and size are saved so that leaving full screen can restore them.
        glfwGetWindowPos(mWindow, &mWindowedX, &mWindowedY);
        glfwGetWindowSize(mWindow, &mWindowedWidth, &mWindowedHeight);
        glfwSetWindowMonitor(mWindow, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    } else {
        glfwSetWindowMonitor(mWindow, nullptr, mWindowedX, mWindowedY, mWindowedWidth,
                             mWindowedHeight, GLFW_DONT_CARE);
    }
    mFullscreen = fullscreen;
}

void cRenderer::Reset() {
    // Resets whichever matrix mode is current.
    glLoadIdentity();
}

bool cRenderer::Shutdown() {
    // Terminating GLFW also destroys its window and context, so the handle is cleared.
    glfwTerminate();
    mWindow = nullptr;
    return true;
}

int cRenderer::WindowCloseCallback() {
    mQuitFromWindowManager = true;
    return 0;
}

} // namespace tzm
