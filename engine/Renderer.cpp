#include "Renderer.h"

#include "GL.h"
#include "Singleton.h"
#include "TextureManager.h"

#include "ResourceFolder.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tzm {

bool cRenderer::mQuitFromWindowManager = false;

namespace {

// GLFW reports errors through a callback; Init turns the last one into its
// one-line reason.
std::string gLastGlfwError;

void KeepGlfwError(int code, const char* description) {
    char line[512];
    std::snprintf(line, sizeof line, "%s (GLFW error 0x%X)", description ? description : "unknown",
                  code);
    gLastGlfwError = line;
}

void OnWindowClose(GLFWwindow* window) {
    cRenderer::WindowCloseCallback();
    // The frame loop ends through Update; the window and its context stay
    // until Shutdown so that no frame is ever drawn without a context.
    glfwSetWindowShouldClose(window, GLFW_FALSE);
}

} // namespace

cRenderer::cRenderer()
    : mWidth(0), mHeight(0), mFullscreen(false), mOrtho(false), mFOV(60.0f), mSceneBegun(false),
      mZoomBlurTexture1(-1), mZoomBlurFBO1(kNoFramebuffer), mZoomBlurTexture2(-1),
      mZoomBlurFBO2(kNoFramebuffer), mScaleFactor(1.0f, 1.0f), mVirtualResolution(1280.0f, 720.0f),
      mWindow(nullptr), mWindowVisible(true) {}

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
    mInitError.clear();
    gLastGlfwError.clear();

    glfwSetErrorCallback(KeepGlfwError);
    if (glfwInit() != GLFW_TRUE) {
        mInitError = gLastGlfwError.empty() ? "the window system did not start" : gLastGlfwError;
        glfwTerminate();
        return false;
    }
    // Started from anywhere, the demo works in its run folder, as a bundled
    // application's window-system start-up would make its resource folder current.
    platform::EnterRunFolder();

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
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
            monitor = nullptr;
        }
    }
    if (mWidth <= 0 || mHeight <= 0) {
        mInitError = "no usable display size";
        glfwTerminate();
        return false;
    }

    mWindow = glfwCreateWindow(mWidth, mHeight, "Demo", monitor, nullptr);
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
        mWidth = framebufferWidth;
        mHeight = framebufferHeight;
    }

    glfwSwapInterval(1);
    glfwSetWindowTitle(mWindow, "Demo");
    // A short Escape press between two polls must still end the demo.
    glfwSetInputMode(mWindow, GLFW_STICKY_KEYS, GLFW_TRUE);
    glfwSetWindowCloseCallback(mWindow, OnWindowClose);
    if (fullscreen) {
        glfwSetInputMode(mWindow, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    }

    InitGL();
    return true;
}

cRenderer::cViewport cRenderer::LetterboxViewport(int width, int height,
                                                  const cVector2& virtualResolution) {
    // The order of operations fixes the rounding: 1440 x 900 gives y 44, not 45.
    const float aspect = virtualResolution.x / virtualResolution.y;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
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

    SetFOV(mFOV);
}

void cRenderer::SetCaption(const std::string& caption) {
    if (mWindow) {
        glfwSetWindowTitle(mWindow, caption.c_str());
    }
}

void cRenderer::SetOrtho(bool ortho) {
    if (ortho == mOrtho) {
        return;
    }
    if (ortho) {
        glPushMatrix();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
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
    glfwPollEvents();
    if (mQuitFromWindowManager) {
        return false;
    }
    return glfwGetKey(mWindow, GLFW_KEY_ESCAPE) != GLFW_PRESS;
}

void cRenderer::Reset() {
    glLoadIdentity();
}

bool cRenderer::Shutdown() {
    glfwTerminate();
    mWindow = nullptr;
    return true;
}

int cRenderer::WindowCloseCallback() {
    mQuitFromWindowManager = true;
    return 0;
}

// --- off-screen targets and full-screen passes ---

namespace {

// Texture coordinates that show an image upright in a full-screen quad: t = 0,
// the image's first row, at the top of the screen.
const cVector2 kUprightUV0(0.0f, 1.0f);
const cVector2 kUprightUV1(1.0f, 0.0f);

} // namespace

unsigned int cRenderer::CreateFBO(unsigned int colourTexture, unsigned int depthTexture) {
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    GLuint fbo = 0;
    glGenFramebuffersEXT(1, &fbo);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                              textures->GetTexture(static_cast<int32_t>(colourTexture)).mGLTexture,
                              0);
    // Texture id 0 doubles as "no depth attachment".
    if (depthTexture != 0) {
        glFramebufferTexture2DEXT(
            GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D,
            textures->GetTexture(static_cast<int32_t>(depthTexture)).mGLTexture, 0);
    }
    if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return fbo;
    }
    // Deleting the bound framebuffer also returns drawing to the window.
    DestroyFBO(fbo);
    return kNoFramebuffer;
}

void cRenderer::DestroyFBO(unsigned int fbo) {
    for (std::list<cFBO*>::iterator it = mFBOs.begin(); it != mFBOs.end(); ++it) {
        if ((*it)->mFBO == fbo) {
            delete *it;
            mFBOs.erase(it);
            break;
        }
    }
    GLuint name = fbo;
    glDeleteFramebuffersEXT(1, &name);
}

unsigned int cRenderer::GetFBODepthBuffer(unsigned int fbo) {
    for (const cFBO* record : mFBOs) {
        if (record->mFBO == fbo) {
            return record->mDepthBuffer;
        }
    }
    return kNoFramebuffer;
}

void cRenderer::BeginUpdateFBO(unsigned int fbo) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
}

void cRenderer::EndUpdateFBO() {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

bool cRenderer::InitPostProcessing() {
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    // Window-sized, not viewport-sized: the full-screen quad covers the window
    // rectangle whatever framebuffer it lands in. A failed target keeps
    // kNoFramebuffer.
    mZoomBlurTexture1 = textures->CreateTexture("box_fbo_zoomblur1", mWidth, mHeight, true, false);
    mZoomBlurFBO1 = CreateFBO(static_cast<unsigned int>(mZoomBlurTexture1), 0);
    mZoomBlurTexture2 = textures->CreateTexture("box_fbo_zoomblur2", mWidth, mHeight, true, false);
    mZoomBlurFBO2 = CreateFBO(static_cast<unsigned int>(mZoomBlurTexture2), 0);
    return true;
}

void cRenderer::DrawFullscreenQuad(const cVector3& position, const cVector2& uv0,
                                   const cVector2& uv1) {
    // Layers are painted over each other in order; none of them may hide the
    // next one through the depth buffer.
    glDepthMask(GL_FALSE);
    SetOrtho(true);
    const float w = static_cast<float>(mWidth);
    const float h = static_cast<float>(mHeight);
    // Counter-clockwise on screen (y grows downward), so the quad survives
    // back-face culling.
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(uv0.x, uv0.y);
    glVertex3f(position.x, position.y + h, position.z);
    glTexCoord2f(uv1.x, uv0.y);
    glVertex3f(position.x + w, position.y + h, position.z);
    glTexCoord2f(uv1.x, uv1.y);
    glVertex3f(position.x + w, position.y, position.z);
    glTexCoord2f(uv0.x, uv1.y);
    glVertex3f(position.x, position.y, position.z);
    glEnd();
    SetOrtho(false);
    glDepthMask(GL_TRUE);
}

void cRenderer::Post_DrawSprite(int texture, cVector2 position, const cVector2& size, float angle) {
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    position *= mScaleFactor;
    glEnable(GL_TEXTURE_2D);
    textures->BindTexture(texture);
    const cTextureManager::cTexture& record = textures->GetTexture(texture);
    const float spriteWidth = size.x * (record.mWidth * mScaleFactor.x);
    const float spriteHeight = (record.mHeight * mScaleFactor.y) * size.y;

    SetOrtho(true);
    // Rotate about the sprite's centre; with y downward, positive angles turn
    // clockwise on screen.
    glTranslatef(position.x + 0.5f * spriteWidth, position.y + 0.5f * spriteHeight, 0.0f);
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    // Left off afterwards: the layers drawn after a sprite rely on it.
    glDisable(GL_DEPTH_TEST);
    const float halfWidth = spriteWidth / 2.0f;
    const float halfHeight = spriteHeight / 2.0f;
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-halfWidth, halfHeight, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(halfWidth, halfHeight, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(halfWidth, -halfHeight, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-halfWidth, -halfHeight, 0.0f);
    glEnd();
    SetOrtho(false);
}

void cRenderer::Post_Draw(int texture) {
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(texture);
    DrawFullscreenQuad(cVector3(0.0f, 0.0f, 0.0f), kUprightUV0, kUprightUV1);
}

void cRenderer::Post_Draw() {
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    DrawFullscreenQuad(cVector3(0.0f, 0.0f, 0.0f), kUprightUV0, kUprightUV1);
}

// --- shader programs ---

namespace {

// Paths are built in a buffer of this size, NUL included.
const size_t kShaderPathBytes = 200;

// The whole file as a NUL-terminated string, or false when it cannot be
// opened or read. The length is kept in an int, so larger files count as
// unreadable.
bool ReadShaderFile(const char* path, std::vector<char>* source) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 0 && length < INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        source->assign(static_cast<size_t>(length) + 1, '\0');
        // A file that shrank since the seek is taken as far as it goes.
        const size_t got = std::fread(source->data(), 1, static_cast<size_t>(length), file);
        ok = !std::ferror(file);
        (*source)[got] = '\0';
    }
    std::fclose(file);
    return ok;
}

// A compiler or linker log, when GL has one, under its header, flushed line
// by line. Shaders and programs share the two query signatures.
void PrintInfoLog(const char* header, GLuint object, void (*getLength)(GLuint, GLenum, GLint*),
                  void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*)) {
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return;
    }
    std::vector<GLchar> log(static_cast<size_t>(length));
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    std::printf("%s\n", header);
    std::fflush(stdout);
    std::fwrite(log.data(), 1, written > 0 ? static_cast<size_t>(written) : 0, stdout);
    std::printf("\n");
    std::fflush(stdout);
}

// Compiles one stage from a file and attaches it. A file that cannot be found
// or read gets one line naming it and an empty source, so the caller still
// receives a program (the demo keeps going with a blank layer).
void AttachShaderFromFile(GLuint program, GLenum kind, const std::string& file, bool flag,
                          const char* logHeader) {
    char path[kShaderPathBytes];
    path[0] = '\0';
    bool found = false;
    if (flag) {
        if (file.size() < sizeof path) {
            std::memcpy(path, file.c_str(), file.size() + 1);
            found = true;
        } else {
            std::printf("Shader path too long (%zu bytes, at most %zu): %s\n", file.size(),
                        sizeof path - 1, file.c_str());
        }
    } else {
        found = platform::ResourcePath(file.c_str(), path, sizeof path);
        if (!found) {
            std::printf("Shader resource not found or its path too long: %s\n", file.c_str());
        }
    }

    const GLuint shader = glCreateShader(kind);
    std::vector<char> source;
    if (found && !ReadShaderFile(path, &source)) {
        std::printf("Shader file cannot be read: %s\n", path);
        found = false;
    }
    if (!found) {
        source.assign(1, '\0');
    }
    std::fflush(stdout);

    const GLchar* text = source.data();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);

    PrintInfoLog(logHeader, shader, glGetShaderiv, glGetShaderInfoLog);
    glAttachShader(program, shader);
}

} // namespace

unsigned int cRenderer::CreateShader(const std::string& vertexFile, const std::string& fragmentFile,
                                     bool flag) {
    const GLuint program = glCreateProgram();
    if (!vertexFile.empty()) {
        AttachShaderFromFile(program, GL_VERTEX_SHADER, vertexFile, flag,
                             "VertexShader Info Log: ");
    }
    if (!fragmentFile.empty()) {
        AttachShaderFromFile(program, GL_FRAGMENT_SHADER, fragmentFile, flag,
                             "FragmentShader Info Log: ");
    }
    glLinkProgram(program);
    glValidateProgram(program);
    PrintInfoLog("Prog Info Log: ", program, glGetProgramiv, glGetProgramInfoLog);
    glUseProgram(program);
    return program;
}

// --- post-processing effects ---

void cRenderer::Post_RGBSplit(int texture, cVector2 offset) {
    glEnable(GL_TEXTURE_2D);
    offset *= 0.5f;
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(texture);
    // Alpha is written by every pass.
    glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE);
    DrawFullscreenQuad(cVector3(-offset.x, -offset.y, 0.0f), kUprightUV0, kUprightUV1);
    glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    DrawFullscreenQuad(cVector3(0.0f, 0.0f, 0.0f), kUprightUV0, kUprightUV1);
    glColorMask(GL_FALSE, GL_FALSE, GL_TRUE, GL_TRUE);
    DrawFullscreenQuad(cVector3(offset.x, offset.y, 0.0f), kUprightUV0, kUprightUV1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void cRenderer::Post_FeedbackBlur(int texture, float zoom, float feedback) {
    assert(mZoomBlurTexture1 >= 0 && mZoomBlurTexture2 >= 0 &&
           "cRenderer::Post_FeedbackBlur(): InitPostProcessing() was not called.");
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);

    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, mZoomBlurFBO1);
    Post_Draw(texture);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);

    // Ping-pong between the two targets; eight passes end in target 1.
    for (int pass = 0; pass < 8; ++pass) {
        const bool even = (pass % 2) == 0;
        const int source = even ? mZoomBlurTexture1 : mZoomBlurTexture2;
        const unsigned int destination = even ? mZoomBlurFBO2 : mZoomBlurFBO1;

        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, destination);
        glDisable(GL_BLEND);
        Post_Draw(source);

        // feedback is squared every pass and, from about 2 up, leaves the
        // float range before the last one; inf / (inf + 1) would hand GL a NaN
        // alpha, so an infinite feedback weighs its limit, 1.
        const float weight = std::isinf(feedback) ? 1.0f : feedback / (feedback + 1.0f);
        glColor4f(1.0f, 1.0f, 1.0f, weight);
        glEnable(GL_BLEND);
        textures->BindTexture(source);
        // The central 1/zoom of the source, stretched over the whole target.
        const float lo = static_cast<float>(0.5 + (-0.5 / static_cast<double>(zoom)));
        const float hi = static_cast<float>(0.5 + (0.5 / static_cast<double>(zoom)));
        DrawFullscreenQuad(cVector3(0.0f, 0.0f, 0.0f), cVector2(lo, lo), cVector2(hi, hi));
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);

        zoom = zoom * zoom;
        feedback = feedback * feedback;
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    Post_Draw(mZoomBlurTexture1);
    glEnable(GL_DEPTH_TEST);
}

void cRenderer::Post_SignalDistort(int texture, cVector2 amount, float time) {
    glEnable(GL_TEXTURE_2D);
    tSingleton<cTextureManager>::GetSingleton()->BindTexture(texture);
    glEnable(GL_SCISSOR_TEST);
    const float t = time * 0.1f;
    const double ax = amount.x;
    const cVector2 uv0(0.0f, amount.y);
    const cVector2 uv1(1.0f, amount.y + 1.0f);
    // One quad per window row, the scissor keeping only that row.
    for (int row = 0; row < mHeight; ++row) {
        glScissor(0, row, mWidth, 1);
        const double d = static_cast<double>(static_cast<float>(row) + t);
        const double p = ((std::sin(0.02 * d) * (std::sin(0.01 * d) * std::cos(0.02 * d))) *
                          std::cos(0.01 * d)) *
                         ax;
        const float x = static_cast<float>((((std::sin(0.01 * std::cos(0.04 * d)) * p) * ax) *
                                            std::sin(0.01 * static_cast<double>(t))) *
                                           200.0);
        DrawFullscreenQuad(cVector3(x, 0.0f, 0.0f), uv0, uv1);
    }
    glDisable(GL_SCISSOR_TEST);
}

// --- mesh drawing ---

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
