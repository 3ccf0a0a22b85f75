#pragma once
// The demo's resources: the sync device and its 29 tracks, the noise program,
// 33 images and 5 meshes, created at fixed places in the start-up and held for
// the whole run. Main thread, GL context current, texture manager created.
//
// Missing assets are reported, one line each on standard error naming the
// path, and the stage fails; the caller stops before the music starts.
#include "3DObject.h"
#include "DemoTracks.h"
#include "Tunnels.h"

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
extern const char* const kTunnelTexturePaths[kTunnelTextureCount];
extern const char* const kOverlayImagePaths[kOverlayImageCount];

struct DemoResources {
    sync_device* device = nullptr;
    const sync_track* tracks[TRACK_COUNT] = {};

    unsigned int noiseProgram = 0;
    int tunnelTextures[kTunnelTextureCount] = {-1, -1, -1};
    int overlayImages[kOverlayImageCount] = {};
    int logo = -1;
    int sepiaBackground = -1;
    int blurredBackground = -1;
    int buildings = -1;
    int vignette = -1;

    // Owned for the whole run; not released one by one at the end.
    tzm::c3DObject::cRenderObject* hat = nullptr;
    tzm::c3DObject::cRenderObject* letterK = nullptr;
    tzm::c3DObject::cRenderObject* letterO = nullptr;
    tzm::c3DObject::cRenderObject* letterV = nullptr;
    // The wobble box is deformed every frame it shows; its vertices and its
    // render object's arrays are rewritten in place, never reallocated.
    tzm::c3DObject* box = nullptr;
    tzm::c3DObject::cRenderObject* boxRender = nullptr;
    // The box's own vertex colours, 4 per vertex, as read: the light scales
    // them into boxRender's colours every frame.
    std::vector<float> boxColours;
};

// Starts every line the stages and reloads below print ("Demo" until set);
// program must outlive them. Main thread.
void SetAssetProgram(const char* program);

// Creates the sync device with base "sync" and fetches the 29 tracks from the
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
// Loads the 33 images in their fixed order; false after one line per image
// that cannot be loaded.
bool LoadImageStage(DemoResources& resources);
// Loads the 5 meshes and builds their render objects; false after one line
// per mesh that cannot be read and per clip image that cannot be loaded.
bool LoadMeshStage(DemoResources& resources);

// The edit mode's hot reload of one file under data/, named as the watcher
// reports it ("data/..."): an image the texture manager holds (decoded again
// into the same id), one of the five meshes (its render object replaced), or
// the shader pair (the program replaced). Whatever does not load keeps the
// old one: ASSET_FAILED, with *error one line naming the file (a mesh or
// shader after the same lines the start-up prints; an image prints nothing,
// its one line is *error). ASSET_UNUSED for a file the demo does not read.
enum AssetReload {
    ASSET_UNUSED,
    ASSET_RELOADED,
    ASSET_FAILED,
};
AssetReload ReloadDemoAsset(DemoResources& resources, const std::string& path, std::string* error);

// Frees the meshes and render objects. The process would release them at
// exit anyway; doing it at teardown keeps leak checks meaningful.
void ReleaseMeshStage(DemoResources& resources);
