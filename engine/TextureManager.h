#pragma once
// The texture manager owns every GL texture and hands out ids. An id is a
// handle: its table slot (slots given out from 0 in order of creation by all
// three creating operations alike) and the slot's generation, so that an id
// kept past the life of its texture is caught where it is used: binding a
// destroyed texture, or using the id of a texture destroyed and then loaded
// again (which gives a new id for the same slot), or a number this manager
// never handed out, is an assertion naming the call and the reason, not a
// silent bind of whatever holds the slot now. -1 is never an id. Main thread
// only, GL context current. A record returned by GetTexture is valid until
// the next texture is created.
//
// It does NOT delete GL textures on destruction (the context goes with the
// window), and it does NOT print anything: a failed load is the id -1, with
// one line naming the file when the caller asks for it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tzm {

// The most pixels an image file may have: 4096 x 4096 (16 Mpixels, 64 MB
// decoded as RGBA), far above the 1280 x 720 of the demo's largest image. An
// image is measured from its header and refused before it is decoded, so a
// small file that claims a huge picture costs nothing.
const int64_t kMaxImagePixels = 4096 * 4096;
// The most bytes an image file may have, read whole before it is measured:
// twice a picture at the pixel budget with 4 bytes a pixel, stored without
// compression (BMP, TGA, PSD), with room for headers.
const size_t kMaxImageFileBytes = 2 * static_cast<size_t>(kMaxImagePixels) * 4;

// What is wrong with an image of width x height pixels: empty when it fits
// the pixel budget and, when maxTextureSize is above 0, the GL's largest
// texture; else "NAME: WxH pixels, ..." naming the limit it breaks.
std::string ImageSizeProblem(const std::string& name, int width, int height, int maxTextureSize);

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
        // Of the slot: moves on when a destroyed texture is loaded into the
        // slot again. Part of the slot's id.
        int32_t mGeneration;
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
    // the file again; a name whose texture was destroyed is read again into
    // its slot under a new id. -1 when the file cannot be read (not a
    // regular file, over kMaxImageFileBytes), its picture is larger than
    // kMaxImagePixels or the GL's largest texture, it cannot be decoded, or
    // the GL refuses its upload; *error (when not null) is then one line
    // "NAME: what is wrong".
    int32_t LoadTexture(std::string name, bool keepPixels, std::string* error = nullptr);
    // An empty texture with storage when allocate is true (RGBA8, or 24-bit
    // depth when depth is true), or a bare texture name of size 0 x 0.
    int32_t CreateTexture(std::string name, int32_t width, int32_t height, bool allocate,
                          bool depth);
    // A texture from caller-owned pixels. components 4: width x height pixels
    // of 4 bytes in B, G, R, A order. components 1: one byte per pixel, which
    // becomes the alpha of a white texture (coverage for text). The caller
    // keeps the pixels; nothing beyond width x height x components is read.
    int32_t CreateTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t components);
    // Reloads every live texture loaded from a file, in place (ReloadTexture):
    // ids stay valid. A file that cannot be loaded now keeps its picture.
    void ReloadTextures();
    // Decodes the file of a texture loaded from a file again into the same
    // id and GL texture, so that everyone holding the id draws the new
    // pixels. False, with the record, its pixels and its GL texture untouched,
    // when the file cannot be loaded now (a half-written file, say), for the
    // reasons and with the *error line LoadTexture gives.
    bool ReloadTexture(int32_t id, std::string* error = nullptr);
    // Deletes the GL texture; the record keeps its name and size, and its
    // id may still be read (GetTexture) but not bound.
    void DestroyTexture(uint32_t id);
    void BindTexture(int32_t id) const;
    cTexture& GetTexture(int32_t id);
    // Slots in the table, destroyed ones included.
    int32_t GetTextureCount() const { return static_cast<int32_t>(mTextures.size()); }

  private:
    int32_t Append(const cTexture& record);
    // The slot of id; asserts, after a line naming caller and reason on
    // standard error, when id names no record of this manager, names an
    // older generation of its slot, or (when live is true) names a
    // destroyed texture.
    size_t SlotOf(int32_t id, const char* caller, bool live) const;

    std::vector<cTexture> mTextures;
};

} // namespace tzm
