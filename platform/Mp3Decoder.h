#pragma once
// An mp3 file decoded in pieces, always as 44,100 Hz 16-bit stereo (libmpg123
// resamples and up- or down-mixes whatever the file holds). Open measures the
// exact length by scanning every frame header, so that the stream's length is
// known before the first sample is decoded. Read then hands out exactly that
// many frames: anything the decoder yields beyond it is dropped, and a decode
// that ends early (a damaged tail) is padded with silence, so that the music
// clock always runs to the measured length.
// Owns its file and decoder handle. One thread at a time.
#include "AudioStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct mpg123_handle_struct;

namespace audio {

class Mp3Decoder {
  public:
    static const int kRate = 44100;
    static const int kChannels = 2;
    static const int kBytesPerFrame = 4;

    Mp3Decoder() = default;
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // RESULT_ERR_FILE_NOTFOUND when nothing is at the path, RESULT_ERR_FILE_BAD
    // when it cannot be read or is not a regular file, RESULT_ERR_FORMAT when
    // it holds no decodable mp3 audio or is too long for a 32-bit position in
    // bytes (6.7 hours), RESULT_ERR_MEMORY when the decoder cannot be made.
    Result Open(const char* path);

    // Length of the whole stream in frames (one frame: two 16-bit samples).
    uint32_t LengthFrames() const { return mLengthFrames; }
    // Frames handed out by Read so far.
    uint32_t FramesRead() const { return mFramesRead; }
    bool AtEnd() const { return mFramesRead == mLengthFrames; }

    // Back to the first frame, to play the stream again.
    Result Rewind();
    // On to frame, so that the next Read starts exactly there (0 <= frame <=
    // LengthFrames(), asserted). RESULT_ERR_DECODER when the decoder cannot.
    Result Seek(uint32_t frame);

    // Decodes up to maxFrames interleaved frames into out (which holds at
    // least maxFrames * 2 samples). Returns the frames written; 0 once the
    // whole length has been handed out.
    size_t Read(int16_t* out, size_t maxFrames);

  private:
    void Close();

    mpg123_handle_struct* mHandle = nullptr;
    int mFd = -1;
    std::string mPath;
    uint32_t mLengthFrames = 0;
    uint32_t mFramesRead = 0;
    bool mDecoderDone = false;
};

} // namespace audio
