#pragma once
// Sends captured frames into a file descriptor (the encoder's pipe) from a
// thread of its own, so that drawing the next frame overlaps writing this
// one. Blocking on a full pipe while the encoder works left the rasteriser
// idle for a tenth of a capture.
//
// One frame is written while one more waits; Send blocks while one waits
// already. The writer stops at the first failed write and keeps its errno;
// later frames are refused. The writer thread blocks SIGINT and SIGTERM, so
// that their handler runs on the thread that draws. The owner calls Finish
// (or lets the destructor do it) before closing the descriptor.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Writes all of bytes, across short writes and interruptions; false with
// errno set (EIO for a write of nothing) when a write fails.
bool WriteAll(int fd, const void* bytes, size_t size);

class cFrameWriter {
  public:
    explicit cFrameWriter(int fd);
    ~cFrameWriter();
    cFrameWriter(const cFrameWriter&) = delete;
    cFrameWriter& operator=(const cFrameWriter&) = delete;

    // Copies the frame for writing; false, copying nothing, once a write
    // has failed.
    bool Send(const std::vector<uint8_t>& frame);
    // Waits until every frame sent is written or a write has failed, and
    // stops the thread. Then Written and Error tell the outcome.
    void Finish();
    // Frames written whole.
    long Written() const;
    // The errno of the failed write, 0 when none failed.
    int Error() const;

  private:
    void Run();

    const int mFd;
    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<uint8_t> mWaiting; // guarded: the frame next in line
    bool mHasWaiting = false;      // guarded
    bool mStopping = false;        // guarded
    long mWritten = 0;             // guarded
    int mError = 0;                // guarded
    std::thread mThread;
};
