#include "Session.h"

#include "MusicClock.h"
#include "Timeline.h"

#include "AudioStream.h"
#include "Display.h"
#include "GL.h"
#include "Messages.h"
#include "Renderer.h"
#include "ResourceFolder.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

using tzm::cColor;
using tzm::cRenderer;
using tzm::cTextureManager;
using tzm::cVector2;
using tzm::tSingleton;

namespace {

const uint32_t kRequiredAudioVersion = 0x00044206;
const uint32_t kStreamMode =
    audio::MODE_2D | audio::MODE_SOFTWARE | audio::MODE_CREATESTREAM | audio::MODE_ACCURATETIME;
const int kStatusAudio = -1;
const int kStatusAsset = 1;

// The audio error line; path, when given, ends it. True when result is an error.
bool AudioFailed(audio::Result result, const char* path = nullptr) {
    if (result == audio::RESULT_OK) {
        return false;
    }
    // On the session's message stream, with the engine's messages.
    FILE* stream = tzm::MessageStream();
    if (path) {
        std::fprintf(stream, "FMOD error! (%d) %s %s\n", static_cast<int>(result),
                     audio::ErrorString(result), path);
    } else {
        std::fprintf(stream, "FMOD error! (%d) %s\n", static_cast<int>(result),
                     audio::ErrorString(result));
    }
    std::fflush(stream);
    return true;
}

// A framebuffer with a depth renderbuffer and, as colour, the GL texture
// colourTexture or else a new renderbuffer; with samples above 0 the
// renderbuffers are multisampled. 0 when the GL cannot make it complete.
GLuint CreateFramebuffer(int width, int height, int samples, GLuint colourTexture) {
    GLuint framebuffer = 0;
    glGenFramebuffersEXT(1, &framebuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    if (colourTexture != 0) {
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                  colourTexture, 0);
    } else {
        GLuint colour = 0;
        glGenRenderbuffersEXT(1, &colour);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
        if (samples > 0) {
            glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, GL_RGBA8, width,
                                                height);
        } else {
            glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
        }
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                     GL_RENDERBUFFER_EXT, colour);
    }
    GLuint depth = 0;
    glGenRenderbuffersEXT(1, &depth);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth);
    // The window's depth precision, so that pixels match the demo's.
    if (samples > 0) {
        glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, GL_DEPTH_COMPONENT16,
                                            width, height);
    } else {
        glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, width, height);
    }
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                 depth);
    if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
        return 0;
    }
    return framebuffer;
}

} // namespace

bool EnterDemoRunFolder() {
    return platform::EnterRunFolder(kTrackFilePrefix, kTrackFileSuffix);
}

DemoSession::~DemoSession() {
    Close();
}

int DemoSession::Width() const {
    return mRenderer ? mRenderer->GetWidth() : 0;
}

int DemoSession::Height() const {
    return mRenderer ? mRenderer->GetHeight() : 0;
}

void DemoSession::Step(SessionStep step) const {
    if (mOptions.onStep) {
        mOptions.onStep(step);
    }
}

int DemoSession::Open(const SessionOptions& options) {
    assert(!IsOpen() && "DemoSession::Open(): Already open; Close it first.");
    mOptions = options;
    tzm::SetMessageStream(mOptions.messages != nullptr ? mOptions.messages : stdout);
    mResources.device = options.trackDevice;
    mOptions.trackDevice = nullptr;
    int status = OpenWindow();
    if (status == 0 && mOptions.music) {
        status = OpenAudio();
    }
    if (status == 0 && mOptions.resources) {
        status = LoadResources();
    }
    if (status != 0) {
        Close();
        return status;
    }
    glEnable(GL_BLEND);
    return 0;
}

int DemoSession::LoadResources() {
    if (!CreateSyncStage(mResources)) {
        std::fprintf(stderr, "%s: cannot create the sync device\n", mOptions.program);
        return kStatusAudio;
    }
    Step(SESSION_STEP_TRACKS);
    // Every stage runs, so that one run names every missing file.
    bool ok = CreateShaderStage(mResources);
    Step(SESSION_STEP_SHADER);
    ok &= LoadImageStage(mResources);
    Step(SESSION_STEP_IMAGES);
    ok &= LoadMeshStage(mResources);
    Step(SESSION_STEP_MESHES);
    // Each missing or broken asset has had its line.
    return ok ? 0 : kStatusAsset;
}

int DemoSession::OpenWindow() {
    tSingleton<cRenderer>::CreateSingleton();
    mRenderer = tSingleton<cRenderer>::GetSingleton();
    int width = mOptions.width;
    int height = mOptions.height;
    const bool fullscreen = mOptions.window == SESSION_FULLSCREEN;
    if (fullscreen) {
        platform::MainDisplaySize(&width, &height);
    }
    mRenderer->SetScaleFactor(
        cVector2(static_cast<float>(width) / 1280.0f, static_cast<float>(height) / 720.0f));
    mRenderer->SetWindowVisible(mOptions.window != SESSION_HIDDEN);
    if (!mRenderer->Init(width, height, fullscreen)) {
        // Init has terminated the window system again.
        std::fprintf(stderr, "%s: cannot open a window: %s\n", mOptions.program,
                     mRenderer->GetInitError().c_str());
        tSingleton<cRenderer>::DestroySingleton();
        mRenderer = nullptr;
        return kStatusAudio;
    }
    platform::KeepGLDriverMapped();
    if (!fullscreen && (mRenderer->GetWidth() != width || mRenderer->GetHeight() != height)) {
        std::fprintf(stderr, "%s: the window system gave %dx%d instead of %dx%d\n",
                     mOptions.program, mRenderer->GetWidth(), mRenderer->GetHeight(), width,
                     height);
        return 1;
    }
    Step(SESSION_STEP_WINDOW);

    // Resource stages: the texture manager and the off-screen targets.
    tSingleton<cTextureManager>::CreateSingleton();
    mTextureManager = true;
    mRenderer->InitPostProcessing();
    if (mOptions.window == SESSION_HIDDEN && !CreateTargets(width, height)) {
        std::fprintf(stderr, "%s: cannot make a %dx%d framebuffer\n", mOptions.program, width,
                     height);
        return 1;
    }
    cColor black(0.0f, 0.0f, 0.0f, 1.0f);
    mRenderer->BeginScene();
    mRenderer->Clear(black);
    mRenderer->EndScene();
    mRenderer->Present();
    Step(SESSION_STEP_TARGETS);
    return 0;
}

// Our own colour and depth buffers, bound for every draw that follows. With
// samples, the colour is a texture, so that the mesh pass can start its
// multisampled target from the frame drawn so far.
bool DemoSession::CreateTargets(int width, int height) {
    // At most what the GL offers; none at all draws as the window would.
    GLint offered = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &offered);
    const int samples = std::max(0, std::min<int>(mOptions.samples, offered));
    if (samples == 0) {
        return CreateFramebuffer(width, height, 0, 0) != 0;
    }
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    const int32_t texture = textures->CreateTexture("frame", width, height, true, false);
    mMeshPass.width = width;
    mMeshPass.height = height;
    mMeshPass.wholeFrame = mOptions.wholeFrameMeshPass;
    mMeshPass.frameTexture = textures->GetTexture(texture).mGLTexture;
    glBindTexture(GL_TEXTURE_2D, mMeshPass.frameTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    mMeshPass.meshTarget = CreateFramebuffer(width, height, samples, 0);
    mMeshPass.frameTarget = CreateFramebuffer(width, height, 0, mMeshPass.frameTexture);
    mMeshPassOn = mMeshPass.meshTarget != 0 && mMeshPass.frameTarget != 0;
    return mMeshPassOn;
}

// Copies the frame so far into every sample of the multisampled target (a
// blit cannot write a multisampled framebuffer) and sets its depth to the
// far plane; the meshes then draw there. Only the pixels the meshes can reach
// are copied, and resolved back by End: the rest of the frame target is
// already the frame.
void DemoSession::cMultisampledMeshes::Begin(const MeshPoints* meshes, int count) {
    GLint viewport[4] = {0, 0, width, height};
    glGetIntegerv(GL_VIEWPORT, viewport);
    rect = PixelRect{0, 0, width, height};
    if (meshes && !wholeFrame) {
        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        // Two pixels: the rasteriser snaps vertices to a fraction of a pixel,
        // and a multisampled edge touches the pixels its samples fall in.
        rect = PointsOnScreen(projection, viewport, meshes, count, 2);
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, meshTarget);
    if (rect.width == 0 || rect.height == 0) {
        return;
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glUseProgram(0);
    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect.x, rect.y, rect.width, rect.height);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    // The copy also clears the depth, which no layer before the meshes
    // writes: a quad on the far plane, always passing, costs less than a
    // clear of its own, which a scissor makes a second quad.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glDepthRange(0.0, 1.0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, frameTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, 1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.0f, 1.0f, 1.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.0f, 1.0f, 1.0f);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

// Resolves the meshes' pixels into the frame's target, where the later
// layers draw.
void DemoSession::cMultisampledMeshes::End() {
    if (rect.width > 0 && rect.height > 0) {
        glPushAttrib(GL_SCISSOR_BIT);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, meshTarget);
        glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, frameTarget);
        const int x1 = rect.x + rect.width, y1 = rect.y + rect.height;
        glBlitFramebufferEXT(rect.x, rect.y, x1, y1, rect.x, rect.y, x1, y1, GL_COLOR_BUFFER_BIT,
                             GL_NEAREST);
        glPopAttrib();
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, frameTarget);
}

int DemoSession::OpenAudio() {
    if (AudioFailed(audio::System_Create(&mSystem))) {
        return kStatusAudio;
    }
    uint32_t version = 0;
    if (AudioFailed(mSystem->getVersion(&version))) {
        return kStatusAudio;
    }
    if (version < kRequiredAudioVersion) {
        std::fprintf(
            tzm::MessageStream(),
            "Error!  You are using an old version of FMOD %08x.  This program requires %08x\n",
            version, kRequiredAudioVersion);
        return kStatusAudio;
    }
    const uint32_t flags = mOptions.silentAudio ? audio::INIT_SILENT_OUTPUT : audio::INIT_NORMAL;
    if (AudioFailed(mSystem->init(1, flags, nullptr))) {
        return kStatusAudio;
    }
    Step(SESSION_STEP_AUDIO);

    // The line names the file as an absolute path: which folder start-up
    // chose is what a user needs to know when the music is not there.
    const std::string absolute = platform::AbsoluteDataPath(music_url);
    std::string path;
    const platform::DataPathResult resolved = platform::ResolveDataPath(music_url, &path);
    if (resolved != platform::DATAPATH_OK) {
        // A FIFO is never opened (it would block); a folder or an unreadable
        // file is what the stream calls a bad file.
        AudioFailed(resolved == platform::DATAPATH_MISSING ? audio::RESULT_ERR_FILE_NOTFOUND
                                                           : audio::RESULT_ERR_FILE_BAD,
                    absolute.c_str());
        return kStatusAudio;
    }
    if (AudioFailed(mSystem->createStream(path.c_str(), kStreamMode, nullptr, &mSound),
                    absolute.c_str())) {
        return kStatusAudio;
    }
    Step(SESSION_STEP_STREAM);
    return 0;
}

int DemoSession::StartMusic() {
    assert(IsOpen() && mSound && "DemoSession::StartMusic(): No music stream open.");
    if (AudioFailed(mSystem->playSound(-1, mSound, false, &mChannel))) {
        Close();
        return kStatusAudio;
    }
    Step(SESSION_STEP_PLAYING);
    return 0;
}

int DemoSession::Close() {
    int status = 0;
    DestroySyncStage(mResources);

    // Every audio object is released even after a failure, so that the
    // output device is closed; only the first failure is reported.
    if (mSound) {
        if (AudioFailed(mSound->release())) {
            status = kStatusAudio;
        }
        mSound = nullptr;
        mChannel = nullptr;
    }
    if (mSystem) {
        const audio::Result closed = mSystem->close();
        if (status == 0 && AudioFailed(closed)) {
            status = kStatusAudio;
        }
        const audio::Result released = mSystem->release();
        if (status == 0 && AudioFailed(released)) {
            status = kStatusAudio;
        }
        mSystem = nullptr;
    }

    ReleaseMeshStage(mResources);
    mResources = DemoResources();
    if (mTextureManager) {
        tSingleton<cTextureManager>::DestroySingleton();
        mTextureManager = false;
    }
    if (mRenderer) {
        // Our framebuffer and the targets go with the context.
        mRenderer->Shutdown();
        tSingleton<cRenderer>::DestroySingleton();
        mRenderer = nullptr;
    }
    mMeshPass = cMultisampledMeshes();
    mMeshPassOn = false;
    // After the last line a teardown can print.
    tzm::SetMessageStream(stdout);
    return status;
}

void DemoSession::DrawFrame(double row, double t) {
    cColor black(0.0f, 0.0f, 0.0f, 1.0f);
    mRenderer->BeginScene();
    mRenderer->Clear(black);
    DrawDemoFrame(mResources, row, t, DRAW_VISIBLE, mMeshPassOn ? &mMeshPass : nullptr);
    mRenderer->EndScene();
}
