// The strip's waveform: bins and columns from a known signal, the cache
// file's checks, and the loader on a real mp3 through the real decoder.
#include "Waveform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Interleaved stereo: in bin b (of framesPerBin frames, fractional), the
// left channel swings between +amplitude(b) and -amplitude(b)/2 and the
// right one stays at amplitude(b)/4.
int16_t Amplitude(size_t bin) {
    return static_cast<int16_t>((bin * 977) % 30000 + 100);
}

std::vector<int16_t> KnownSignal(double framesPerBin, size_t bins) {
    const size_t frames = static_cast<size_t>(framesPerBin * bins) + 50; // past the last bin
    std::vector<int16_t> samples(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
        const size_t bin = static_cast<size_t>(f / framesPerBin);
        const int16_t a = Amplitude(std::min(bin, bins - 1));
        samples[2 * f] = f % 2 == 0 ? a : static_cast<int16_t>(-a / 2);
        samples[2 * f + 1] = static_cast<int16_t>(a / 4);
    }
    return samples;
}

TEST(Waveform, BinsAndColumnsOfAKnownSignal) {
    const double framesPerBin = 475.2; // the demo's: 44100 / 23.2 / 4
    const size_t bins = 300;
    const std::vector<int16_t> signal = KnownSignal(framesPerBin, bins);
    PeakBuilder builder(framesPerBin, bins);
    // Fed in uneven pieces, as the decoder hands them out.
    const size_t frames = signal.size() / 2;
    for (size_t at = 0, piece = 1; at < frames; at += piece, piece = piece * 3 % 1021 + 1) {
        builder.Add(signal.data() + 2 * at, std::min(piece, frames - at));
    }
    EXPECT_TRUE(builder.Full());
    const WaveformPeaks peaks = builder.Take();
    ASSERT_EQ(peaks.low.size(), bins);
    for (size_t b = 0; b < bins; ++b) {
        SCOPED_TRACE(b);
        ASSERT_EQ(peaks.high[b], Amplitude(b));
        ASSERT_EQ(peaks.low[b], static_cast<int16_t>(-Amplitude(b) / 2));
    }

    // Fewer columns than bins: each the extremes of its bins.
    std::vector<int16_t> low, high;
    PeaksToColumns(peaks, 7, &low, &high);
    ASSERT_EQ(low.size(), 7u);
    for (size_t c = 0; c < 7; ++c) {
        int16_t wantHigh = INT16_MIN;
        int16_t wantLow = INT16_MAX;
        for (size_t b = c * bins / 7; b < (c + 1) * bins / 7; ++b) {
            wantHigh = std::max(wantHigh, Amplitude(b));
            wantLow = std::min(wantLow, static_cast<int16_t>(-Amplitude(b) / 2));
        }
        EXPECT_EQ(high[c], wantHigh) << "column " << c;
        EXPECT_EQ(low[c], wantLow) << "column " << c;
    }
    // More columns than bins: each bin spread over its columns.
    PeaksToColumns(peaks, 1000, &low, &high);
    ASSERT_EQ(high.size(), 1000u);
    EXPECT_EQ(high[0], Amplitude(0));
    EXPECT_EQ(high[999], Amplitude(bins - 1));
    EXPECT_EQ(high[500], Amplitude(150));
    PeaksToColumns(WaveformPeaks(), 100, &low, &high);
    EXPECT_TRUE(high.empty());
}

TEST(Waveform, SilenceAndBinsNoFrameReached) {
    PeakBuilder builder(10.0, 4);
    const std::vector<int16_t> silence(2 * 25, 0);
    builder.Add(silence.data(), 25);
    EXPECT_FALSE(builder.Full());
    const WaveformPeaks peaks = builder.Take();
    for (size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(peaks.low[b], 0);
        EXPECT_EQ(peaks.high[b], 0);
    }
}

class WaveformCache : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/waveform-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        path = folder + "/cache/wave.bin";
        key.musicBytes = 123456;
        key.musicModifiedNs = 1700000000123456789LL;
        key.bins = 50;
        for (uint32_t b = 0; b < key.bins; ++b) {
            peaks.low.push_back(static_cast<int16_t>(-static_cast<int>(b) * 100));
            peaks.high.push_back(static_cast<int16_t>(b * 200));
        }
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string ReadAll() {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void WriteAll(const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        DIR* dir = opendir((folder + "/cache").c_str());
        while (dirent* entry = dir ? readdir(dir) : nullptr) {
            if (entry->d_name[0] != '.') {
                names.push_back(entry->d_name);
            }
        }
        if (dir) {
            closedir(dir);
        }
        return names;
    }

    std::string folder;
    std::string path;
    WaveformKey key;
    WaveformPeaks peaks;
};

TEST_F(WaveformCache, WrittenWholeAndReadBack) {
    ASSERT_TRUE(WriteWaveformCache(path, key, peaks));
    // The temporary file is gone: only the cache stands in its folder.
    EXPECT_EQ(Files(), std::vector<std::string>{"wave.bin"});
    WaveformPeaks read;
    ASSERT_TRUE(ReadWaveformCache(path, key, &read));
    EXPECT_EQ(read.low, peaks.low);
    EXPECT_EQ(read.high, peaks.high);
    // Peaks that do not match the key are not written.
    WaveformPeaks shorter = peaks;
    shorter.high.pop_back();
    EXPECT_FALSE(WriteWaveformCache(path, key, shorter));
}

TEST_F(WaveformCache, OnlyAFileForTheSameMusicIsRead) {
    ASSERT_TRUE(WriteWaveformCache(path, key, peaks));
    const std::string good = ReadAll();
    struct Case {
        const char* what;
        std::string bytes;
        WaveformKey key;
    };
    WaveformKey otherSize = key;
    otherSize.musicBytes += 1;
    WaveformKey otherTime = key;
    otherTime.musicModifiedNs -= 1;
    WaveformKey otherBins = key;
    otherBins.bins = 49;
    WaveformKey noBins = key;
    noBins.bins = 0;
    std::string headerOfNoBins = good.substr(0, 32);
    headerOfNoBins[24] = 0;
    std::string badMagic = good;
    badMagic[0] = 'X';
    std::string headerSaysMore = good;
    headerSaysMore[24] = 51; // bins: 51, the file holds 50
    const Case cases[] = {
        {"the music's size changed", good, otherSize},
        {"the music was saved again", good, otherTime},
        {"another bin count", good, otherBins},
        {"not a cache file", badMagic, key},
        {"cut short", good.substr(0, good.size() - 1), key},
        {"a byte too many", good + "x", key},
        {"the header alone", good.substr(0, 32), key},
        {"empty", std::string(), key},
        {"bins in the header past the file", headerSaysMore, key},
        {"a header of no bins, asked for none", headerOfNoBins, noBins},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(c.bytes);
        WaveformPeaks read;
        read.low = {7};
        EXPECT_FALSE(ReadWaveformCache(path, c.key, &read));
        EXPECT_EQ(read.low, std::vector<int16_t>{7}); // untouched
    }
    // A folder under the name is refused, not read.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
    WaveformPeaks read;
    EXPECT_FALSE(ReadWaveformCache(path, key, &read));
    EXPECT_FALSE(WriteWaveformCache(path, key, peaks));
    EXPECT_EQ(Files(), std::vector<std::string>{"wave.bin"}); // no temporary left
}

#ifdef TZM_AUDIO_FIXTURES
// A 5 s 440 Hz sine at -6 dB through the real decoder: half the full scale
// for 5 s (116 rows), then nothing; a second loader reads the cache.
TEST_F(WaveformCache, LoaderDecodesARealMp3ThenReadsItsCache) {
    const std::string music = std::string(TZM_AUDIO_FIXTURES) + "/stereo44.mp3";
    WaveformPeaks first;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        WaveformLoader loader;
        loader.Start(music, path);
        for (int i = 0; i < 3000 && !loader.Ready() && !loader.Failed(); ++i) {
            usleep(10000);
        }
        ASSERT_TRUE(loader.Ready());
        EXPECT_EQ(loader.FromCache(), run == 1);
        const WaveformPeaks& loaded = loader.Peaks();
        ASSERT_EQ(loaded.high.size(), static_cast<size_t>(WaveformBinCount()));
        // Rows 1 to 110: inside the sine, away from the encoder's edges.
        for (int bin = 4; bin < 110 * kWaveformBinsPerRow; ++bin) {
            ASSERT_GT(loaded.high[bin], 14500) << "bin " << bin;
            ASSERT_LT(loaded.high[bin], 18500) << "bin " << bin;
            ASSERT_LT(loaded.low[bin], -14500) << "bin " << bin;
            ASSERT_GT(loaded.low[bin], -18500) << "bin " << bin;
        }
        // Past its end (row 116): silence.
        for (int bin = 120 * kWaveformBinsPerRow; bin < WaveformBinCount(); ++bin) {
            ASSERT_EQ(loaded.high[bin], 0) << "bin " << bin;
            ASSERT_EQ(loaded.low[bin], 0) << "bin " << bin;
        }
        if (run == 0) {
            first = loaded;
        } else {
            EXPECT_EQ(loaded.high, first.high);
            EXPECT_EQ(loaded.low, first.low);
        }
    }
    // Music that cannot be decoded: a failure, no peaks.
    WaveformLoader missing;
    missing.Start(folder + "/none.mp3", "");
    for (int i = 0; i < 3000 && !missing.Ready() && !missing.Failed(); ++i) {
        usleep(10000);
    }
    EXPECT_TRUE(missing.Failed());
}
#endif

} // namespace
