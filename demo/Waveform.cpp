/*
 * Reduces the decoded music to a low and a high sample per bin, a fixed number of bins per row,
 * and keeps them in a cache file keyed by the music file's size, modified time and bin count.
 * WaveformLoader runs on a worker thread: it reads the cache or, failing that, decodes with
 * PeakBuilder and writes the cache, then publishes its state. The main thread reads mPeaks only
 * after seeing that state. PeaksToColumns then folds the bins into one low and one high per pixel
 * column for drawing.
 */
#include "Waveform.h"

#include "FrameLoop.h"
#include "MusicClock.h"

#include "Mp3Decoder.h"
#include "RegularFile.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kMagic[8] = {'T', 'Z', 'M', 'W', 'A', 'V', 'E', '1'};
// Magic, music bytes, modified time, bins, 4 bytes spare.
const size_t kHeaderBytes = 8 + 8 + 8 + 4 + 4;

size_t CacheBytes(uint32_t bins) {
    return kHeaderBytes + static_cast<size_t>(bins) * 2 * sizeof(int16_t);
}

// write may take fewer bytes than asked, so the loop resumes after what went out; a result of 0 or
// an error ends it with false.
bool WriteAll(int fd, const void* data, size_t bytes) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t written = write(fd, p, bytes);
        if (written <= 0) {
            return false;
        }
        p += written;
        bytes -= static_cast<size_t>(written);
    }
    return true;
}

// The folder and its parents, as mkdir -p does.
bool MakeFolders(const std::string& folder) {
    // The search starts at index 1 so that a leading slash gives no empty part: "/a/b" makes "/a",
    // then "/a/b". A part that already exists (EEXIST) is not an error.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

// The bin count is part of the key, so a change to the bins per row makes every old cache miss
// rather than misread. Only a regular file gives a key.
bool KeyOf(const std::string& musicPath, WaveformKey* key) {
    struct stat info;
    if (stat(musicPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    key->musicBytes = static_cast<uint64_t>(info.st_size);
    key->musicModifiedNs =
        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    key->bins = static_cast<uint32_t>(WaveformBinCount());
    return true;
}

} // namespace

// Rounded up so that a final partial row still gets a bin.
int WaveformBinCount() {
    return static_cast<int>(std::ceil(kEndRow * kWaveformBinsPerRow));
}

double WaveformFramesPerBin() {
    return static_cast<double>(kSampleRate) / kRowsPerSecond / kWaveformBinsPerRow;
}

// --- bins ---

PeakBuilder::PeakBuilder(double framesPerBin, size_t bins) : mFramesPerBin(framesPerBin) {
    assert(framesPerBin > 0.0 && "PeakBuilder: A bin must hold frames.");
    mPeaks.low.assign(bins, 0);
    mPeaks.high.assign(bins, 0);
    mTouched.assign(bins, false);
}

// A bin is floor(frame / framesPerBin). Past the last bin the rest of the call is skipped, but
// mFrame still counts those frames, so Full stays true.
void PeakBuilder::Add(const int16_t* interleaved, size_t frames) {
    const size_t bins = mPeaks.low.size();
    for (size_t i = 0; i < frames; ++i, ++mFrame) {
        const double bin = std::floor(static_cast<double>(mFrame) / mFramesPerBin);
        if (bin >= static_cast<double>(bins)) {
            mFrame += frames - i;
            return;
        }
        const size_t b = static_cast<size_t>(bin);
        const int16_t left = interleaved[2 * i];
        const int16_t right = interleaved[2 * i + 1];
        const int16_t low = std::min(left, right);
        const int16_t high = std::max(left, right);
        // The first frame in a bin sets both ends. Taking the minimum against the zero fill would
        // pull a bin of samples 100..200 down to a low of 0.
        if (!mTouched[b]) {
            mTouched[b] = true;
            mPeaks.low[b] = low;
            mPeaks.high[b] = high;
        } else {
            mPeaks.low[b] = std::min(mPeaks.low[b], low);
            mPeaks.high[b] = std::max(mPeaks.high[b], high);
        }
    }
}

bool PeakBuilder::Full() const {
    return static_cast<double>(mFrame) >= mFramesPerBin * static_cast<double>(mPeaks.low.size());
}

// Swaps the vectors out, so the builder is left empty and must not be used again. Bins that no
// frame reached (music shorter than the bins) stay 0.
WaveformPeaks PeakBuilder::Take() {
    WaveformPeaks peaks;
    peaks.low.swap(mPeaks.low);
    peaks.high.swap(mPeaks.high);
    mTouched.clear();
    return peaks;
}

void PeaksToColumns(const WaveformPeaks& peaks, int width, std::vector<int16_t>* low,
                    std::vector<int16_t>* high) {
    low->clear();
    high->clear();
    const size_t bins = std::min(peaks.low.size(), peaks.high.size());
    if (bins == 0 || width <= 0) {
        return;
    }
    low->resize(static_cast<size_t>(width));
    high->resize(static_cast<size_t>(width));
    const uint64_t w = static_cast<uint64_t>(width);
    for (uint64_t c = 0; c < w; ++c) {
        // Column c takes bins [c*bins/w, (c+1)*bins/w), and always at least one. With 10 bins in 4
        // columns that is 0-1, 2-4, 5-6 and 7-9. With 2 bins in 4 columns, columns 0 and 1 both
        // show bin 0. first is always below bins because c < w.
        const size_t first = static_cast<size_t>(c * bins / w);
        const size_t end = std::max(first + 1, static_cast<size_t>((c + 1) * bins / w));
        int16_t lo = peaks.low[first];
        int16_t hi = peaks.high[first];
        for (size_t b = first + 1; b < end && b < bins; ++b) {
            lo = std::min(lo, peaks.low[b]);
            hi = std::max(hi, peaks.high[b]);
        }
        (*low)[c] = lo;
        (*high)[c] = hi;
    }
}

// --- the cache ---

bool WriteWaveformCache(const std::string& path, const WaveformKey& key,
                        const WaveformPeaks& peaks) {
    if (peaks.low.size() != key.bins || peaks.high.size() != key.bins) {
        return false;
    }
    const size_t slash = path.rfind('/');
    // slash > 0 keeps a file in / from asking MakeFolders for an empty path.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) {
        return false;
    }
    // Written to a unique temporary file and renamed over path, so a reader finds either the old
    // file or the whole new one. On any failure the temporary file is removed.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        return false;
    }
    char header[kHeaderBytes] = {};
    std::memcpy(header, kMagic, 8);
    std::memcpy(header + 8, &key.musicBytes, 8);
    std::memcpy(header + 16, &key.musicModifiedNs, 8);
    std::memcpy(header + 24, &key.bins, 4);
    const size_t binBytes = static_cast<size_t>(key.bins) * sizeof(int16_t);
    const bool written = WriteAll(fd, header, sizeof header) &&
                         WriteAll(fd, peaks.low.data(), binBytes) &&
                         WriteAll(fd, peaks.high.data(), binBytes);
    if (close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadWaveformCache(const std::string& path, const WaveformKey& key, WaveformPeaks* peaks) {
    // No strip is drawn from no bins; nor are they worth a file.
    if (key.bins == 0) {
        return false;
    }
    std::string bytes;
    // A file of any other size is refused unread past the expected size.
    if (!platform::ReadRegularFile(path.c_str(), CacheBytes(key.bins), &bytes) ||
        bytes.size() != CacheBytes(key.bins)) {
        return false;
    }
    // The exact size check above makes the fixed offsets below in range. A different magic, size,
    // time or bin count means the music changed or the layout differs, and the cache is refused.
    WaveformKey stored;
    if (std::memcmp(bytes.data(), kMagic, 8) != 0) {
        return false;
    }
    std::memcpy(&stored.musicBytes, bytes.data() + 8, 8);
    std::memcpy(&stored.musicModifiedNs, bytes.data() + 16, 8);
    std::memcpy(&stored.bins, bytes.data() + 24, 4);
    if (stored.musicBytes != key.musicBytes || stored.musicModifiedNs != key.musicModifiedNs ||
        stored.bins != key.bins) {
        return false;
    }
    const size_t binBytes = static_cast<size_t>(key.bins) * sizeof(int16_t);
    peaks->low.resize(key.bins);
    peaks->high.resize(key.bins);
    std::memcpy(peaks->low.data(), bytes.data() + kHeaderBytes, binBytes);
    std::memcpy(peaks->high.data(), bytes.data() + kHeaderBytes + binBytes, binBytes);
    return true;
}

std::string WaveformCachePath(const std::string& musicPath) {
    std::string folder;
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    // Only an absolute XDG_CACHE_HOME or HOME counts. With neither, the empty path makes the
    // loader skip the cache entirely.
    if (cacheHome && cacheHome[0] == '/') {
        folder = cacheHome;
    } else if (home && home[0] == '/') {
        folder = std::string(home) + "/.cache";
    } else {
        return std::string();
    }
    char resolved[PATH_MAX];
    // The path is hashed after realpath when that succeeds, so different spellings of one file
    // share a cache. Otherwise the path is hashed as given.
    const std::string absolute = realpath(musicPath.c_str(), resolved) ? resolved : musicPath;
    // FNV-1a: a name per checkout, so that two of them do not overwrite
    // each other's file at every start.
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : absolute) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    char name[64];
    std::snprintf(name, sizeof name, "/hattrick/waveform-%016llx.bin",
                  static_cast<unsigned long long>(hash));
    return folder + name;
}

// --- the loader ---

WaveformLoader::~WaveformLoader() {
    // The stop flag ends the decode loop at its next piece, so the join waits for at most one
    // Read.
    mStop.store(true);
    if (mWorker.joinable()) {
        mWorker.join();
    }
}

void WaveformLoader::Start(const std::string& musicPath, const std::string& cachePath) {
    assert(!mWorker.joinable() && "WaveformLoader::Start(): Called twice.");
    mWorker = std::thread(&WaveformLoader::Work, this, musicPath, cachePath);
}

// Runs on the worker thread: touches mPeaks, mSeconds and mFromCache only
// before the state says ready.
void WaveformLoader::Work(std::string musicPath, std::string cachePath) {
    const auto start = std::chrono::steady_clock::now();
    // mSeconds is written before the release store of the state. A reader that loads the state
    // with acquire and sees it final also sees mSeconds and mPeaks.
    const auto finish = [&](int state) {
        mSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        mState.store(state, std::memory_order_release);
    };
    WaveformKey key;
    if (!KeyOf(musicPath, &key)) {
        finish(STATE_FAILED);
        return;
    }
    if (!cachePath.empty() && ReadWaveformCache(cachePath, key, &mPeaks)) {
        mFromCache = true;
        finish(STATE_READY);
        return;
    }
    audio::Mp3Decoder decoder;
    if (decoder.Open(musicPath.c_str()) != audio::RESULT_OK) {
        finish(STATE_FAILED);
        return;
    }
    PeakBuilder builder(WaveformFramesPerBin(), key.bins);
    std::vector<int16_t> piece(4096 * 2);
    // Pieces of 4096 stereo frames (hence twice as many samples). The loop ends when every bin is
    // filled, when a stop is asked, or when the decoder gives no more frames.
    while (!builder.Full() && !mStop.load()) {
        const size_t frames = decoder.Read(piece.data(), 4096);
        if (frames == 0) {
            break;
        }
        builder.Add(piece.data(), frames);
    }
    // A stopped load reports failure and writes no cache, so a partial decode is never stored.
    if (mStop.load()) {
        finish(STATE_FAILED);
        return;
    }
    mPeaks = builder.Take();
    if (!cachePath.empty()) {
        // A cache that cannot be written costs the next start a decode, no more.
        WriteWaveformCache(cachePath, key, mPeaks);
    }
    finish(STATE_READY);
}
