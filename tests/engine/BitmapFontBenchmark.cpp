// Figures for the bitmap font on this machine, run by hand (no display needed):
//   build/tests/font_benchmarks
// Loading the shipped font (description and page) and composing a screenful
// of text into a 1280 x 720 cache, the work of one RenderTextToCache call
// before its upload.
#include "BitmapFont.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The font prints a line per load; the figures, also on standard output,
// should not drown in them.
class QuietStdout {
  public:
    QuietStdout() : mSaved(-1) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            mSaved = dup(1);
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (mSaved >= 0) {
            dup2(mSaved, 1);
            close(mSaved);
        }
    }

  private:
    int mSaved;
};

void LoadShippedFont(benchmark::State& state) {
    QuietStdout quiet;
    for (auto _ : state) {
        tzm::cBitmapFont font("data/fonts/dejavu-sans-24.fnt");
        benchmark::DoNotOptimize(font.GetPixelSize());
    }
}
BENCHMARK(LoadShippedFont)->Unit(benchmark::kMillisecond);

void ComposeScreenOfText(benchmark::State& state) {
    const auto load = [] {
        QuietStdout quiet;
        return std::make_unique<tzm::cBitmapFont>("data/fonts/dejavu-sans-24.fnt");
    };
    const std::unique_ptr<tzm::cBitmapFont> font = load();
    // 30 lines of about 100 characters: every line of a 720-pixel cache.
    std::vector<std::string> lines;
    const std::string text =
        "The quick brown fox jumps over the lazy dog; AVA To WAVE 0123456789. ";
    for (int i = 0; i < 30; ++i) {
        lines.push_back(text.substr(i % 7) + text.substr(0, 40));
    }
    std::vector<uint8_t> cache;
    int64_t glyphs = 0;
    for (auto _ : state) {
        font->ComposeText(lines, tzm::cVector2(1280.0f, 720.0f), tzm::cBitmapFont::HALIGN_CENTER,
                          &cache);
        benchmark::DoNotOptimize(cache.data());
        for (const std::string& line : lines) {
            glyphs += static_cast<int64_t>(line.size());
        }
    }
    state.counters["glyphs/s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(ComposeScreenOfText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The font's page is found under data/ in the working directory.
    if (chdir(TZM_SOURCE_DIR) != 0) {
        std::fprintf(stderr, "font_benchmarks: cannot enter %s\n", TZM_SOURCE_DIR);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
