#include "Session.h"

#include "MusicClock.h"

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
    SetAssetProgram(mOptions.assetProgram);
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
    // A hidden window draws into targets of our own, left bound.
    std::string error;
    if (mOptions.window == SESSION_HIDDEN &&
        !mRenderer->CreateCaptureTargets(width, height, mOptions.samples, &error)) {
        std::fprintf(stderr, "%s: %s\n", mOptions.program, error.c_str());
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
    // After the last line a teardown can print.
    tzm::SetMessageStream(stdout);
    return status;
}
