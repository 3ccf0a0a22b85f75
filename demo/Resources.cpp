#include "Resources.h"

#include "GL.h"
#include "RegularFile.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"
#include "device.h"

#include <unistd.h>

#include <cstdio>
#include <string>

using tzm::c3DObject;
using tzm::cRenderer;
using tzm::cTextureManager;
using tzm::tSingleton;

const char* const kTunnelTexturePaths[kTunnelTextureCount] = {
    "data/tunnel/tunnel1.png",
    "data/tunnel/tex6.png",
    "data/tunnel/tex9.png",
};

const char* const kOverlayImagePaths[kOverlayImageCount] = {
    "data/PUB.png",
    "data/titlescreen.png",
    "data/ravirozuriz.png",
    "data/features.png",
    "data/facilities.png",
    "data/endscreen.png",
    "data/endscreen_okendthedemo.png",
    "data/endscreen_now.png",
    "data/endscreen_merde.png",
    "data/cred_amber.png",
    "data/cred_jade.png",
    "data/cred_onyx.png",
    "data/cred_topaz.png",
    "data/greet_alder.png",
    "data/greet_cedar.png",
    "data/greet_birch.png",
    "data/greet_maple.png",
    "data/greet_rowan.png",
    "data/greet_hazel.png",
    "data/greet_fir.png",
    "data/greet_elm.png",
    "data/greet_oak.png",
    "data/greet_yew.png",
    "data/greet_larch.png",
    "data/greet_teak.png",
};

namespace {

const char* const kVertexShaderPath = "data/shaders/default.vs";
const char* const kNoiseShaderPath = "data/shaders/noise.fs";

bool Readable(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    std::fclose(file);
    return true;
}

// One image; false, after its line, when it cannot be loaded.
bool LoadImage(cTextureManager* textures, const char* path, int* id) {
    *id = textures->LoadTexture(path, false);
    if (*id < 0) {
        std::fprintf(stderr, "Demo: cannot load image %s\n", path);
        return false;
    }
    return true;
}

c3DObject* LoadMesh(const char* path) {
    c3DObject* mesh = c3DObject::CreateFromLWO2(path);
    if (!mesh) {
        std::fprintf(stderr, "Demo: cannot load mesh %s\n", path);
    }
    return mesh;
}

// A mesh kept only as its render object.
bool LoadStaticMesh(const char* path, c3DObject::cRenderObject** render) {
    c3DObject* mesh = LoadMesh(path);
    if (!mesh) {
        return false;
    }
    *render = mesh->CreateRenderObject();
    delete mesh;
    return true;
}

// The device keeps every unreadable track file quiet: the track is empty. A
// missing file is an ordinary empty track, but one that is there and still
// cannot be read (a folder, a FIFO) is surely a mistake, so it is named.
void NameUnreadableTrackFile(const char* name) {
    const std::string path = std::string("sync_") + name + ".track";
    if (access(path.c_str(), F_OK) != 0) {
        return;
    }
    std::string reason;
    FILE* file = platform::OpenRegularFile(path.c_str(), &reason);
    if (file) {
        std::fclose(file);
        return;
    }
    std::fprintf(stderr, "Demo: track file %s: %s; the track is empty\n", path.c_str(),
                 reason.c_str());
}

} // namespace

bool CreateSyncStage(DemoResources& resources) {
    resources.device = sync_create_device("sync");
    if (!resources.device) {
        return false;
    }
    for (int i = 0; i < TRACK_COUNT; ++i) {
        resources.tracks[i] = sync_get_track(resources.device, kTrackNames[i]);
        if (resources.tracks[i] && resources.tracks[i]->num_keys == 0) {
            NameUnreadableTrackFile(kTrackNames[i]);
        }
    }
    return true;
}

void DestroySyncStage(DemoResources& resources) {
    if (resources.device) {
        sync_destroy_device(resources.device);
        resources.device = nullptr;
    }
}

bool CreateShaderStage(DemoResources& resources) {
    bool ok = true;
    for (const char* path : {kVertexShaderPath, kNoiseShaderPath}) {
        if (!Readable(path)) {
            std::fprintf(stderr, "Demo: cannot read shader %s\n", path);
            ok = false;
        }
    }
    if (!ok) {
        return false;
    }
    resources.noiseProgram = tSingleton<cRenderer>::GetSingleton()->CreateShader(
        kVertexShaderPath, kNoiseShaderPath, true);
    glUseProgram(0);
    return true;
}

bool LoadImageStage(DemoResources& resources) {
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    bool ok = true;
    for (int i = 0; i < kTunnelTextureCount; ++i) {
        ok &= LoadImage(textures, kTunnelTexturePaths[i], &resources.tunnelTextures[i]);
    }
    for (int i = 0; i < kOverlayImageCount; ++i) {
        ok &= LoadImage(textures, kOverlayImagePaths[i], &resources.overlayImages[i]);
    }
    ok &= LoadImage(textures, "data/kovlogo.png", &resources.logo);
    ok &= LoadImage(textures, "data/sepia-bg.png", &resources.sepiaBackground);
    ok &= LoadImage(textures, "data/bgBlurredMotion_edit.png", &resources.blurredBackground);
    ok &= LoadImage(textures, "data/bygningerloop.png", &resources.buildings);
    ok &= LoadImage(textures, "data/vignette1.png", &resources.vignette);
    return ok;
}

bool LoadMeshStage(DemoResources& resources) {
    bool ok = true;
    ok &= LoadStaticMesh("data/hat.lwo", &resources.hat);
    ok &= LoadStaticMesh("data/k.lwo", &resources.letterK);
    ok &= LoadStaticMesh("data/o.lwo", &resources.letterO);
    ok &= LoadStaticMesh("data/v.lwo", &resources.letterV);
    resources.box = LoadMesh("data/subdivbox.lwo");
    if (resources.box) {
        resources.box->BackupVertices();
        resources.boxRender = resources.box->CreateRenderObject();
    } else {
        ok = false;
    }
    return ok;
}

void ReleaseMeshStage(DemoResources& resources) {
    delete resources.hat;
    delete resources.letterK;
    delete resources.letterO;
    delete resources.letterV;
    delete resources.boxRender;
    delete resources.box;
    resources.hat = resources.letterK = resources.letterO = resources.letterV = nullptr;
    resources.boxRender = nullptr;
    resources.box = nullptr;
}

int LoadDemoResources(DemoResources& resources) {
    if (!CreateSyncStage(resources)) {
        return -1;
    }
    // Every stage runs, so that one run names every missing file.
    bool ok = CreateShaderStage(resources);
    ok &= LoadImageStage(resources);
    ok &= LoadMeshStage(resources);
    return ok ? 0 : 1;
}
