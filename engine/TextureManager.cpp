#include "TextureManager.h"

#include "GL.h"

#include "ResourceFolder.h"

#include <stb_image.h>

#include <cassert>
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

uint32_t NewTextureName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return name;
}

} // namespace

cTextureManager::cTexture::cTexture()
    : mLoadedFromFile(false), mDestroyed(false), mWidth(0.0f), mHeight(0.0f), mGLTexture(0),
      mBytesPerPixel(0), mOpaque(false) {}

void cTextureManager::cTexture::UnlockSurface() const {
    glBindTexture(GL_TEXTURE_2D, mGLTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

int32_t cTextureManager::Append(const cTexture& record) {
    mTextures.push_back(record);
    return static_cast<int32_t>(mTextures.size()) - 1;
}

int32_t cTextureManager::LoadTexture(std::string name, bool keepPixels) {
    int32_t reloadId = -1;
    for (size_t i = 0; i < mTextures.size(); ++i) {
        if (mTextures[i].mName == name) {
            if (!mTextures[i].mDestroyed) {
                return static_cast<int32_t>(i);
            }
            reloadId = static_cast<int32_t>(i);
            break;
        }
    }

    int width = 0;
    int height = 0;
    int components = 0;
    // The record keeps the name as given; the file comes through the data
    // path rule, which refuses what is not a regular file.
    std::string path;
    if (platform::ResolveDataPath(name, &path) != platform::DATAPATH_OK) {
        return -1;
    }
    stbi_uc* decoded = stbi_load(path.c_str(), &width, &height, &components, 0);
    if (!decoded) {
        return -1;
    }
    if (width <= 0 || height <= 0 || components < 1 || components > 4) {
        stbi_image_free(decoded);
        return -1;
    }

    const uint8_t* pixels = decoded;
    std::unique_ptr<uint8_t[]> expanded;
    int uploadComponents = components;
    if (components < 3) {
        expanded = ExpandGrey(decoded, width, height, components, &uploadComponents);
        pixels = expanded.get();
    }

    cTexture record;
    record.mGLTexture = NewTextureName();
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<float>(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<float>(GL_REPEAT));
    // Decoded rows are tightly packed; GL's default unpack alignment of 4
    // would skew RGB images whose width is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, uploadComponents == 4 ? GL_RGBA8 : GL_RGB8, width, height, 0,
                 uploadComponents == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    record.mLoadedFromFile = true;
    record.mName = name;
    record.mWidth = static_cast<float>(width);
    record.mHeight = static_cast<float>(height);
    record.mOpaque = AllOpaque(pixels, width, height, uploadComponents);
    if (keepPixels) {
        const size_t size = static_cast<size_t>(width) * height * uploadComponents;
        record.mPixels = std::shared_ptr<uint8_t[]>(new uint8_t[size]);
        std::memcpy(record.mPixels.get(), pixels, size);
        record.mBytesPerPixel = uploadComponents;
    }
    stbi_image_free(decoded);

    if (reloadId >= 0) {
        mTextures[reloadId] = record;
        return reloadId;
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
    const std::vector<cTexture> old = mTextures;
    mTextures.clear();
    for (const cTexture& record : old) {
        if (record.mLoadedFromFile) {
            LoadTexture(record.mName, false);
        }
    }
}

bool cTextureManager::ReloadTexture(int32_t id) {
    assert(id >= 0 && id < int(mTextures.size()) &&
           "cTextureManager::ReloadTexture(): ID is out of range: ");
    cTexture& record = mTextures[id];
    if (!record.mLoadedFromFile || record.mDestroyed) {
        return false;
    }
    std::string path;
    if (platform::ResolveDataPath(record.mName, &path) != platform::DATAPATH_OK) {
        return false;
    }
    int width = 0;
    int height = 0;
    int components = 0;
    stbi_uc* decoded = stbi_load(path.c_str(), &width, &height, &components, 0);
    if (!decoded) {
        return false;
    }
    if (width <= 0 || height <= 0 || components < 1 || components > 4) {
        stbi_image_free(decoded);
        return false;
    }
    const uint8_t* pixels = decoded;
    std::unique_ptr<uint8_t[]> expanded;
    int uploadComponents = components;
    if (components < 3) {
        expanded = ExpandGrey(decoded, width, height, components, &uploadComponents);
        pixels = expanded.get();
    }
    glBindTexture(GL_TEXTURE_2D, record.mGLTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, uploadComponents == 4 ? GL_RGBA8 : GL_RGB8, width, height, 0,
                 uploadComponents == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    record.mWidth = static_cast<float>(width);
    record.mHeight = static_cast<float>(height);
    record.mOpaque = AllOpaque(pixels, width, height, uploadComponents);
    if (record.mPixels) {
        const size_t size = static_cast<size_t>(width) * height * uploadComponents;
        record.mPixels = std::shared_ptr<uint8_t[]>(new uint8_t[size]);
        std::memcpy(record.mPixels.get(), pixels, size);
        record.mBytesPerPixel = uploadComponents;
    }
    stbi_image_free(decoded);
    return true;
}

void cTextureManager::DestroyTexture(uint32_t id) {
    assert(id < mTextures.size() && "cTextureManager::DestroyTexture(): ID is out of range: ");
    cTexture& record = mTextures[id];
    GLuint name = record.mGLTexture;
    glDeleteTextures(1, &name);
    record.mPixels.reset();
    record.mBytesPerPixel = 0;
    record.mOpaque = false;
    record.mDestroyed = true;
}

void cTextureManager::BindTexture(int32_t id) const {
    assert(id >= 0 && id < int(mTextures.size()) &&
           "cTextureManager::BindTexture(): ID is out of range: ");
    glBindTexture(GL_TEXTURE_2D, mTextures[id].mGLTexture);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

cTextureManager::cTexture& cTextureManager::GetTexture(int32_t id) {
    assert(id >= 0 && id < int(mTextures.size()) &&
           "cTextureManager::GetTexture(): ID is out of range: ");
    return mTextures[id];
}

} // namespace tzm
