#include "Resources.h"

#include "GL.h"
#include "RegularFile.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"
#include "device.h"

#include "Printable.h"
#include "ResourceFolder.h"

#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <set>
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

// Starts every asset line (SetAssetProgram). A process-wide name, like the
// program name C's err() prints: the track files' line comes from inside the
// sync device's read callback, which has no session to ask.
const char* gAssetProgram = "Demo";

// One line for an asset that did not load: what is wrong with its path, or,
// when the file is there, that its contents were refused.
void ReportAsset(const char* kind, const std::string& name, const char* refused) {
    std::string path;
    const platform::DataPathResult result = platform::ResolveDataPath(name, &path);
    const std::string what = result == platform::DATAPATH_OK
                                 ? name + ": " + refused
                                 : platform::DataPathProblem(name, result);
    // Image names come from inside meshes: any bytes, any length.
    std::fprintf(stderr, "%s: cannot load %s %s\n", gAssetProgram, kind,
                 platform::Printable(what, platform::kMaxPrintedPathBytes + 64).c_str());
}

// One image; false, after its line, when it cannot be loaded.
bool LoadImage(cTextureManager* textures, const char* path, int* id) {
    std::string error;
    *id = textures->LoadTexture(path, false, &error);
    if (*id < 0) {
        std::fprintf(stderr, "%s: cannot load image %s\n", gAssetProgram, error.c_str());
        return false;
    }
    return true;
}

// Loads a mesh with its clip images. Each image that cannot be loaded is
// named once (the letters share theirs) and clears imagesOk: an untextured
// mesh is as wrong as a missing one.
class cMeshLoader {
  public:
    c3DObject* Load(const char* path) {
        cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
        c3DObject* mesh =
            c3DObject::CreateFromLWO2(path, [this, textures](const std::string& image) {
                std::string error;
                const int32_t id = textures->LoadTexture(image, false, &error);
                if (id < 0) {
                    mImagesOk = false;
                    if (mReported.insert(image).second) {
                        std::fprintf(stderr, "%s: cannot load image %s\n", gAssetProgram,
                                     error.c_str());
                    }
                }
                return id;
            });
        if (!mesh) {
            ReportAsset("mesh", path, "not an LWO2 mesh we can read");
        }
        return mesh;
    }

    // A mesh kept only as its render object.
    bool LoadStatic(const char* path, c3DObject::cRenderObject** render) {
        c3DObject* mesh = Load(path);
        if (!mesh) {
            return false;
        }
        *render = mesh->CreateRenderObject();
        delete mesh;
        return true;
    }

    bool ImagesOk() const { return mImagesOk; }

  private:
    std::set<std::string> mReported;
    bool mImagesOk = true;
};

// Track files go through the data path rule too: a FIFO or a folder named
// like a track is never opened (reading a FIFO would block the start-up).
void* OpenTrackFile(const char* name, const char* mode) {
    std::string path;
    if (platform::ResolveDataPath(name, &path) != platform::DATAPATH_OK) {
        return nullptr;
    }
    (void)mode; // track files are only ever read
    return platform::OpenRegularFile(path.c_str());
}

size_t ReadTrackFile(void* dest, size_t size, size_t count, void* stream) {
    return std::fread(dest, size, count, static_cast<FILE*>(stream));
}

int CloseTrackFile(void* stream) {
    return std::fclose(static_cast<FILE*>(stream));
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
    std::fprintf(stderr, "%s: track file %s: %s; the track is empty\n", gAssetProgram, path.c_str(),
                 reason.c_str());
}

} // namespace

void SetAssetProgram(const char* program) {
    assert(program && "SetAssetProgram(): The name must not be null.");
    gAssetProgram = program;
}

bool CreateSyncStage(DemoResources& resources) {
    const bool fromFiles = resources.device == nullptr;
    if (fromFiles) {
        resources.device = sync_create_device(kTrackBase);
        if (!resources.device) {
            return false;
        }
        // Without track files every track is 0: the demo plays, but shows
        // almost nothing, so say why.
        if (!platform::HasFileLike("", kTrackFilePrefix, kTrackFileSuffix)) {
            std::fprintf(stderr, "%s: no track files (sync_*.track) in %s: every track is 0\n",
                         gAssetProgram, platform::WorkingFolder().c_str());
        }
        const sync_io_cb io = {OpenTrackFile, ReadTrackFile, CloseTrackFile};
        sync_set_io_cb(resources.device, &io);
    }
    for (int i = 0; i < TRACK_COUNT; ++i) {
        resources.tracks[i] = sync_get_track(resources.device, kTrackNames[i]);
        if (fromFiles && resources.tracks[i] && resources.tracks[i]->num_keys == 0) {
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

bool CreateShaderStage(DemoResources& resources, std::string* error) {
    bool ok = true;
    for (const char* name : {kVertexShaderPath, kNoiseShaderPath}) {
        std::string path;
        const platform::DataPathResult resolved = platform::ResolveDataPath(name, &path);
        if (resolved != platform::DATAPATH_OK) {
            ReportAsset("shader", name, "");
            if (ok && error != nullptr) {
                *error = platform::DataPathProblem(name, resolved);
            }
            ok = false;
        }
    }
    if (!ok) {
        return false;
    }
    std::vector<std::string> problems;
    const GLuint program = tSingleton<cRenderer>::GetSingleton()->CreateShader(
        kVertexShaderPath, kNoiseShaderPath, true, &problems);
    glUseProgram(0);
    // The loader prints the GL's logs and returns a program whatever they
    // say; a noise layer that does not draw would pass unnoticed, so a
    // shader that does not compile, or a pair that does not link, stops here
    // with the compiler's first error: FILE:LINE: text.
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "%s: cannot load shader %s\n", gAssetProgram, problem.c_str());
        if (ok && error != nullptr) {
            *error = problem;
        }
        ok = false;
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (ok && linked != GL_TRUE) {
        std::fprintf(stderr, "%s: cannot load shader %s with %s: they do not link\n", gAssetProgram,
                     kVertexShaderPath, kNoiseShaderPath);
        if (error != nullptr) {
            *error = std::string(kNoiseShaderPath) + ": does not link with " + kVertexShaderPath;
        }
        ok = false;
    }
    if (!ok) {
        glDeleteProgram(program);
        return false;
    }
    resources.noiseProgram = program;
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

namespace {

// The box is deformed from its rest shape and lit from its own colours, so
// both are kept when it is taken in.
void AdoptBox(DemoResources& resources, c3DObject* box) {
    box->BackupVertices();
    resources.box = box;
    resources.boxRender = box->CreateRenderObject();
    const float* colours = resources.boxRender->mColors;
    resources.boxColours.assign(colours, colours + size_t(resources.boxRender->mNumVertices) * 4);
}

} // namespace

bool LoadMeshStage(DemoResources& resources) {
    cMeshLoader loader;
    bool ok = true;
    ok &= loader.LoadStatic("data/hat.lwo", &resources.hat);
    ok &= loader.LoadStatic("data/k.lwo", &resources.letterK);
    ok &= loader.LoadStatic("data/o.lwo", &resources.letterO);
    ok &= loader.LoadStatic("data/v.lwo", &resources.letterV);
    c3DObject* box = loader.Load("data/subdivbox.lwo");
    if (box) {
        AdoptBox(resources, box);
    } else {
        ok = false;
    }
    return ok && loader.ImagesOk();
}

namespace {

// A mesh for a reload. The reader gives what it could read of a damaged
// file; a file cut before its first polygon (a save caught half-way) would
// make the mesh vanish, so it is refused and the old one stays.
c3DObject* LoadWholeMesh(cMeshLoader& loader, const std::string& path, std::string* error) {
    c3DObject* mesh = loader.Load(path.c_str());
    if (mesh && mesh->mPolygons.empty()) {
        std::fprintf(stderr, "%s: cannot load mesh %s: it has no polygons\n", gAssetProgram,
                     path.c_str());
        delete mesh;
        mesh = nullptr;
    }
    if (!mesh) {
        *error = path + ": not an LWO2 mesh we can read; the old one stays";
    }
    return mesh;
}

} // namespace

AssetReload ReloadDemoAsset(DemoResources& resources, const std::string& path, std::string* error) {
    if (path == kVertexShaderPath || path == kNoiseShaderPath) {
        const unsigned int old = resources.noiseProgram;
        if (!CreateShaderStage(resources, error)) {
            return ASSET_FAILED;
        }
        glDeleteProgram(old);
        return ASSET_RELOADED;
    }

    struct Mesh {
        const char* path;
        c3DObject::cRenderObject** render;
    };
    const Mesh meshes[] = {
        {"data/hat.lwo", &resources.hat},
        {"data/k.lwo", &resources.letterK},
        {"data/o.lwo", &resources.letterO},
        {"data/v.lwo", &resources.letterV},
    };
    for (const Mesh& mesh : meshes) {
        if (path == mesh.path) {
            cMeshLoader loader;
            c3DObject* loaded = LoadWholeMesh(loader, path, error);
            if (!loaded) {
                return ASSET_FAILED;
            }
            delete *mesh.render;
            *mesh.render = loaded->CreateRenderObject();
            delete loaded;
            return ASSET_RELOADED;
        }
    }
    if (path == "data/subdivbox.lwo") {
        cMeshLoader loader;
        c3DObject* box = LoadWholeMesh(loader, path, error);
        if (!box) {
            return ASSET_FAILED;
        }
        delete resources.boxRender;
        delete resources.box;
        AdoptBox(resources, box);
        return ASSET_RELOADED;
    }

    // Images, and the meshes' clip images, by the name they were loaded under.
    cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
    for (int32_t id = 0; id < textures->GetTextureCount(); ++id) {
        const cTextureManager::cTexture& record = textures->GetTexture(id);
        if (record.mLoadedFromFile && !record.mDestroyed && record.mName == path) {
            // One line says what is wrong (the caller prints it): a missing
            // file is "no such file", never also "cannot decode".
            std::string problem;
            if (!textures->ReloadTexture(id, &problem)) {
                *error = problem + "; the old one stays";
                return ASSET_FAILED;
            }
            return ASSET_RELOADED;
        }
    }
    return ASSET_UNUSED;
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
    resources.boxColours.clear();
}
