/*
 * Draws a frame through the player and reads it back as packed RGB. With a factor above 1 it reads
 * the larger supersampled window into a second buffer and averages each factor-by-factor block
 * into the frame-sized buffer that Frame returns.
 */
#include "Capture.h"

#include "MusicClock.h"

#include "GL.h"

#include <algorithm>

Capture::Capture(DemoSession& session, int width, int height, int factor)
    : mPlayer(session), mWidth(width), mHeight(height), mFactor(factor),
      mPixels(static_cast<size_t>(width) * height * 3),
      mDrawn(factor > 1 ? mPixels.size() * factor * factor : 0) {}

const std::vector<uint8_t>& Capture::Frame(double row) {
    mPlayer.Draw(row, row / kRowsPerSecond);
    // Pack alignment 1 keeps rows packed at 3*width bytes, matching the buffers' sizes even when
    // that is not a multiple of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (mFactor == 1) {
        glReadPixels(0, 0, mWidth, mHeight, GL_RGB, GL_UNSIGNED_BYTE, mPixels.data());
    } else {
        glReadPixels(0, 0, mWidth * mFactor, mHeight * mFactor, GL_RGB, GL_UNSIGNED_BYTE,
                     mDrawn.data());
        Downscale();
    }
    return mPixels;
}

void Capture::Downscale() {
    const size_t drawnRow = static_cast<size_t>(mWidth) * mFactor * 3;
    const unsigned count = static_cast<unsigned>(mFactor * mFactor);
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (int dy = 0; dy < mFactor; ++dy) {
                    const uint8_t* line =
                        mDrawn.data() + (static_cast<size_t>(y) * mFactor + dy) * drawnRow;
                    for (int dx = 0; dx < mFactor; ++dx) {
                        sum += line[(static_cast<size_t>(x) * mFactor + dx) * 3 + c];
                    }
                }
                // Adding count/2 rounds to the nearest: at factor 2, the samples 1, 1, 2 and 2 sum
                // to 6, and (6+2)/4 gives 2.
                mPixels[(static_cast<size_t>(y) * mWidth + x) * 3 + c] =
                    static_cast<uint8_t>((sum + count / 2) / count);
            }
        }
    }
}
