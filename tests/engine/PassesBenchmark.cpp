// Figures for texture loading and full-screen passes on this machine's GL.
//   passes_benchmarks    (under a display, e.g. xvfb-run)
// Loading the demo's 33 images should take at most 1.2x stb_image's bare
// decoding of the same files; the quad's cost is read beside a bare clear + swap.
#include "GL.h"
#include "GLTestWindow.h"
#include "ImageFixtures.h"
#include "Renderer.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Describes count images of width by height pixels with components bytes per pixel.
struct ImageKind {
    int count, width, height, components;
};

// The demo's start-up set: 3 tunnel textures, 25 full-screen overlays, the
// logo, two backgrounds, the buildings strip and the vignette.
const ImageKind kDemoImages[] = {
    {3, 512, 512, 3},  {25, 1280, 720, 4}, {1, 512, 256, 4},
    {2, 1280, 720, 3}, {1, 2048, 256, 4},  {1, 1280, 720, 4},
};

// Set by main before any image is written; it points at a folder that lives until main returns.
fixtures::ScratchFolder* gFolder = nullptr;
// Paths in writing order, so entries 0 to 2 are the 512 x 512 textures and entry 3 is the first
// 1280 x 720 RGBA overlay.
std::vector<std::string> gPaths;

// Smooth shapes with a little noise, so that the files compress about as
// painted artwork does.
void WriteDemoImages() {
    // A fixed seed, so every run writes identical files.
    unsigned int seed = 12345;
    for (const ImageKind& kind : kDemoImages) {
        for (int n = 0; n < kind.count; ++n) {
            std::vector<uint8_t> pixels(static_cast<size_t>(kind.width) * kind.height *
                                        kind.components);
            for (int y = 0; y < kind.height; ++y) {
                for (int x = 0; x < kind.width; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    // A linear congruential step; three bits of its upper half give noise from 0
                    // to 7.
                    const int noise = static_cast<int>((seed >> 16) & 7);
                    uint8_t* p =
                        &pixels[(static_cast<size_t>(y) * kind.width + x) * kind.components];
                    const int dx = x - kind.width / 2, dy = y - kind.height / 2;
                    // A centred disc with a radius of a third of the height: opaque inside, with a
                    // vertical alpha ramp outside.
                    const bool inside = dx * dx + dy * dy < (kind.height / 3) * (kind.height / 3);
                    for (int k = 0; k < kind.components; ++k) {
                        // The n * 17 shift keeps images of the same kind from being identical.
                        p[k] = static_cast<uint8_t>(((x + n * 17) * (k + 1) / 8 + y / 4 + noise) &
                                                    255);
                    }
                    if (kind.components == 4) {
                        p[3] = inside ? 255 : static_cast<uint8_t>(y * 255 / kind.height);
                    }
                }
            }
            const std::string path =
                gFolder->path() + "/image" + std::to_string(gPaths.size()) + ".png";
            stbi_write_png(path.c_str(), kind.width, kind.height, kind.components, pixels.data(),
                           kind.width * kind.components);
            gPaths.push_back(path);
        }
    }
}

// The baseline: stb_image decoding alone, with no GL upload; passing 0 keeps each file's own
// channel count.
void BM_DecodeDemoImages(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& path : gPaths) {
            int width = 0, height = 0, components = 0;
            stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &components, 0);
            benchmark::DoNotOptimize(pixels);
            stbi_image_free(pixels);
        }
    }
}
BENCHMARK(BM_DecodeDemoImages)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_LoadDemoImages(benchmark::State& state) {
    for (auto _ : state) {
        // A new manager in every iteration, so each round of loads starts from an empty manager.
        tzm::cTextureManager textures;
        std::vector<int32_t> ids;
        for (const std::string& path : gPaths) {
            ids.push_back(textures.LoadTexture(path, false));
        }
        // Waits for queued uploads, so they count inside the timed region.
        glFinish();
        // Destroying the textures is left out of the timing; negative ids are failed loads and are
        // skipped.
        state.PauseTiming();
        for (int32_t id : ids) {
            if (id >= 0) {
                textures.DestroyTexture(static_cast<uint32_t>(id));
            }
        }
        // The deletes finish before timing resumes, so they do not spill into the next iteration.
        glFinish();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadDemoImages)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ClearAndSwap(benchmark::State& state) {
    tzm::cRenderer* renderer = tzm::tSingleton<tzm::cRenderer>::GetSingleton();
    tzm::cColor black(0, 0, 0, 1);
    for (auto _ : state) {
        renderer->Clear(black);
        renderer->Present();
    }
    // Waits for queued frames, so the last ones are charged to this benchmark.
    glFinish();
}
BENCHMARK(BM_ClearAndSwap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ClearBlendedQuadAndSwap(benchmark::State& state) {
    tzm::cRenderer* renderer = tzm::tSingleton<tzm::cRenderer>::GetSingleton();
    tzm::cTextureManager* textures = tzm::tSingleton<tzm::cTextureManager>::GetSingleton();
    const int32_t texture = textures->LoadTexture(gPaths[3], false); // a 1280 x 720 RGBA overlay
    tzm::cColor black(0, 0, 0, 1);
    // The overlay is drawn blended at 80% alpha; the state is reset after the loop so later
    // benchmarks start unblended with an opaque white colour.
    glEnable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 0.8f);
    for (auto _ : state) {
        renderer->Clear(black);
        renderer->Post_Draw(texture);
        renderer->Present();
    }
    glFinish();
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}
BENCHMARK(BM_ClearBlendedQuadAndSwap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The window matches the overlays' 1280 x 720 size and must exist before any GL call; without
    // it the program exits with status 1.
    testsupport::GLTestWindow window(1280, 720);
    if (!window.ok()) {
        std::fprintf(stderr, "passes_benchmarks: no GL window\n");
        return 1;
    }
    fixtures::ScratchFolder folder;
    // The folder is a local of main, so the written files stay for every benchmark and go when
    // main returns.
    gFolder = &folder;
    WriteDemoImages();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
