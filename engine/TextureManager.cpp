#include "TextureManager.h"

#include "GL.h"

#include "ResourceFolder.h"

#include <stb_image.h>

#include <cassert>
#include <cstdio>
#include <cstring>

namespace tzm {

namespace {

// Decoded images with 1 or 2 components are widened to 3 or 4 so that the
// upload never reads past them and grey images show grey, not tinted.
std::unique_ptr<uint8_t[]> ExpandGrey(const uint8_t* pixels, int width, int height, int components,
                                      int* expandedComponents) {
    const int out = components == 1 ? 3 : 4;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::unique_ptr<uint8_t[]> expanded(new uint8_t[count * out]);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t grey = pixels[i * components];
        uint8_t* dst = &expanded[i * out];
        dst[0] = dst[1] = dst[2] = grey;
        if (out == 4) {
            dst[3] = pixels[i * components + 1];
        }
    }
    *expandedComponents = out;
    return expanded;
}

// True when no texel lets what is under it show through. Filtering and
// repeating only mix texels, so a texture whose texels all have alpha 255
// samples to alpha 255 everywhere.
bool AllOpaque(const uint8_t* pixels, int width, int height, int components) {
    if (components == 3) {
        return true;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        if (pixels[i * 4 + 3] != 255) {
            return false;
        }
    }
    return true;
}

// An id: the slot in the low bits, its generation (1 or more, so that no
// small number and no GL texture name is mistaken for an id) above them; the
// sign bit stays clear, so an id is never -1.
const int kSlotBits = 16;
const int32_t kSlotMask = (1 << kSlotBits) - 1;
const int32_t kMaxGeneration = (1 << (31 - kSlotBits)) - 1;

int32_t MakeId(size_t slot, int32_t generation) {
    return (generation << kSlotBits) | static_cast<int32_t>(slot);
}

uint32_t NewTextureName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return name;
}

void SetError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

int MaxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

// An image file decoded, with 1 or 2 components widened to 3 or 4: pixels
// points into whichever of the two buffers holds the upload.
struct Image {
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() { stbi_image_free(decoded); }

    stbi_uc* decoded = nullptr;
    std::unique_ptr<uint8_t[]> expanded;
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int components = 0;
};

// Reads the file whole through the one reader, measures the picture from
// its header and refuses it before the decoder allocates anything for it;
// then decodes it from the same bytes.
bool DecodeImage(const std::string& name, Image* image, std::string* error) {
    std::string bytes;
    if (!platform::ReadDataFile(name, kMaxImageFileBytes, &bytes, error)) {
        return false;
    }
    const stbi_uc* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    // The cap keeps the length inside stb's int.
    const int length = static_cast<int>(bytes.size());
    const std::string undecodable = name + ": not an image we can decode";
    int width = 0;
    int height = 0;
    int components = 0;
    std::string problem;
    if (!stbi_info_from_memory(data, length, &width, &height, &components)) {
        problem = undecodable;
    } else {
        problem = ImageSizeProblem(name, width, height, MaxTextureSize());
    }
    if (problem.empty()) {
        image->decoded = stbi_load_from_memory(data, length, &width, &height, &components, 0);
        if (!image->decoded || width <= 0 || height <= 0 || components < 1 || components > 4) {
            problem = undecodable;
        } else {
            // The decoder's own size is the one uploaded; a header it read
            // differently from the measuring pass must not slip past.
            problem = ImageSizeProblem(name, width, height, MaxTextureSize());
        }
    }
    if (!problem.empty()) {
        SetError(error, problem);
        return false;
    }
    image->width = width;
    image->height = height;
    image->components = components;
    image->pixels = image->decoded;
    if (components < 3) {
        image->expanded = ExpandGrey(image->decoded, width, height, components, &image->components);
        image->pixels = image->expanded.get();
    }
    return true;
}

const char* GLErrorName(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    default:
        return "a GL error";
    }
}

// Uploads the image as level 0 of the bound texture. A refused upload leaves
// the texture as it was (the GL ignores a call that raises an error), which
// a reload relies on to keep the old picture.
bool UploadImage(const std::string& name, const Image& image, std::string* error) {
    // Errors left by earlier calls are theirs; a lost context keeps
    // returning one, hence the bound.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    // Decoded rows are tightly packed; GL's default unpack alignment of 4
    // would skew RGB images whose width is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, image.components == 4 ? GL_RGBA8 : GL_RGB8, image.width,
                 image.height, 0, image.components == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                 image.pixels);
    const GLenum uploaded = glGetError();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (uploaded != GL_NO_ERROR) {
        SetError(error, name + ": the GL refused its " + std::to_string(image.width) + "x" +
                            std::to_string(image.height) + " texture (" + GLErrorName(uploaded) +
                            ")");
        return false;
    }
    return true;
}

std::shared_ptr<uint8_t[]> CopyPixels(const Image& image) {
    const size_t size = static_cast<size_t>(image.width) * image.height * image.components;
    std::shared_ptr<uint8_t[]> copy(new uint8_t[size]);
    std::memcpy(copy.get(), image.pixels, size);
    return copy;
}

} // namespace

static_assert(kMaxImagePixels == 4096 * 4096, "the budget's message names its side");
static_assert(kMaxImageFileBytes <= INT32_MAX, "stb takes a file's length as an int");

std::string ImageSizeProblem(const std::string& name, int width, int height, int maxTextureSize) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + " pixels";
    if (static_cast<int64_t>(width) * height > kMaxImagePixels) {
        return name + ": " + size + ", more than the " + std::to_string(kMaxImagePixels) +
               " (4096x4096) an image may have";
    }
    if (maxTextureSize > 0 && (width > maxTextureSize || height > maxTextureSize)) {
        return name + ": " + size + ", larger than this GL's largest texture, " +
               std::to_string(maxTextureSize) + "x" + std::to_string(maxTextureSize);
    }
    return std::string();
}

cTextureManager::cTexture::cTexture()
    : mLoadedFromFile(false), mDestroyed(false), mGeneration(1), mWidth(0.0f), mHeight(0.0f),
      mGLTexture(0), mBytesPerPixel(0), mOpaque(false) {}

void cTextureManager::cTexture::UnlockSurface() const {
    glBindTexture(GL_TEXTURE_2D, mGLTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

int32_t cTextureManager::Append(const cTexture& record) {
    assert(mTextures.size() < size_t(kSlotMask) &&
           "cTextureManager: more textures than an id can name (65535)");
    mTextures.push_back(record);
    mTextures.back().mGeneration = 1;
    return MakeId(mTextures.size() - 1, 1);
}

size_t cTextureManager::SlotOf(int32_t id, const char* caller, bool live) const {
    const size_t slot = static_cast<size_t>(id & kSlotMask);
    const int32_t generation = id >> kSlotBits;
    const char* problem = nullptr;
    if (id < 0 || slot >= mTextures.size() || generation < 1 ||
        generation > mTextures[slot].mGeneration) {
        problem = "ID is out of range: not an id this manager handed out";
    } else if (generation != mTextures[slot].mGeneration) {
        problem = "ID is stale: its texture was destroyed, and the slot loaded again under a "
                  "new id";
    } else if (live && mTextures[slot].mDestroyed) {
        problem = "ID names a destroyed texture";
    }
    if (problem != nullptr) {
        std::fprintf(stderr, "cTextureManager::%s(): %s (id %d)\n", caller, problem, id);
        std::fflush(stderr);
    }
    assert(problem == nullptr &&
           "cTextureManager: an id that names no texture (see the line above)");
    return slot;
}

int32_t cTextureManager::LoadTexture(std::string name, bool keepPixels, std::string* error) {
    size_t reloadSlot = mTextures.size();
    for (size_t i = 0; i < mTextures.size(); ++i) {
        if (mTextures[i].mName == name) {
            if (!mTextures[i].mDestroyed) {
                return MakeId(i, mTextures[i].mGeneration);
            }
            reloadSlot = i;
            break;
        }
    }

    // The record keeps the name as given; the file comes through the data
    // path rule, which refuses what is not a regular file.
    Image image;
    if (!DecodeImage(name, &image, error)) {
        return -1;
    }
    cTexture record;
    record.mGLTexture = NewTextureName();
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<float>(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<float>(GL_REPEAT));
    if (!UploadImage(name, image, error)) {
        GLuint texture = record.mGLTexture;
        glDeleteTextures(1, &texture);
        return -1;
    }

    record.mLoadedFromFile = true;
    record.mName = name;
    record.mWidth = static_cast<float>(image.width);
    record.mHeight = static_cast<float>(image.height);
    record.mOpaque = AllOpaque(image.pixels, image.width, image.height, image.components);
    if (keepPixels) {
        record.mPixels = CopyPixels(image);
        record.mBytesPerPixel = image.components;
    }

    if (reloadSlot < mTextures.size()) {
        // A new generation: ids of the destroyed texture now name nothing.
        const int32_t previous = mTextures[reloadSlot].mGeneration;
        record.mGeneration = previous < kMaxGeneration ? previous + 1 : 1;
        mTextures[reloadSlot] = record;
        return MakeId(reloadSlot, record.mGeneration);
    }
    return Append(record);
}

int32_t cTextureManager::CreateTexture(std::string name, int32_t width, int32_t height,
                                       bool allocate, bool depth) {
    cTexture record;
    record.mGLTexture = NewTextureName();
    if (allocate && !depth) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
    } else if (allocate && depth) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    record.mName = name;
    if (allocate) {
        record.mWidth = static_cast<float>(width);
        record.mHeight = static_cast<float>(height);
    }
    return Append(record);
}

int32_t cTextureManager::CreateTexture(const uint8_t* pixels, int32_t width, int32_t height,
                                       int32_t components) {
    assert((components == 1 || components == 4) &&
           "cTextureManager::CreateTexture(): pixels must have 1 or 4 components");
    cTexture record;
    record.mGLTexture = NewTextureName();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (components == 1) {
        // One coverage byte per pixel: white, with the byte as alpha, so that
        // text drawn with it takes the current colour.
        const size_t count = static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0);
        assert((pixels != nullptr || count == 0) &&
               "cTextureManager::CreateTexture(): no pixels for a texture of that size");
        std::vector<uint8_t> rgba(count * 4);
        for (size_t i = 0; i < count; ++i) {
            rgba[i * 4 + 0] = 255;
            rgba[i * 4 + 1] = 255;
            rgba[i * 4 + 2] = 255;
            rgba[i * 4 + 3] = pixels[i];
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     pixels);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    record.mWidth = static_cast<float>(width);
    record.mHeight = static_cast<float>(height);
    return Append(record);
}

void cTextureManager::ReloadTextures() {
    for (size_t slot = 0; slot < mTextures.size(); ++slot) {
        const cTexture& record = mTextures[slot];
        if (record.mLoadedFromFile && !record.mDestroyed) {
            ReloadTexture(MakeId(slot, record.mGeneration));
        }
    }
}

bool cTextureManager::ReloadTexture(int32_t id, std::string* error) {
    cTexture& record = mTextures[SlotOf(id, "ReloadTexture", false)];
    if (!record.mLoadedFromFile || record.mDestroyed) {
        SetError(error, record.mName + ": not a texture loaded from a file");
        return false;
    }
    Image image;
    if (!DecodeImage(record.mName, &image, error)) {
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, record.mGLTexture);
    if (!UploadImage(record.mName, image, error)) {
        return false;
    }
    record.mWidth = static_cast<float>(image.width);
    record.mHeight = static_cast<float>(image.height);
    record.mOpaque = AllOpaque(image.pixels, image.width, image.height, image.components);
    if (record.mPixels) {
        record.mPixels = CopyPixels(image);
        record.mBytesPerPixel = image.components;
    }
    return true;
}

void cTextureManager::DestroyTexture(uint32_t id) {
    // Ids are never above INT32_MAX; a larger value turns negative and is
    // refused as out of range.
    cTexture& record = mTextures[SlotOf(static_cast<int32_t>(id), "DestroyTexture", true)];
    GLuint name = record.mGLTexture;
    glDeleteTextures(1, &name);
    record.mPixels.reset();
    record.mBytesPerPixel = 0;
    record.mOpaque = false;
    record.mDestroyed = true;
}

void cTextureManager::BindTexture(int32_t id) const {
    glBindTexture(GL_TEXTURE_2D, mTextures[SlotOf(id, "BindTexture", true)].mGLTexture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

cTextureManager::cTexture& cTextureManager::GetTexture(int32_t id) {
    return mTextures[SlotOf(id, "GetTexture", false)];
}

} // namespace tzm
