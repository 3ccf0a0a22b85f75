#include "Resources.h"

#include "GL.h"
#include "RegularFile.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"
#include "device.h"

#include "Printable.h"
#include "ResourceFolder.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>

using tzm::c3DObject;
using tzm::cRenderer;
using tzm::cTextureManager;
using tzm::tSingleton;

namespace {

const char* const kVertexShaderPath = "data/shaders/default.vs";
const char* const kNoiseShaderPath = "data/shaders/noise.fs";

// Starts every asset line (SetAssetProgram). A process-wide name, like the
// program name C's err() prints: the track files' line comes from inside the
// sync device's read callback, which has no session to ask.
const char* gAssetProgram = "Demo";

std::vector<DemoAsset> BuildAssetTable() {
    std::vector<DemoAsset> table = {
        {kNoiseShaderPath, DEMO_ASSET_SHADER, 0},
        {kVertexShaderPath, DEMO_ASSET_SHADER, 0},
        {"data/hat.lwo", DEMO_ASSET_MESH, MESH_HAT},
        {"data/k.lwo", DEMO_ASSET_MESH, MESH_LETTER_K},
        {"data/o.lwo", DEMO_ASSET_MESH, MESH_LETTER_O},
        {"data/v.lwo", DEMO_ASSET_MESH, MESH_LETTER_V},
        {"data/subdivbox.lwo", DEMO_ASSET_MESH, MESH_BOX},
    };
    const char* const tunnels[kTunnelTextureCount] = {
        "data/tunnel/tunnel1.png",
        "data/tunnel/tex6.png",
        "data/tunnel/tex9.png",
    };
    for (int i = 0; i < kTunnelTextureCount; ++i) {
        table.push_back({tunnels[i], DEMO_ASSET_IMAGE, IMAGE_TUNNEL_FIRST + i});
    }
    // Pages, credits and greetings, by the overlay track's index.
    const char* const overlays[kOverlayImageCount] = {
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
    for (int i = 0; i < kOverlayImageCount; ++i) {
        table.push_back({overlays[i], DEMO_ASSET_IMAGE, IMAGE_OVERLAY_FIRST + i});
    }
    table.push_back({"data/kovlogo.png", DEMO_ASSET_IMAGE, IMAGE_LOGO});
    table.push_back({"data/sepia-bg.png", DEMO_ASSET_IMAGE, IMAGE_SEPIA_BACKGROUND});
    table.push_back({"data/bgBlurredMotion_edit.png", DEMO_ASSET_IMAGE, IMAGE_BLURRED_BACKGROUND});
    table.push_back({"data/bygningerloop.png", DEMO_ASSET_IMAGE, IMAGE_BUILDINGS});
    table.push_back({"data/vignette1.png", DEMO_ASSET_IMAGE, IMAGE_VIGNETTE});
    return table;
}

} // namespace

const std::vector<DemoAsset>& DemoAssetTable() {
    static const std::vector<DemoAsset> table = BuildAssetTable();
    return table;
}

DemoResources::DemoResources() {
    std::fill(std::begin(images), std::end(images), -1);
}

namespace {

// One line for a shader file that does not resolve.
void ReportShader(const std::string& name) {
    std::string path;
    const platform::DataPathResult result = platform::ResolveDataPath(name, &path);
    std::fprintf(stderr, "%s: cannot load shader %s\n", gAssetProgram,
                 platform::Printable(platform::DataPathProblem(name, result),
                                     platform::kMaxPrintedPathBytes + 64)
                     .c_str());
}

// Loads a mesh with its clip images, each added to the session's asset table
// once. Each image that cannot be loaded is named once (the letters share
// theirs) and clears imagesOk: an untextured mesh is as wrong as a missing
// one.
class cMeshLoader {
  public:
    explicit cMeshLoader(DemoResources& resources) : mResources(resources) {}

    std::unique_ptr<c3DObject> Load(const std::string& path) {
        cTextureManager* textures = tSingleton<cTextureManager>::GetSingleton();
        std::string unreadable;
        std::unique_ptr<c3DObject> mesh = c3DObject::CreateFromLWO2(
            path,
            [this, textures](const std::string& image) {
                std::string error;
                const int32_t id = textures->LoadTexture(image, false, &error);
                if (id < 0) {
                    mImagesOk = false;
                    if (mReported.insert(image).second) {
                        std::fprintf(stderr, "%s: cannot load image %s\n", gAssetProgram,
                                     error.c_str());
                    }
                } else {
                    AddClipImage(image, id);
                }
                return id;
            },
            &unreadable);
        if (!mesh) {
            // Image names come from inside meshes: any bytes, any length.
            const std::string what =
                unreadable.empty() ? path + ": not an LWO2 mesh we can read" : unreadable;
            std::fprintf(stderr, "%s: cannot load mesh %s\n", gAssetProgram,
                         platform::Printable(what, platform::kMaxPrintedPathBytes + 64).c_str());
        }
        return mesh;
    }

    bool ImagesOk() const { return mImagesOk; }

  private:
    void AddClipImage(const std::string& image, int32_t id) {
        for (const DemoAsset& asset : mResources.assets) {
            if (asset.path == image) {
                return;
            }
        }
        mResources.assets.push_back({image, DEMO_ASSET_CLIP_IMAGE, id});
    }

    DemoResources& mResources;
    std::set<std::string> mReported;
    bool mImagesOk = true;
};

// The device keeps every unreadable track file quiet: the track is empty. A
// missing file is an ordinary empty track, but one that is there and still
// cannot be read (a folder, a FIFO) is surely a mistake, so it is named.
void NameUnreadableTrackFile(const char* name) {
    const std::string path = std::string(kTrackFilePrefix) + name + kTrackFileSuffix;
    std::string reason;
    platform::FileProblem problem = platform::FILE_OK;
    FILE* file = platform::OpenRegularFile(path.c_str(), &reason, nullptr, &problem);
    if (file) {
        std::fclose(file);
        return;
    }
    if (problem == platform::FILE_MISSING) {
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
        // Track files go through the regular-file rule too: a FIFO or a
        // folder named like a track is never opened (reading a FIFO would
        // block the start-up).
        const sync_io_cb io = {platform::OpenRegularFileHook, platform::ReadFileHook,
                               platform::CloseFileHook};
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
            ReportShader(name);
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
    for (const DemoAsset& asset : resources.assets) {
        if (asset.kind != DEMO_ASSET_IMAGE) {
            continue;
        }
        std::string error;
        resources.images[asset.slot] = textures->LoadTexture(asset.path, false, &error);
        if (resources.images[asset.slot] < 0) {
            std::fprintf(stderr, "%s: cannot load image %s\n", gAssetProgram, error.c_str());
            ok = false;
        }
    }
    return ok;
}

namespace {

// Puts a loaded mesh in its slot: a render object with its own colours kept
// to light it from, and for the box the mesh too, with its rest shape, since
// it is deformed from it.
void AdoptMesh(DemoResources& resources, int slot, std::unique_ptr<c3DObject> mesh) {
    if (slot != MESH_BOX) {
        resources.meshes[slot] = mesh->CreateRenderObject();
        const c3DObject::cRenderObject& object = *resources.meshes[slot];
        resources.meshColours[slot].assign(object.mColors,
                                           object.mColors + size_t(object.mNumVertices) * 4);
        return;
    }
    mesh->BackupVertices();
    resources.meshes[MESH_BOX] = mesh->CreateRenderObject();
    resources.box = std::move(mesh);
    const float* colours = resources.meshes[MESH_BOX]->mColors;
    resources.boxColours.assign(colours,
                                colours + size_t(resources.meshes[MESH_BOX]->mNumVertices) * 4);
}

} // namespace

bool LoadMeshStage(DemoResources& resources) {
    cMeshLoader loader(resources);
    bool ok = true;
    // A copy: loading adds the clip images to the table.
    const std::vector<DemoAsset> table = resources.assets;
    for (const DemoAsset& asset : table) {
        if (asset.kind != DEMO_ASSET_MESH) {
            continue;
        }
        std::unique_ptr<c3DObject> mesh = loader.Load(asset.path);
        if (!mesh) {
            ok = false;
            continue;
        }
        AdoptMesh(resources, asset.slot, std::move(mesh));
    }
    return ok && loader.ImagesOk();
}

namespace {

// A mesh for a reload. The reader gives what it could read of a damaged
// file; a file cut before its first polygon (a save caught half-way) would
// make the mesh vanish, so it is refused and the old one stays.
std::unique_ptr<c3DObject> LoadWholeMesh(DemoResources& resources, const std::string& path,
                                         std::string* error) {
    cMeshLoader loader(resources);
    std::unique_ptr<c3DObject> mesh = loader.Load(path);
    if (mesh && mesh->mPolygons.empty()) {
        std::fprintf(stderr, "%s: cannot load mesh %s: it has no polygons\n", gAssetProgram,
                     path.c_str());
        mesh.reset();
    }
    if (!mesh) {
        *error = path + ": not an LWO2 mesh we can read; the old one stays";
    }
    return mesh;
}

} // namespace

AssetReload ReloadDemoAsset(DemoResources& resources, const std::string& path, std::string* error) {
    const DemoAsset* found = nullptr;
    for (const DemoAsset& asset : resources.assets) {
        if (asset.path == path) {
            found = &asset;
            break;
        }
    }
    if (found == nullptr) {
        return ASSET_UNUSED;
    }
    // Copied: a mesh's reload may add to the table.
    const DemoAsset asset = *found;
    switch (asset.kind) {
    case DEMO_ASSET_SHADER: {
        const unsigned int old = resources.noiseProgram;
        if (!CreateShaderStage(resources, error)) {
            return ASSET_FAILED;
        }
        glDeleteProgram(old);
        return ASSET_RELOADED;
    }
    case DEMO_ASSET_MESH: {
        std::unique_ptr<c3DObject> mesh = LoadWholeMesh(resources, path, error);
        if (!mesh) {
            return ASSET_FAILED;
        }
        AdoptMesh(resources, asset.slot, std::move(mesh));
        return ASSET_RELOADED;
    }
    case DEMO_ASSET_IMAGE:
    case DEMO_ASSET_CLIP_IMAGE: {
        const int32_t id =
            asset.kind == DEMO_ASSET_IMAGE ? resources.images[asset.slot] : asset.slot;
        // One line says what is wrong (the caller prints it): a missing
        // file is "no such file", never also "cannot decode".
        std::string problem;
        if (id < 0 || !tSingleton<cTextureManager>::GetSingleton()->ReloadTexture(id, &problem)) {
            *error = (id < 0 ? path + ": not loaded" : problem) + "; the old one stays";
            return ASSET_FAILED;
        }
        return ASSET_RELOADED;
    }
    }
    return ASSET_UNUSED;
}

std::vector<std::string> DemoAssetReloadPaths(const DemoResources& resources) {
    std::vector<std::string> paths;
    bool shaderListed = false;
    for (const DemoAsset& asset : resources.assets) {
        // The pair builds one program: reloading it once reads both.
        if (asset.kind == DEMO_ASSET_SHADER) {
            if (shaderListed) {
                continue;
            }
            shaderListed = true;
        }
        paths.push_back(asset.path);
    }
    return paths;
}

void ReleaseMeshStage(DemoResources& resources) {
    for (std::unique_ptr<c3DObject::cRenderObject>& mesh : resources.meshes) {
        mesh.reset();
    }
    resources.box.reset();
    resources.boxColours.clear();
    for (std::vector<float>& colours : resources.meshColours) {
        colours.clear();
    }
}
