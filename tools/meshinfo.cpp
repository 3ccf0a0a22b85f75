// meshinfo FILE...: reads LWO2 meshes the way the demo does and prints what
// it got, one figure a line, so that a mesh can be checked before it goes
// into data/. Clip images load through the texture manager, relative to the
// current folder as the demo loads them from its run folder; the hidden
// window that the texture manager needs is opened only for the first image.
// Without a display the geometry is still printed, with texture ids -1.
#include "3DObject.h"
#include "Printable.h"
#include "RegularFile.h"
#include "Renderer.h"
#include "Session.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void PrintUsage(FILE* out) {
    std::fprintf(out,
                 "usage: meshinfo FILE...\n"
                 "Reads each LWO2 mesh as the demo does and prints its vertex, polygon and\n"
                 "triangle counts, each surface with its colour and texture id, each image\n"
                 "clip with its texture id, and the bounding box. Clip images are looked up\n"
                 "relative to the current folder (run it where data/ is). Texture ids are -1\n"
                 "when an image cannot be loaded or no display is available.\n"
                 "Exit status: 0 when every file was read, 1 otherwise, 2 on a usage error.\n");
}

// The renderer and texture manager, made on the first clip image: the demo's
// session with a small hidden window, no music and no resources.
class cImageContext {
  public:
    int32_t Load(const std::string& path) {
        if (!mTried) {
            mTried = true;
            Open();
        }
        return mSession.IsOpen()
                   ? tzm::tSingleton<tzm::cTextureManager>::GetSingleton()->LoadTexture(path, false)
                   : -1;
    }

  private:
    void Open() {
        SessionOptions options;
        options.program = "meshinfo";
        options.window = SESSION_HIDDEN;
        options.width = 64;
        options.height = 36;
        options.music = false;
        options.resources = false;
        // Without a display the session says so in one line; the geometry
        // is still printed, with texture ids -1.
        mSession.Open(options);
    }

    bool mTried = false;
    DemoSession mSession;
};

void PrintMesh(const char* name, const tzm::c3DObject& mesh) {
    std::printf("file: %s\n", platform::Printable(name, platform::kMaxPrintedPathBytes).c_str());
    std::printf("vertices: %zu\n", mesh.mVertices.size());
    std::printf("polygons: %zu\n", mesh.mPolygons.size());
    size_t triangles = 0;
    for (const tzm::c3DObject::cPolygon& polygon : mesh.mPolygons) {
        triangles += polygon.mIndices.size() == 3 ? 1 : 0;
    }
    std::printf("triangles: %zu\n", triangles);
    std::printf("surfaces: %zu\n", mesh.mSurfaces.size());
    for (size_t i = 0; i < mesh.mSurfaces.size(); ++i) {
        const tzm::c3DObject::cSurface& surface = mesh.mSurfaces[i];
        // Names come from the file: any bytes, any length.
        std::printf("surface %zu name: %s\n", i, platform::Printable(surface.mName).c_str());
        std::printf("surface %zu color: %g %g %g %g\n", i, surface.mColor.r, surface.mColor.g,
                    surface.mColor.b, surface.mColor.a);
        std::printf("surface %zu texture: %d\n", i, surface.mTextureId);
    }
    std::printf("clips: %zu\n", mesh.mClipTextures.size());
    for (size_t i = 0; i < mesh.mClipTextures.size(); ++i) {
        std::printf("clip %zu index: %d\n", i, mesh.mClipTextures[i].mClipIndex);
        std::printf("clip %zu texture: %d\n", i, mesh.mClipTextures[i].mTextureId);
    }
    if (mesh.mVertices.empty()) {
        std::printf("bounds: none\n");
        return;
    }
    tzm::cVector3 low(FLT_MAX, FLT_MAX, FLT_MAX);
    tzm::cVector3 high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const tzm::c3DObject::cVertex& vertex : mesh.mVertices) {
        const tzm::cVector3& p = vertex.mPosition;
        low = tzm::cVector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = tzm::cVector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    std::printf("bounds min: %g %g %g\n", low.x, low.y, low.z);
    std::printf("bounds max: %g %g %g\n", high.x, high.y, high.z);
}

// Why path cannot be read as LWO2, judged from its first 12 bytes (the IFF
// form header), or empty when the header is that of an LWO2 file. The reader
// refuses all of these alike; the user is told which one it was.
std::string HeaderProblem(const char* path) {
    std::string reason;
    FILE* file = platform::OpenRegularFile(path, &reason);
    if (!file) {
        return reason;
    }
    unsigned char header[12];
    const size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (got < sizeof header) {
        return "is too short for an LWO2 file (" + std::to_string(got) + " bytes)";
    }
    if (std::memcmp(header, "FORM", 4) != 0) {
        return "is not an IFF FORM file, so not LWO2";
    }
    const std::string type(reinterpret_cast<const char*>(header + 8), 4);
    if (type == "LWO2") {
        return std::string();
    }
    if (type == "LWOB" || type == "LWLO") {
        return "is in the older " + type + " object format; only LWO2 is read";
    }
    if (type == "LWO3") {
        return "is in the newer LWO3 object format; only LWO2 is read";
    }
    return "is a FORM of type '" + platform::Printable(type) + "', not LWO2";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage(stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "meshinfo: unknown option %s (see --help; ./%s for a file)\n",
                         argv[i], argv[i]);
            return 2;
        }
    }

    cImageContext images;
    const tzm::c3DObject::cImageLoader load = [&images](const std::string& path) {
        return images.Load(path);
    };
    int status = 0;
    bool printedAny = false;
    for (int i = 1; i < argc; ++i) {
        // The reader resolves relative names against the resource folder;
        // a name given here is relative to the current folder.
        char absolute[PATH_MAX];
        std::unique_ptr<tzm::c3DObject> mesh;
        const std::string problem = HeaderProblem(argv[i]);
        if (problem.empty() && realpath(argv[i], absolute)) {
            mesh = tzm::c3DObject::CreateFromLWO2(absolute, load);
        }
        if (!mesh) {
            std::fflush(stdout);
            const std::string shownPath =
                platform::Printable(argv[i], platform::kMaxPrintedPathBytes);
            if (!problem.empty()) {
                std::fprintf(stderr, "meshinfo: %s: %s\n", shownPath.c_str(), problem.c_str());
            } else {
                std::fprintf(stderr, "meshinfo: cannot read %s\n", shownPath.c_str());
            }
            status = 1;
            continue;
        }
        if (printedAny) {
            std::printf("\n");
        }
        printedAny = true;
        PrintMesh(argv[i], *mesh);
    }
    return status;
}
