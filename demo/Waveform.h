#pragma once
// The music's waveform for the edit mode's strip: the lowest and highest
// sample (of either channel) in each of a fixed number of bins spread over
// rows 0 to kEndRow, reduced to the strip's pixel columns when it is drawn.
//
// The bins are computed once from the decoded music (Mp3Decoder, the
// player's own decoding) on a worker thread that WaveformLoader starts, so
// that the first frame never waits for them, and kept in a cache file keyed
// by the music's path, size and modification time, so that later starts skip
// the decode. The cache is written under a temporary name and renamed, and
// read back only when its header names the same music and its size is
// exactly what the header says; anything else is decoded again.
//
// Threads: PeakBuilder, PeaksToColumns and the cache functions have no
// state of their own. WaveformLoader's Start, Ready, Peaks and its
// destructor are for one thread (the main thread); the worker writes the
// peaks and publishes them once, with a release store that Ready reads.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct WaveformPeaks {
    // One entry a bin; a bin no frame fell in holds 0 and 0.
    std::vector<int16_t> low;
    std::vector<int16_t> high;
};

// The bins the strip is drawn from: four a row up to the demo's last row,
// enough for a strip 12,000 pixels wide.
constexpr int kWaveformBinsPerRow = 4;
int WaveformBinCount();
// PCM frames (44.1 kHz) a bin covers.
double WaveformFramesPerBin();

// Folds interleaved stereo frames, in order from frame 0, into bins of
// framesPerBin frames each: frame f goes to bin floor(f / framesPerBin);
// frames past the last bin are dropped.
class PeakBuilder {
  public:
    PeakBuilder(double framesPerBin, size_t bins);
    void Add(const int16_t* interleaved, size_t frames);
    // True once every bin has been passed: the rest of the music is not needed.
    bool Full() const;
    // The bins so far; the builder is empty afterwards.
    WaveformPeaks Take();

  private:
    double mFramesPerBin;
    WaveformPeaks mPeaks;
    std::vector<bool> mTouched;
    uint64_t mFrame = 0;
};

// The strip's columns: column c of width takes every bin from
// floor(c * bins / width) up to floor((c + 1) * bins / width), and at least
// the first of them, so that a strip wider than the bins repeats them.
// low and high get width entries; both are left empty for no bins or width 0.
void PeaksToColumns(const WaveformPeaks& peaks, int width, std::vector<int16_t>* low,
                    std::vector<int16_t>* high);

// What makes a cache file stand for a music file.
struct WaveformKey {
    uint64_t musicBytes = 0;
    int64_t musicModifiedNs = 0;
    uint32_t bins = 0;
};

// Writes peaks under path: a temporary file beside it, renamed over it once
// complete. False (and nothing under path changed) when it cannot.
bool WriteWaveformCache(const std::string& path, const WaveformKey& key,
                        const WaveformPeaks& peaks);
// Reads the cache at path; false, *peaks untouched, unless the file is a
// regular file whose header holds exactly key and whose size is exactly the
// header's and the bins' (an old, damaged or foreign file is not read), and
// never for a key of no bins.
bool ReadWaveformCache(const std::string& path, const WaveformKey& key, WaveformPeaks* peaks);

// The cache file for the music at musicPath: under $XDG_CACHE_HOME (or
// ~/.cache)/hattrick/, named after a hash of the music's absolute path.
// Empty when neither variable is set.
std::string WaveformCachePath(const std::string& musicPath);

class WaveformLoader {
  public:
    WaveformLoader() = default;
    // Stops the worker between two pieces of its decode and joins it.
    ~WaveformLoader();
    WaveformLoader(const WaveformLoader&) = delete;
    WaveformLoader& operator=(const WaveformLoader&) = delete;

    // Starts the worker: the peaks of the music at musicPath, from the cache
    // at cachePath when it is good (an empty cachePath: no cache), else
    // decoded and written there. Once.
    void Start(const std::string& musicPath, const std::string& cachePath);
    // True once the peaks are there (never, when the music cannot be
    // decoded: the strip then draws without a waveform).
    bool Ready() const { return mState.load(std::memory_order_acquire) == STATE_READY; }
    bool Failed() const { return mState.load(std::memory_order_acquire) == STATE_FAILED; }
    // Valid once Ready.
    const WaveformPeaks& Peaks() const { return mPeaks; }
    // Seconds the worker took, and whether it read the cache; once Ready.
    double Seconds() const { return mSeconds; }
    bool FromCache() const { return mFromCache; }

  private:
    enum State : int { STATE_WORKING, STATE_READY, STATE_FAILED };
    void Work(std::string musicPath, std::string cachePath);

    std::thread mWorker;
    std::atomic<int> mState{STATE_WORKING};
    std::atomic<bool> mStop{false};
    WaveformPeaks mPeaks;
    double mSeconds = 0.0;
    bool mFromCache = false;
};
