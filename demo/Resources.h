#pragma once
// The demo's resources: the sync device and its 33 tracks, the noise program,
// 33 images and 5 meshes (with the images the meshes name), created at fixed
// places in the start-up from one asset table and held for the whole run.
// Main thread, GL context current, texture manager created.
//
// Missing assets are reported, one line each on standard error naming the
// path, and the stage fails; the caller stops before the music starts.
#include "3DObject.h"
#include "DemoTracks.h"
#include "Tunnels.h"

#include <memory>
#include <string>
#include <vector>

// The sync device's base name, and so the track files' names:
// "sync_" + track name + ".track", in the run folder.
const char* const kTrackBase = "sync";
const char* const kTrackFilePrefix = "sync_";
const char* const kTrackFileSuffix = ".track";

struct sync_device;
struct sync_track;

const int kTunnelTextureCount = 3;
const int kOverlayImageCount = 25;

// --- the asset table ---
// Every file the demo reads from data/ is one entry: its path, its kind, and
// the slot its loaded form goes to. Start-up, the reload of one file and
// "reload everything" all walk this one table; nothing else names an asset.

enum DemoAssetKind {
    DEMO_ASSET_SHADER, // the noise program's pair; slot 0 (one program)
    DEMO_ASSET_MESH,   // slot: a DemoMeshSlot
    DEMO_ASSET_IMAGE,  // slot: a DemoImageSlot
    // An image a mesh names (a clip image); slot: its texture id. Added to a
    // session's table as the meshes load.
    DEMO_ASSET_CLIP_IMAGE,
};

enum DemoImageSlot {
    IMAGE_TUNNEL_FIRST = 0,
    IMAGE_OVERLAY_FIRST = IMAGE_TUNNEL_FIRST + kTunnelTextureCount,
    IMAGE_LOGO = IMAGE_OVERLAY_FIRST + kOverlayImageCount,
    IMAGE_SEPIA_BACKGROUND,
    IMAGE_BLURRED_BACKGROUND,
    IMAGE_BUILDINGS,
    IMAGE_VIGNETTE,
    IMAGE_SLOT_COUNT,
};

// The box is kept as a mesh too: it is deformed every frame.
enum DemoMeshSlot {
    MESH_HAT,
    MESH_LETTER_K,
    MESH_LETTER_O,
    MESH_LETTER_V,
    MESH_BOX,
    MESH_SLOT_COUNT,
};

struct DemoAsset {
    std::string path; // "data/...", as the file watcher reports it
    DemoAssetKind kind;
    int slot;
};

// The fixed assets, in the order they load within their kind (images: the
// tunnels, the overlays, then the logo and the rest).
const std::vector<DemoAsset>& DemoAssetTable();

struct DemoResources {
    DemoResources();

    sync_device* device = nullptr;
    const sync_track* tracks[TRACK_COUNT] = {};

    // The table this session walks: the fixed assets, then each clip image
    // once, as the meshes name them.
    std::vector<DemoAsset> assets = DemoAssetTable();

    unsigned int noiseProgram = 0;
    // Texture ids by DemoImageSlot, -1 until loaded.
    int images[IMAGE_SLOT_COUNT];

    // Render objects by DemoMeshSlot, owned here; a reload replaces one
    // whole. The wobble box is deformed every frame it shows: its mesh is
    // kept too, and its vertices and its render object's arrays are
    // rewritten in place, never reallocated.
    std::unique_ptr<tzm::c3DObject::cRenderObject> meshes[MESH_SLOT_COUNT];
    std::unique_ptr<tzm::c3DObject> box;
    // The box's own vertex colours, 4 per vertex, as read: the light scales
    // them into its render object's colours every frame.
    std::vector<float> boxColours;
    // The hat's and the letters' own vertex colours, 4 per vertex, by
    // DemoMeshSlot (empty for the box): lit the same way as they turn.
    std::vector<float> meshColours[MESH_SLOT_COUNT];
};

// Starts every line the stages and reloads below print ("Demo" until set);
// program must outlive them. Main thread.
void SetAssetProgram(const char* program);

// Creates the sync device with base "sync" and fetches the 33 tracks from the
// working directory, through the data path rule (regular files only); says so
// in one line when there is no track file at all. False when the device
// cannot be created. When resources.device is already set (the edit mode's
// device holding the text source), the tracks are fetched from it instead
// and no file is read.
bool CreateSyncStage(DemoResources& resources);
void DestroySyncStage(DemoResources& resources);

// Builds the noise program; false (after one line per file) when a shader
// source is missing or unreadable, does not compile, or the pair does not link.
// A source that does not compile is named with the compiler's first error,
// "FILE:LINE: error: text"; error (when given) gets the first such line.
bool CreateShaderStage(DemoResources& resources, std::string* error = nullptr);
// Loads the table's 33 images in their order; false after one line per image
// that cannot be loaded.
bool LoadImageStage(DemoResources& resources);
// Loads the table's 5 meshes and builds their render objects, adding each
// clip image they name to resources.assets; false after one line per mesh
// that cannot be read and per clip image that cannot be loaded.
bool LoadMeshStage(DemoResources& resources);

// The edit mode's hot reload of one file under data/, named as the watcher
// reports it ("data/..."), found in resources.assets: an image or clip image
// (decoded again into the same id), one of the five meshes (its render object
// replaced), or the shader pair (the program replaced). Whatever does not load keeps the
// old one: ASSET_FAILED, with *error one line naming the file (a mesh or
// shader after the same lines the start-up prints; an image prints nothing,
// its one line is *error). ASSET_UNUSED for a file the demo does not read.
enum AssetReload {
    ASSET_UNUSED,
    ASSET_RELOADED,
    ASSET_FAILED,
};
AssetReload ReloadDemoAsset(DemoResources& resources, const std::string& path, std::string* error);
// The files "reload everything" reloads, one each, in table order: the
// shader pair as one file, every mesh and image, every clip image.
std::vector<std::string> DemoAssetReloadPaths(const DemoResources& resources);

// Frees the meshes and render objects before the resources go (at teardown,
// while the session still holds them).
void ReleaseMeshStage(DemoResources& resources);
