// Mesh figures, printed:
//  1. LWO2 load time of our reader against Debian's assimp (aiImportFile, no
//     post-processing) on meshes made here and on the LightWave files of the
//     assimp-testmodels package. Clip images are not loaded on our side
//     either (the loader returns -1), so both sides only parse.
//  2. The per-frame rebuild of a deformed mesh of about 10,000 triangles
//     (restore, scale, UpdateRenderObject: normals computed into the render
//     object's arrays in place) in ns per vertex, beside a plain copy of the same arrays as
//     the floor; and the same rebuild lit on the CPU as the demo's wobble
//     box is (a light given to UpdateRenderObject), against the same floor.
// Times are the thread's CPU time, medians of batches; the rebuild's wall
// clock figures follow for comparison.
// Usage: mesh_bench [LWO2 FILE...]   (default: the made meshes and
// /usr/share/assimp/models/LWO/LWO2)
#include "3DObject.h"
#include "Lwo2Bytes.h"

#include <assimp/cimport.h>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using testsupport::Lwo2Bytes;
using tzm::c3DObject;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// This thread's CPU time: on shared cores the wall clock also counts the time
// a neighbour held the core, which moved the figures by 2x from run to run.
double CpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Timing {
    double cpu;  // median seconds of CPU time per call
    double wall; // median seconds of wall clock per call
};

// Medians of one call: batches of calls until about 0.3 s have passed (at
// least 5), the median batch average taken, so that a busy neighbour on the
// shared cores moves it less than a mean would.
template <typename F> Timing MedianTiming(F call) {
    const Clock::time_point probeStart = Clock::now();
    call();
    const double once = std::max(Seconds(probeStart), 1e-7);
    const int perBatch = std::max(1, int(0.02 / once));
    std::vector<double> cpuBatches;
    std::vector<double> wallBatches;
    const Clock::time_point start = Clock::now();
    while (cpuBatches.size() < 5 || (Seconds(start) < 0.3 && cpuBatches.size() < 200)) {
        const Clock::time_point batchStart = Clock::now();
        const double cpuStart = CpuSeconds();
        for (int i = 0; i < perBatch; ++i) {
            call();
        }
        cpuBatches.push_back((CpuSeconds() - cpuStart) / perBatch);
        wallBatches.push_back(Seconds(batchStart) / perBatch);
    }
    std::sort(cpuBatches.begin(), cpuBatches.end());
    std::sort(wallBatches.begin(), wallBatches.end());
    return Timing{cpuBatches[cpuBatches.size() / 2], wallBatches[wallBatches.size() / 2]};
}

// The median ratio of a's CPU time to b's over pairs of batches run one
// after the other: a neighbour that takes the shared core for a while slows
// both of a pair alike, where timing each alone lets it land on one side.
template <typename A, typename B> double MedianRatio(A a, B b) {
    const int perBatch = 20;
    std::vector<double> ratios;
    const Clock::time_point start = Clock::now();
    while (ratios.size() < 5 || (Seconds(start) < 0.6 && ratios.size() < 400)) {
        double cpuStart = CpuSeconds();
        for (int i = 0; i < perBatch; ++i) {
            a();
        }
        const double timeA = CpuSeconds() - cpuStart;
        cpuStart = CpuSeconds();
        for (int i = 0; i < perBatch; ++i) {
            b();
        }
        ratios.push_back(timeA / std::max(CpuSeconds() - cpuStart, 1e-9));
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

template <typename F> double MedianSeconds(F call) {
    return MedianTiming(call).cpu;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// A box whose six faces are grids of cells x cells quads, each split into two
// triangles, with a per-point UV map and one surface.
std::vector<uint8_t> GridBox(int cells) {
    Lwo2Bytes points;
    Lwo2Bytes uv;
    uv.Id("TXUV").U2(2).S0("uv");
    Lwo2Bytes polygons;
    polygons.Id("FACE");
    Lwo2Bytes tags;
    tags.Id("SURF");
    uint32_t point = 0;
    uint32_t polygon = 0;
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const float side = face % 2 ? 1.0f : -1.0f;
        const uint32_t first = point;
        for (int j = 0; j <= cells; ++j) {
            for (int i = 0; i <= cells; ++i) {
                float p[3];
                const float a = -1.0f + 2.0f * i / cells;
                const float b = -1.0f + 2.0f * j / cells;
                p[axis] = side;
                p[(axis + 1) % 3] = a;
                p[(axis + 2) % 3] = b;
                points.F4(p[0]).F4(p[1]).F4(p[2]);
                uv.VX(point).F4(float(i) / cells).F4(float(j) / cells);
                ++point;
            }
        }
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                const uint32_t c = first + uint32_t(j * (cells + 1) + i);
                const uint32_t quad[4] = {c, c + 1, c + uint32_t(cells) + 2,
                                          c + uint32_t(cells) + 1};
                polygons.U2(3).VX(quad[0]).VX(quad[1]).VX(quad[2]);
                polygons.U2(3).VX(quad[0]).VX(quad[2]).VX(quad[3]);
                tags.VX(polygon++).U2(0);
                tags.VX(polygon++).U2(0);
            }
        }
    }
    Lwo2Bytes chunks;
    chunks.Chunk("TAGS", Lwo2Bytes().S0("Box"));
    chunks.Chunk("LAYR", Lwo2Bytes().U2(0).U2(0).F4(0).F4(0).F4(0).S0("box"));
    chunks.Chunk("PNTS", points);
    chunks.Chunk("VMAP", uv);
    chunks.Chunk("POLS", polygons);
    chunks.Chunk("PTAG", tags);
    chunks.Chunk("SURF", Lwo2Bytes().S0("Box").S0("").Sub(
                             "COLR", Lwo2Bytes().F4(0.8f).F4(0.8f).F4(0.8f).VX(0)));
    return testsupport::Lwo2Form(chunks);
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = "/tmp/mesh_bench_" + std::to_string(getpid()) + "_" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return std::string();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

bool IsLwo2(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    char header[12] = {};
    const bool ok = std::fread(header, 1, 12, file) == 12 && std::memcmp(header, "FORM", 4) == 0 &&
                    std::memcmp(header + 8, "LWO2", 4) == 0;
    std::fclose(file);
    return ok;
}

void FindLwo2(const std::string& folder, std::vector<std::string>& out) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            FindLwo2(path, out);
        } else if (IsLwo2(path)) {
            out.push_back(path);
        }
    }
}

const c3DObject::cImageLoader kNoImages = [](const std::string&) { return -1; };

void CompareLoadTimes(const std::vector<std::string>& files) {
    std::printf("LWO2 load, median of batches (us per load):\n");
    std::printf("%-48s %9s %9s %9s %7s\n", "file", "vertices", "ours", "assimp", "ratio");
    std::vector<double> ratios;
    for (const std::string& path : files) {
        std::unique_ptr<c3DObject> probe(c3DObject::CreateFromLWO2(path, kNoImages));
        const aiScene* scene = aiImportFile(path.c_str(), 0);
        if (!probe || !scene) {
            std::printf("%-48s skipped: %s\n", path.c_str(),
                        !probe ? "our reader refused it" : aiGetErrorString());
            aiReleaseImport(scene);
            continue;
        }
        aiReleaseImport(scene);
        const double ours = MedianSeconds(
            [&] { std::unique_ptr<c3DObject> object(c3DObject::CreateFromLWO2(path, kNoImages)); });
        const double theirs =
            MedianSeconds([&] { aiReleaseImport(aiImportFile(path.c_str(), 0)); });
        const double ratio = theirs / ours;
        ratios.push_back(ratio);
        std::string shown = path.size() > 48 ? "..." + path.substr(path.size() - 45) : path;
        std::printf("%-48s %9zu %9.1f %9.1f %6.1fx\n", shown.c_str(), probe->mVertices.size(),
                    ours * 1e6, theirs * 1e6, ratio);
    }
    if (!ratios.empty()) {
        std::printf("median ratio (assimp time / ours) over %zu files: %.1fx\n\n", ratios.size(),
                    Median(ratios));
    }
}

void RebuildDeformed(const std::string& path) {
    std::unique_ptr<c3DObject> mesh(c3DObject::CreateFromLWO2(path, kNoImages));
    if (!mesh) {
        std::printf("rebuild: cannot read %s\n", path.c_str());
        return;
    }
    mesh->BackupVertices();
    const size_t vertexCount = mesh->mVertices.size();
    std::unique_ptr<c3DObject::cRenderObject> render(mesh->CreateRenderObject());

    float scale = 1.0f;
    const Timing rebuildTiming = MedianTiming([&] {
        mesh->mVertices = mesh->mBackupVertices;
        scale = scale > 1.5f ? 1.0f : scale + 0.01f;
        for (c3DObject::cVertex& vertex : mesh->mVertices) {
            vertex.mPosition.x *= scale;
            vertex.mPosition.z *= 2.0f - scale;
        }
        mesh->UpdateRenderObject(*render);
    });
    const double rebuild = rebuildTiming.cpu;

    // The wobble box's step: the same, lit from the new normals as they are
    // written, its own colours the base; then lit in a second pass instead.
    const std::vector<float> baseColours(render->mColors, render->mColors + vertexCount * 4);
    const c3DObject::cVertexLight light = {{-0.45f, 0.55f, 0.70f}, 0.4f, 0.8f, baseColours.data()};
    const auto deform = [&] {
        mesh->mVertices = mesh->mBackupVertices;
        scale = scale > 1.5f ? 1.0f : scale + 0.01f;
        for (c3DObject::cVertex& vertex : mesh->mVertices) {
            vertex.mPosition.x *= scale;
            vertex.mPosition.z *= 2.0f - scale;
        }
    };
    const Timing litTiming = MedianTiming([&] {
        deform();
        mesh->UpdateRenderObject(*render, &light);
    });
    const double litApart = MedianSeconds([&] {
        deform();
        mesh->UpdateRenderObject(*render);
        render->LightVertices(light);
    });

    // Its parts, each alone, to show where the time goes.
    const double restore = MedianSeconds([&] { mesh->mVertices = mesh->mBackupVertices; });
    const double normalsTime = MedianSeconds([&] {
                                   mesh->mVertices = mesh->mBackupVertices;
                                   mesh->UpdateRenderObject(*render);
                               }) -
                               restore;
    // What the rebuild cost by the general path (the polygons' face normals
    // and the vertices' normals stored, then copied), and what building a new
    // render object every frame, as it once did, cost on top of that.
    const double general = MedianSeconds([&] {
                               mesh->mVertices = mesh->mBackupVertices;
                               mesh->CalculateNormals();
                               render->UpdateVertices(mesh->mVertices);
                           }) -
                           restore;
    const double pack = MedianSeconds([&] { render = mesh->CreateRenderObject(); });

    // The floor: the same six arrays copied into buffers that already exist.
    const size_t indexCount = size_t(render->mNumIndices);
    std::vector<float> positions(vertexCount * 3), colours(vertexCount * 4),
        normals(vertexCount * 3), texCoords(vertexCount * 2);
    std::vector<int32_t> triangles(indexCount), lines(indexCount * 2);
    const auto copyArrays = [&] {
        std::memcpy(positions.data(), render->mPositions, positions.size() * sizeof(float));
        std::memcpy(colours.data(), render->mColors, colours.size() * sizeof(float));
        std::memcpy(normals.data(), render->mNormals, normals.size() * sizeof(float));
        std::memcpy(texCoords.data(), render->mTexCoords, texCoords.size() * sizeof(float));
        std::memcpy(triangles.data(), render->mTriangleIndices, indexCount * sizeof(int32_t));
        std::memcpy(lines.data(), render->mLineIndices, indexCount * 2 * sizeof(int32_t));
        // Keeps the copies from being optimised away.
        volatile float sink = positions[vertexCount / 2] + colours[1] + normals[2];
        (void)sink;
    };
    const Timing copyTiming = MedianTiming(copyArrays);
    const double copy = copyTiming.cpu;
    const double litPerCopy = MedianRatio(
        [&] {
            deform();
            mesh->UpdateRenderObject(*render, &light);
        },
        copyArrays);
    std::printf("deformed mesh rebuild: %zu vertices, %zu polygons\n", vertexCount,
                mesh->mPolygons.size());
    std::printf("rebuild: %.1f us per frame, %.2f ns per vertex\n", rebuild * 1e6,
                rebuild * 1e9 / double(vertexCount));
    std::printf("  restore %.1f us, normals into the render object %.1f us"
                " (CalculateNormals and UpdateVertices instead: %.1f us;"
                " a new render object: %.1f us more)\n",
                restore * 1e6, normalsTime * 1e6, general * 1e6, pack * 1e6);
    std::printf("copy floor: %.1f us per frame, %.2f ns per vertex\n", copy * 1e6,
                copy * 1e9 / double(vertexCount));
    std::printf("rebuild / copy: %.2fx\n", rebuild / copy);
    std::printf("lit rebuild: %.1f us per frame (lit in a second pass instead: %.1f us)\n",
                litTiming.cpu * 1e6, litApart * 1e6);
    std::printf("lit rebuild / copy: %.2fx (in alternating batches: %.2fx)\n", litTiming.cpu / copy,
                litPerCopy);
    std::printf("(wall clock: rebuild %.1f us, lit %.1f us, copy floor %.1f us, %.1fx, %.1fx)\n",
                rebuildTiming.wall * 1e6, litTiming.wall * 1e6, copyTiming.wall * 1e6,
                rebuildTiming.wall / copyTiming.wall, litTiming.wall / copyTiming.wall);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::vector<std::string> made;
    // 29 cells a side: 6 x 29 x 29 x 2 = 10,092 triangles.
    const std::string box10k = WriteTemp("box10k.lwo", GridBox(29));
    made.push_back(box10k);
    made.push_back(WriteTemp("box1k.lwo", GridBox(9)));
    made.push_back(WriteTemp("box100k.lwo", GridBox(91)));
    if (argc > 1) {
        files.assign(argv + 1, argv + argc);
    } else {
        files = made;
        FindLwo2("/usr/share/assimp/models/LWO/LWO2", files);
    }
    CompareLoadTimes(files);
    RebuildDeformed(box10k);
    for (const std::string& path : made) {
        std::remove(path.c_str());
    }
    return 0;
}
