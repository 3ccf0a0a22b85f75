/*
 * Runs one writer thread that takes frames from a single waiting slot and writes them whole to the
 * descriptor, while the caller's Send fills that slot. mMutex guards the slot, the counters and
 * the flags, and mChanged wakes both sides on every change. Finish sets the stop flag and joins,
 * so destruction waits for the last frame.
 */
#include "FrameWriter.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

bool WriteAll(int fd, const void* bytes, size_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = write(fd, next, size);
        // An interrupted write is retried with the same bytes; any other result below 1 ends the
        // loop.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                // A write of nothing would otherwise loop for ever, so it becomes a failure with
                // EIO.
                errno = EIO;
            }
            return false;
        }
        next += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

cFrameWriter::cFrameWriter(int fd) : mFd(fd) {
    // The thread inherits the mask in force when it is created.
    sigset_t interrupts;
    sigset_t previous;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    // Blocked only around the thread's creation: the new thread keeps SIGINT and SIGTERM blocked,
    // and this thread gets its old mask back.
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    mThread = std::thread([this] { Run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

cFrameWriter::~cFrameWriter() {
    Finish();
}

bool cFrameWriter::Send(const std::vector<uint8_t>& frame) {
    std::unique_lock<std::mutex> lock(mMutex);
    // Waits while a frame is already queued. An error also wakes it, because the writer thread has
    // then returned and would never empty the slot.
    mChanged.wait(lock, [this] { return !mHasWaiting || mError != 0; });
    if (mError != 0) {
        return false;
    }
    mWaiting = frame;
    mHasWaiting = true;
    mChanged.notify_all();
    return true;
}

void cFrameWriter::Finish() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        mChanged.notify_all();
    }
    if (mThread.joinable()) {
        mThread.join();
    }
}

long cFrameWriter::Written() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mWritten;
}

int cFrameWriter::Error() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mError;
}

void cFrameWriter::Run() {
    std::vector<uint8_t> writing;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        // A stop still writes the frame waiting.
        mChanged.wait(lock, [this] { return mHasWaiting || mStopping; });
        if (!mHasWaiting) {
            return;
        }
        // The swap hands the buffer just written back as mWaiting, so the next Send's copy can
        // reuse its storage rather than allocate.
        writing.swap(mWaiting);
        mHasWaiting = false;
        mChanged.notify_all();
        lock.unlock();
        const bool ok = WriteAll(mFd, writing.data(), writing.size());
        // errno is read before the lock is taken again, since locking could change it.
        const int error = errno;
        lock.lock();
        if (!ok) {
            mError = error != 0 ? error : EIO;
            mChanged.notify_all();
            return;
        }
        ++mWritten;
    }
}
