#include "Mp3Decoder.h"

#include <mpg123.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace audio {

namespace {

// The largest stream whose position in bytes fits the 32-bit position.
const off_t kMaxFrames = 0xFFFFFFFFu / Mp3Decoder::kBytesPerFrame;

// The most that gapless decoding may trim: the encoder's delay and padding
// (12 bits each in the Info frame) and the decoder's delay, with room to spare.
const off_t kMaxGaplessTrim = 2 * 4096 + 2 * 1152;

// A first look at the file in its own format, which is cheap: is there audio,
// and do the Info tag's frame count, the encoder's delay and its padding fit
// the frames that are really there? libmpg123's resampler spends time in
// proportion to bogus gapless values (seconds for a damaged file of 500 bytes;
// a minute when the tag claims 2^32 frames), so a file whose values do not fit
// is decoded whole, untrimmed. Leaves the file's offset where it found it.
Result InspectNativeFormat(int fd, off_t fileBytes, bool* gaplessFits) {
    *gaplessFits = false;
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle) {
        return RESULT_ERR_MEMORY;
    }
    Result result = RESULT_OK;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0) != MPG123_OK ||
        mpg123_open_fd(handle, fd) != MPG123_OK) {
        result = RESULT_ERR_FILE_BAD;
    } else if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) {
        result = RESULT_ERR_FORMAT;
    } else {
        // Before the scan, the frame count is the tag's claim; a frame is never
        // shorter than its 4-byte header, which bounds what an honest tag says.
        const off_t claimedFrames = mpg123_framelength(handle);
        if (mpg123_scan(handle) != MPG123_OK) {
            result = RESULT_ERR_FILE_BAD;
        } else {
            const off_t frames = mpg123_framelength(handle);
            const off_t length = mpg123_length(handle);
            const int samplesPerFrame = mpg123_spf(handle);
            if (frames <= 0 || samplesPerFrame <= 0 || frames > kMaxFrames) {
                result = RESULT_ERR_FORMAT;
            } else {
                const off_t untrimmed = frames * samplesPerFrame;
                *gaplessFits = claimedFrames <= fileBytes / 4 && length > 0 &&
                               length <= untrimmed && untrimmed - length <= kMaxGaplessTrim;
            }
        }
    }
    mpg123_delete(handle);
    if (lseek(fd, 0, SEEK_SET) != 0 && result == RESULT_OK) {
        result = RESULT_ERR_FILE_BAD;
    }
    return result;
}

void InitLibraryOnce() {
    // A no-op since libmpg123 1.27, but required by older ones; main thread only.
    static const bool initialised = (mpg123_init() == MPG123_OK);
    (void)initialised;
}

} // namespace

Mp3Decoder::~Mp3Decoder() {
    Close();
}

void Mp3Decoder::Close() {
    if (mHandle) {
        mpg123_delete(mHandle);
        mHandle = nullptr;
    }
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    mLengthFrames = 0;
    mFramesRead = 0;
    mDecoderDone = false;
}

Result Mp3Decoder::Open(const char* path) {
    assert(path && "Mp3Decoder::Open(): path is null.");
    Close();
    InitLibraryOnce();

    // Opened here rather than by mpg123_open so that a missing file can be
    // told from one that exists but cannot be read.
    // Non-blocking so that a FIFO in its place is refused below instead of
    // waiting for a writer; reads from a regular file never block anyway.
    mFd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (mFd < 0) {
        return (errno == ENOENT || errno == ENOTDIR) ? RESULT_ERR_FILE_NOTFOUND
                                                     : RESULT_ERR_FILE_BAD;
    }
    struct stat info;
    if (fstat(mFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // A directory or a pipe: scanning needs a seekable file.
        Close();
        return RESULT_ERR_FILE_BAD;
    }

    bool gaplessFits = false;
    const Result inspected = InspectNativeFormat(mFd, info.st_size, &gaplessFits);
    if (inspected != RESULT_OK) {
        Close();
        return inspected;
    }

    int error = MPG123_OK;
    mHandle = mpg123_new(nullptr, &error);
    if (!mHandle) {
        Close();
        return RESULT_ERR_MEMORY;
    }
    // The one output format, whatever the file holds: the forced rate uses the
    // decoder's own resampler, which is cheap and good enough for a music
    // clock whose rate must be exact. Gapless decoding trims the encoder's
    // delay and padding, so the length is the original audio's.
    const long flags = MPG123_QUIET | MPG123_FORCE_STEREO | (gaplessFits ? MPG123_GAPLESS : 0);
    const bool configured =
        mpg123_param(mHandle, MPG123_FLAGS, flags, 0) == MPG123_OK &&
        mpg123_param(mHandle, MPG123_FORCE_RATE, kRate, 0) == MPG123_OK &&
        mpg123_format_none(mHandle) == MPG123_OK &&
        mpg123_format(mHandle, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK;
    if (!configured) {
        Close();
        return RESULT_ERR_FORMAT;
    }
    if (mpg123_open_fd(mHandle, mFd) != MPG123_OK || mpg123_scan(mHandle) != MPG123_OK) {
        Close();
        return RESULT_ERR_FILE_BAD;
    }

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mHandle, &rate, &channels, &encoding) != MPG123_OK || rate != kRate ||
        channels != kChannels || encoding != MPG123_ENC_SIGNED_16) {
        Close();
        return RESULT_ERR_FORMAT;
    }
    const off_t length = mpg123_length(mHandle);
    if (length <= 0 || length > kMaxFrames) {
        Close();
        return RESULT_ERR_FORMAT;
    }
    mLengthFrames = static_cast<uint32_t>(length);
    mPath = path;
    return RESULT_OK;
}

Result Mp3Decoder::Rewind() {
    assert(mHandle && "Mp3Decoder::Rewind(): called before a successful Open().");
    if (mpg123_seek(mHandle, 0, SEEK_SET) < 0) {
        return RESULT_ERR_DECODER;
    }
    mFramesRead = 0;
    mDecoderDone = false;
    return RESULT_OK;
}

Result Mp3Decoder::Seek(uint32_t frame) {
    assert(mHandle && "Mp3Decoder::Seek(): called before a successful Open().");
    assert(frame <= mLengthFrames && "Mp3Decoder::Seek(): frame past the stream's length.");
    // Offsets are in output frames; the scan at Open built the frame index,
    // so the seek is exact rather than estimated from the bit rate.
    if (mpg123_seek(mHandle, static_cast<off_t>(frame), SEEK_SET) != static_cast<off_t>(frame)) {
        return RESULT_ERR_DECODER;
    }
    mFramesRead = frame;
    mDecoderDone = false;
    return RESULT_OK;
}

size_t Mp3Decoder::Read(int16_t* out, size_t maxFrames) {
    assert(out && "Mp3Decoder::Read(): out is null.");
    assert(mHandle && "Mp3Decoder::Read(): called before a successful Open().");
    const size_t wanted = std::min<size_t>(maxFrames, mLengthFrames - mFramesRead);
    size_t written = 0;
    while (written < wanted && !mDecoderDone) {
        size_t doneBytes = 0;
        const int status = mpg123_read(mHandle, out + written * kChannels,
                                       (wanted - written) * kBytesPerFrame, &doneBytes);
        assert(doneBytes % kBytesPerFrame == 0 && "mpg123 returned part of a frame.");
        written += doneBytes / kBytesPerFrame;
        if (status == MPG123_OK || status == MPG123_NEW_FORMAT) {
            continue;
        }
        mDecoderDone = true;
        if (status != MPG123_DONE) {
            std::fprintf(stderr,
                         "Audio: decoding %s failed at %.2f s (%s); the rest plays as silence\n",
                         mPath.c_str(), static_cast<double>(mFramesRead + written) / kRate,
                         mpg123_strerror(mHandle));
        }
    }
    if (written < wanted) {
        // The decoder ended before the measured length: pad, so that the clock
        // still reaches the length that getLength promised.
        std::memset(out + written * kChannels, 0, (wanted - written) * kBytesPerFrame);
        written = wanted;
    }
    mFramesRead += static_cast<uint32_t>(written);
    return written;
}

} // namespace audio
