#pragma once
// The texture manager owns every GL texture and hands out ids: indices into its
// table, given out from 0 in order of creation by all three creating
// operations alike. Main thread only, GL context current. A record returned by
// GetTexture is valid until the next texture is created.
//
// It does NOT delete GL textures on destruction (the context goes with the
// window), and it does NOT print anything: a failed load is the id -1.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tzm {

class cTextureManager {
  public:
    class cTexture {
      public:
        cTexture();

        bool mLoadedFromFile;
        // Set by DestroyTexture: the record keeps its id and name, but a later
        // LoadTexture of the name decodes the file again instead of handing out
        // a deleted GL texture.
        bool mDestroyed;
        std::string mName;
        float mWidth;
        float mHeight;
        uint32_t mGLTexture;
        // The pixels as uploaded, kept only when asked for at load time (grey
        // widened to RGB, grey + alpha to RGBA, so mBytesPerPixel is 3 or 4);
        // copies of the record share them.
        std::shared_ptr<uint8_t[]> mPixels;
        int32_t mBytesPerPixel;
        // Every texel of a loaded image has full alpha (or it has none), so
        // drawn at full colour alpha it hides whatever lies under it. Decided
        // from the decoded pixels at load time; false for created textures.
        bool mOpaque;

        // Surface access is part of the interface but does nothing useful.
        void LockSurface() const {}
        void UnlockSurface() const;
        void SetPixel(int32_t x, int32_t y, uint32_t colour) {
            (void)x;
            (void)y;
            (void)colour;
        }
        uint32_t GetPixel(int32_t x, int32_t y) const {
            (void)x;
            (void)y;
            return 0;
        }
    };

    cTextureManager() = default;

    // Decodes an image file (any format stb_image reads, any component count)
    // into a texture. The same name twice gives the same id without reading
    // the file again. -1 when the file cannot be read or decoded.
    int32_t LoadTexture(std::string name, bool keepPixels);
    // An empty texture with storage when allocate is true (RGBA8, or 24-bit
    // depth when depth is true), or a bare texture name of size 0 x 0.
    int32_t CreateTexture(std::string name, int32_t width, int32_t height, bool allocate,
                          bool depth);
    // A texture from caller-owned pixels. components 4: width x height pixels
    // of 4 bytes in B, G, R, A order. components 1: one byte per pixel, which
    // becomes the alpha of a white texture (coverage for text). The caller
    // keeps the pixels; nothing beyond width x height x components is read.
    int32_t CreateTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t components);
    void ReloadTextures();
    // Decodes the file of a texture loaded from a file again into the same
    // id and GL texture, so that everyone holding the id draws the new
    // pixels. False, with the record and its pixels untouched, when the file
    // cannot be read or decoded now (a half-written file, say).
    bool ReloadTexture(int32_t id);
    void DestroyTexture(uint32_t id);
    void BindTexture(int32_t id) const;
    cTexture& GetTexture(int32_t id);
    int32_t GetTextureCount() const { return static_cast<int32_t>(mTextures.size()); }

  private:
    int32_t Append(const cTexture& record);

    std::vector<cTexture> mTextures;
};

} // namespace tzm
