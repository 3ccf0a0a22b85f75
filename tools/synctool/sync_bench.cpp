// Figures for the sync module: one evaluation on tracks of 2, 100 and 10,000
// keys at rows spread over the track (aim: under 100 ns at 10,000 keys), and
// fetching the demo's 33 tracks from their files (aim: all 33 in under 5 ms),
// and the edit mode's reload of tracks/demo.tracks: read, parse, compile and
// swap into the device (aim: under 5 ms). Then the cost of many tracks:
// compiling a source of 10k, 20k and 40k one-key tracks into a device, and
// reloading such a source when half its names changed (aim: linear, so 40k
// within 6 times 10k; the figures' ratio and the fitted O(N) show it).
#include "TrackText.h"

#include "DemoTracks.h"
#include "RegularFile.h"
#include "TrackSource.h"
#include "device.h"
#include "track.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Keys every 4 rows, cycling through the four types.
std::vector<track_key> MakeKeys(int count) {
    std::vector<track_key> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        keys[i].row = 4 * i;
        keys[i].value = static_cast<float>((i * 37) % 101) * 0.25f;
        keys[i].type = static_cast<key_type>(i % KEY_TYPE_COUNT);
    }
    return keys;
}

// range(0): key count; range(1): 1 to visit the rows in a scattered order, 0
// to visit them in ascending order as playback does.
void BM_GetVal(benchmark::State& state) {
    std::vector<track_key> keys = MakeKeys(static_cast<int>(state.range(0)));
    sync_track track;
    track.name = const_cast<char*>("bench");
    track.keys = keys.data();
    track.num_keys = static_cast<int32_t>(keys.size());

    // Fractional rows spread over the whole track, a little past either end.
    const int kRows = 4096;
    std::vector<double> rows(kRows);
    const double span = 4.0 * static_cast<double>(keys.size()) + 8.0;
    for (int i = 0; i < kRows; ++i) {
        const unsigned slot = state.range(1) != 0 ? (i * 2654435761u) % kRows : i;
        rows[i] = -4.0 + span * (slot + 0.37) / kRows;
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sync_get_val(&track, rows[i]));
        i = (i + 1) & (kRows - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetVal)->ArgNames({"keys", "scattered"})->ArgsProduct({{2, 100, 10000}, {1, 0}});

// The 33 demo tracks, 64 keys each, in a folder of their own.
class DemoTrackFolder {
  public:
    DemoTrackFolder() {
        char pattern[] = "/tmp/sync_bench.XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("sync_bench: mkdtemp");
            std::exit(1);
        }
        mPath = pattern;
        for (const char* name : kTrackNames) {
            std::string error;
            if (!tracktext::WriteFile(mPath + "/" + tracktext::TrackFileName("sync", name),
                                      tracktext::Encode(MakeKeys(64)), &error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::exit(1);
            }
        }
    }
    ~DemoTrackFolder() {
        for (const char* name : kTrackNames) {
            unlink((mPath + "/" + tracktext::TrackFileName("sync", name)).c_str());
        }
        rmdir(mPath.c_str());
    }
    std::string Base() const { return mPath + "/sync"; }

  private:
    std::string mPath;
};

void BM_FetchDemoTracks(benchmark::State& state) {
    DemoTrackFolder folder;
    const std::string base = folder.Base();
    for (auto _ : state) {
        sync_device* device = sync_create_device(base.c_str());
        const sync_io_cb io = {platform::OpenRegularFileHook, platform::ReadFileHook,
                               platform::CloseFileHook};
        sync_set_io_cb(device, &io);
        for (const char* name : kTrackNames) {
            benchmark::DoNotOptimize(sync_get_track(device, name));
        }
        sync_destroy_device(device);
    }
}
BENCHMARK(BM_FetchDemoTracks)->Unit(benchmark::kMicrosecond);

// One reload of the real source into a device whose 33 tracks are held, as
// the edit mode does when the file is saved.
void BM_ReloadDemoTrackSource(benchmark::State& state) {
    const std::string path = TZM_TRACK_SOURCE;
    TrackSource source;
    std::vector<std::string> errors;
    if (!LoadTrackSource(path, &source, &errors)) {
        state.SkipWithError(errors.empty() ? path.c_str() : errors[0].c_str());
        return;
    }
    sync_device* device = CreateTrackSourceDevice(source);
    for (const char* name : kTrackNames) {
        sync_get_track(device, name);
    }
    std::vector<tracktext::Marker> markers;
    for (auto _ : state) {
        if (!ReloadTrackSource(path, device, &markers, &errors)) {
            state.SkipWithError("the reload failed");
            break;
        }
    }
    sync_destroy_device(device);
}
BENCHMARK(BM_ReloadDemoTrackSource)->Unit(benchmark::kMicrosecond);

// "[tNNNNN]" sections of one key each, for names first to first + count - 1.
std::string ManyTracks(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        text += "[t" + std::to_string(i) + "]\n0 " + std::to_string(i) + " step\n";
    }
    return text;
}

// What synctool compile and the edit mode's start do with a source: parse it
// (the duplicate-name check included) and build a device of its tracks.
void BM_CompileManyTracks(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string text = ManyTracks(0, count);
    std::vector<std::string> errors;
    for (auto _ : state) {
        TrackSource source;
        if (!CompileTrackSource(text, "many.tracks", &source, &errors)) {
            state.SkipWithError("the source did not compile");
            break;
        }
        sync_device* device = CreateTrackSourceDevice(source);
        benchmark::DoNotOptimize(device);
        sync_destroy_device(device);
    }
    state.SetComplexityN(count);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CompileManyTracks)
    ->ArgName("tracks")
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The edit mode's reload of such a source from its file, alternating between
// two saves that share half their names: every reload adds half the tracks
// and drops the other half.
void BM_ReloadManyTracks(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::string paths[2];
    for (int i = 0; i < 2; ++i) {
        char pattern[] = "/tmp/sync_bench_many.XXXXXX";
        const int fd = mkstemp(pattern);
        const std::string text = ManyTracks(i * count / 2, count);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            std::perror("sync_bench: a temporary track source");
            std::exit(1);
        }
        close(fd);
        paths[i] = pattern;
    }
    TrackSource source;
    std::vector<std::string> errors;
    if (!LoadTrackSource(paths[0], &source, &errors)) {
        state.SkipWithError("the source did not compile");
        return;
    }
    sync_device* device = CreateTrackSourceDevice(source);
    std::vector<tracktext::Marker> markers;
    int next = 1;
    for (auto _ : state) {
        if (!ReloadTrackSource(paths[next], device, &markers, &errors)) {
            state.SkipWithError("the reload failed");
            break;
        }
        next = 1 - next;
    }
    if (device->data.num_tracks != static_cast<uint64_t>(count)) {
        state.SkipWithError("the reloads left tracks behind");
    }
    sync_destroy_device(device);
    unlink(paths[0].c_str());
    unlink(paths[1].c_str());
    state.SetComplexityN(count);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReloadManyTracks)
    ->ArgName("tracks")
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

// Our own usage first: the library's --help lists only its own options and
// says nothing of what is measured. Anything else not of the library's is
// named here, in one line, rather than by the library's longer complaint.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(
                "usage: sync_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N]\n"
                "                  [--benchmark_format=console|json|csv] [--benchmark_...]\n"
                "Figures for the sync module: one evaluation on tracks of 2, 100 and 10,000\n"
                "keys (aim: under 100 ns at 10,000), fetching the demo's tracks from their\n"
                "files (aim: all in under 5 ms), and the edit mode's reload of\n"
                "tracks/demo.tracks: read, parse, compile and swap (aim: under 5 ms).\n"
                "Options are Google Benchmark's (--benchmark_list_tests, --benchmark_filter,\n"
                "--benchmark_min_time, --benchmark_repetitions, --benchmark_format,\n"
                "--benchmark_out=FILE and the others of its documentation).\n",
                stdout);
            return 0;
        }
        if (std::strncmp(argv[i], "--benchmark_", 12) != 0 &&
            std::strncmp(argv[i], "--v=", 4) != 0) {
            std::fprintf(stderr, "sync_bench: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
