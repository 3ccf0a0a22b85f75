#include "TextureManager.h"
#include "GL.h"
#include "GLTestWindow.h"
#include "ImageFixtures.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using tzm::cTextureManager;

namespace {

cTextureManager* Textures() {
    return tzm::tSingleton<cTextureManager>::GetSingleton();
}

// A deterministic colour per pixel, different in every channel and position.
struct Rgba {
    uint8_t r, g, b, a;
};

Rgba PatternAt(int x, int y, int width) {
    const int i = y * width + x;
    return {static_cast<uint8_t>(37 * i + 11), static_cast<uint8_t>(91 * i + 3 * y + 50),
            static_cast<uint8_t>(13 * x + 201 * y), static_cast<uint8_t>(255 - 17 * i)};
}

// A PNG of the given kind holding the pattern (grey takes its red, a palette
// entry i its own colour), and the RGBA the texture must hold.
struct Fixture {
    fixtures::PngImage png;
    std::vector<uint8_t> expected;
};

Fixture MakeFixture(int width, int height, int colourType, int bitDepth, bool interlaced,
                    bool paletteAlpha) {
    Fixture f;
    f.png.width = width;
    f.png.height = height;
    f.png.colourType = colourType;
    f.png.bitDepth = bitDepth;
    f.png.interlaced = interlaced;
    const int paletteSize = 7;
    if (colourType == 3) {
        for (int i = 0; i < paletteSize; ++i) {
            const Rgba c = PatternAt(i, 1, paletteSize);
            f.png.palette.insert(f.png.palette.end(), {c.r, c.g, c.b});
            if (paletteAlpha) {
                f.png.transparency.push_back(c.a);
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba c = PatternAt(x, y, width);
            uint8_t channels[4] = {c.r, c.g, c.b, c.a};
            int count = 0;
            switch (colourType) {
            case 0:
                count = 1;
                c.g = c.b = c.r;
                c.a = 255;
                break;
            case 2:
                count = 3;
                c.a = 255;
                break;
            case 4:
                count = 2;
                channels[1] = c.a;
                c.g = c.b = c.r;
                break;
            case 6:
                count = 4;
                break;
            case 3: {
                const int index = (x + 3 * y) % paletteSize;
                count = 1;
                channels[0] = static_cast<uint8_t>(index);
                c = PatternAt(index, 1, paletteSize);
                if (!paletteAlpha) {
                    c.a = 255;
                }
                break;
            }
            }
            for (int k = 0; k < count; ++k) {
                f.png.samples.push_back(channels[k]);
                // 16-bit samples decode to their high byte.
                if (bitDepth == 16) {
                    f.png.samples.push_back(static_cast<uint8_t>(0xFF - channels[k]));
                }
            }
            f.expected.insert(f.expected.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return f;
}

} // namespace

TEST(TextureManager, LoadsEveryPngKindWithItsOwnPixels) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    fixtures::ScratchFolder folder;

    struct Case {
        const char* what;
        int width, height, colourType, bitDepth;
        bool interlaced, paletteAlpha;
        int keptComponents;
    };
    const Case cases[] = {
        {"RGBA", 4, 3, 6, 8, false, false, 4},
        // 9 bytes per row: skewed rows with GL's default unpack alignment.
        {"RGB of odd width 3x5", 3, 5, 2, 8, false, false, 3},
        {"grey", 5, 3, 0, 8, false, false, 3},
        {"grey + alpha", 3, 3, 4, 8, false, false, 4},
        {"palette", 5, 2, 3, 8, false, false, 3},
        {"palette with transparency", 5, 2, 3, 8, false, true, 4},
        {"16-bit RGB", 3, 2, 2, 16, false, false, 3},
        {"16-bit grey + alpha", 3, 2, 4, 16, false, false, 4},
        {"interlaced RGBA 9x10", 9, 10, 6, 8, true, false, 4},
        {"interlaced grey 5x3", 5, 3, 0, 8, true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Fixture f =
            MakeFixture(c.width, c.height, c.colourType, c.bitDepth, c.interlaced, c.paletteAlpha);
        const std::string path =
            folder.Write(std::string(c.what) + ".png", fixtures::EncodePng(f.png));

        const int32_t id = Textures()->LoadTexture(path, true);
        ASSERT_GE(id, 0);
        const cTextureManager::cTexture& record = Textures()->GetTexture(id);
        EXPECT_TRUE(record.mLoadedFromFile);
        EXPECT_EQ(record.mName, path);
        EXPECT_EQ(record.mWidth, static_cast<float>(c.width));
        EXPECT_EQ(record.mHeight, static_cast<float>(c.height));
        EXPECT_EQ(fixtures::ReadTextureRGBA(record.mGLTexture), f.expected);

        // The kept copy is what was uploaded: grey widened, alpha kept.
        ASSERT_EQ(record.mBytesPerPixel, c.keptComponents);
        ASSERT_TRUE(record.mPixels);
        for (int i = 0; i < c.width * c.height; ++i) {
            for (int k = 0; k < c.keptComponents; ++k) {
                ASSERT_EQ(record.mPixels[i * c.keptComponents + k], f.expected[i * 4 + k])
                    << "pixel " << i << " component " << k;
            }
        }
    }
}

// Opacity lets the frame skip what an image hides, so one translucent texel
// anywhere, the last one included, must make the image translucent.
TEST(TextureManager, OpacityIsDecidedFromEveryTexel) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    fixtures::ScratchFolder folder;

    struct Case {
        const char* what;
        int colourType;
        uint8_t alphaOfLastTexel; // for the types with alpha; the others 255
        bool opaque;
    };
    const Case cases[] = {
        {"RGB", 2, 0, true},
        {"grey", 0, 0, true},
        {"RGBA all at 255", 6, 255, true},
        {"RGBA, last texel 254", 6, 254, false},
        {"RGBA, last texel 0", 6, 0, false},
        {"grey + alpha all at 255", 4, 255, true},
        {"grey + alpha, last texel 254", 4, 254, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::PngImage png;
        png.width = 5;
        png.height = 3;
        png.colourType = c.colourType;
        const int channels = c.colourType == 6   ? 4
                             : c.colourType == 2 ? 3
                             : c.colourType == 4 ? 2
                                                 : 1;
        const bool hasAlpha = c.colourType == 4 || c.colourType == 6;
        for (int i = 0; i < png.width * png.height; ++i) {
            for (int k = 0; k < channels; ++k) {
                const bool alpha = hasAlpha && k == channels - 1;
                const bool last = i == png.width * png.height - 1;
                png.samples.push_back(alpha ? (last ? c.alphaOfLastTexel : 255)
                                            : static_cast<uint8_t>(40 * i + k));
            }
        }
        const std::string path =
            folder.Write(std::string(c.what) + ".png", fixtures::EncodePng(png));
        const int32_t id = Textures()->LoadTexture(path, false);
        ASSERT_GE(id, 0);
        EXPECT_EQ(Textures()->GetTexture(id).mOpaque, c.opaque);
    }
    // Textures made by the program are never taken for opaque.
    const int32_t created = Textures()->CreateTexture("target", 4, 4, true, false);
    EXPECT_FALSE(Textures()->GetTexture(created).mOpaque);
}

// The edit mode reloads an image in place when its file changes; the frame
// reads the opacity every time, so a page that gained transparent texels
// must no longer hide what lies under it.
TEST(TextureManager, ReloadDecidesOpacityAgain) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    fixtures::ScratchFolder folder;
    const auto image = [](uint8_t alpha) {
        fixtures::PngImage png;
        png.width = 2;
        png.height = 2;
        png.colourType = 6;
        for (int i = 0; i < 4; ++i) {
            png.samples.insert(png.samples.end(), {200, 100, 50, i == 3 ? alpha : uint8_t(255)});
        }
        return fixtures::EncodePng(png);
    };
    const std::string path = folder.Write("page.png", image(255));
    const int32_t id = Textures()->LoadTexture(path, false);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(Textures()->GetTexture(id).mOpaque);

    folder.Write("page.png", image(0));
    ASSERT_TRUE(Textures()->ReloadTexture(id));
    EXPECT_FALSE(Textures()->GetTexture(id).mOpaque);

    folder.Write("page.png", image(255));
    ASSERT_TRUE(Textures()->ReloadTexture(id));
    EXPECT_TRUE(Textures()->GetTexture(id).mOpaque);

    // A file that no longer decodes keeps the record as it was.
    folder.Write("page.png", std::vector<uint8_t>{0x89, 'P', 'N', 'G'});
    EXPECT_FALSE(Textures()->ReloadTexture(id));
    EXPECT_TRUE(Textures()->GetTexture(id).mOpaque);
}

// A file that claims a huge picture must be refused from its header, before
// the decoder allocates for it: a 1 MB PNG of 16384 x 16384 once cost 2 GB,
// and one wider than the GL's largest texture was uploaded unchecked and drew
// white. The files here are real, decodable PNGs of a few kilobytes.
TEST(TextureManager, RefusesImagesOverTheBudgetOrTheLargestTextureBeforeDecoding) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    fixtures::ScratchFolder folder;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 16);
    const std::string largest =
        "largest texture, " + std::to_string(maxSize) + "x" + std::to_string(maxSize);
    const std::string budget = "more than the 16777216 (4096x4096) an image may have";

    struct Case {
        const char* what;
        int width, height;
        bool headerOnly;
        std::string limit; // empty: the image loads
    };
    const Case cases[] = {
        {"one column wider than the largest texture", maxSize + 1, 16, false, largest},
        {"one row taller than the largest texture", 16, maxSize + 1, false, largest},
        {"one column over the pixel budget", 4097, 4096, false, budget},
        // A header the decoder could not get past is refused for its size:
        // the size was read before any decoding.
        {"header alone, wider than the largest texture", maxSize + 1, 16, true, largest},
        {"header alone, over the pixel budget", 4097, 4096, true, budget},
        {"as wide as the largest texture", maxSize, 16, false, ""},
        {"exactly the pixel budget", 4096, 4096, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> png = fixtures::EncodeBlankPng(c.width, c.height, c.headerOnly);
        ASSERT_LT(png.size(), 200u * 1024u) << "the fixture is meant to be small";
        const std::string path = folder.Write(std::string(c.what) + ".png", png);
        std::string error;
        const int32_t id = Textures()->LoadTexture(path, false, &error);
        if (c.limit.empty()) {
            ASSERT_GE(id, 0) << error;
            EXPECT_EQ(Textures()->GetTexture(id).mWidth, static_cast<float>(c.width));
            GLint width = 0;
            glBindTexture(GL_TEXTURE_2D, Textures()->GetTexture(id).mGLTexture);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            continue;
        }
        EXPECT_EQ(id, -1);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(error, path + ": " + size + " pixels, " +
                             (c.limit == largest ? "larger than this GL's " + largest : c.limit));
    }
}

// The edit mode reloads an image when its file changes: a file that grew too
// large, or went away, keeps the old texture and says what is wrong in one
// phrase (a missing file is "no such file", not also "cannot decode").
TEST(TextureManager, ReloadRefusesWhatLoadRefusesAndKeepsTheOldTexture) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    fixtures::ScratchFolder folder;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const Fixture f = MakeFixture(3, 2, 6, 8, false, false);
    const std::string path = folder.Write("page.png", fixtures::EncodePng(f.png));
    const int32_t id = Textures()->LoadTexture(path, true);
    ASSERT_GE(id, 0);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes; // empty: the file is removed
        std::string error;
    };
    const std::string wide = std::to_string(maxSize + 1) +
                             "x16 pixels, larger than this GL's "
                             "largest texture, " +
                             std::to_string(maxSize) + "x" + std::to_string(maxSize);
    const Case cases[] = {
        {"wider than the largest texture", fixtures::EncodeBlankPng(maxSize + 1, 16),
         path + ": " + wide},
        {"over the pixel budget", fixtures::EncodeBlankPng(8192, 8192),
         path + ": 8192x8192 pixels, more than the 16777216 (4096x4096) an image may have"},
        {"cut short", {0x89, 'P', 'N', 'G'}, path + ": not an image we can decode"},
        {"removed", {}, path + ": no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes.empty()) {
            std::remove(path.c_str());
        } else {
            folder.Write("page.png", c.bytes);
        }
        std::string error;
        EXPECT_FALSE(Textures()->ReloadTexture(id, &error));
        EXPECT_EQ(error, c.error);
        const cTextureManager::cTexture& record = Textures()->GetTexture(id);
        EXPECT_EQ(record.mWidth, 3.0f);
        EXPECT_EQ(record.mHeight, 2.0f);
        EXPECT_EQ(fixtures::ReadTextureRGBA(record.mGLTexture), f.expected);
        ASSERT_TRUE(record.mPixels);
        EXPECT_EQ(record.mPixels[0], f.expected[0]);
    }
}

TEST(TextureManager, LoadsAndCreationsShareOneIdSequence) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    fixtures::ScratchFolder folder;
    const std::string path =
        folder.Write("rgb.png", fixtures::EncodePng(MakeFixture(4, 4, 2, 8, false, false).png));
    const std::string garbage = folder.Write("garbage.png", std::string("not an image at all"));

    const int32_t a = Textures()->CreateTexture("target a", 8, 8, true, false);
    const int32_t b = Textures()->CreateTexture("target b", 8, 8, true, false);
    const int32_t loaded = Textures()->LoadTexture(path, false);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(loaded, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(b, loaded);
    EXPECT_NE(a, loaded);

    // The second load of a path never reads the file, and ignores keepPixels.
    std::remove(path.c_str());
    EXPECT_EQ(Textures()->LoadTexture(path, true), loaded);
    EXPECT_FALSE(Textures()->GetTexture(loaded).mPixels);
    // Created textures take part in the name scan.
    EXPECT_EQ(Textures()->LoadTexture("target b", false), b);

    EXPECT_EQ(Textures()->LoadTexture(folder.path() + "/missing.png", false), -1);
    EXPECT_EQ(Textures()->LoadTexture(garbage, false), -1);
    const std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
    const int32_t created = Textures()->CreateTexture(pixels.data(), 4, 4, 4);
    EXPECT_GE(created, 0);
    EXPECT_EQ(Textures()->GetTextureCount(), 4);
    // Ids are handles, not slot numbers: the first slot's is not 0, so a
    // count or a GL texture name passed as an id is refused.
    EXPECT_NE(a, 0);
}

TEST(TextureManager, DestroyedTextureKeepsItsRecordAndLoadsAfreshByName) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    fixtures::ScratchFolder folder;
    const Fixture f = MakeFixture(3, 2, 6, 8, false, false);
    const std::string path = folder.Write("rgba.png", fixtures::EncodePng(f.png));

    const int32_t id = Textures()->LoadTexture(path, true);
    ASSERT_GE(id, 0);
    const uint32_t first = Textures()->GetTexture(id).mGLTexture;
    Textures()->DestroyTexture(static_cast<uint32_t>(id));

    const cTextureManager::cTexture& destroyed = Textures()->GetTexture(id);
    EXPECT_EQ(destroyed.mName, path);
    EXPECT_EQ(destroyed.mWidth, 3.0f);
    EXPECT_FALSE(destroyed.mPixels);
    EXPECT_EQ(destroyed.mBytesPerPixel, 0);
    EXPECT_FALSE(glIsTexture(first));

    // Handing out the deleted texture would draw nothing; the file is read
    // again into the same slot, under a new id.
    const int32_t again = Textures()->LoadTexture(path, false);
    ASSERT_GE(again, 0);
    EXPECT_NE(again, id);
    const uint32_t second = Textures()->GetTexture(again).mGLTexture;
    EXPECT_TRUE(glIsTexture(second));
    EXPECT_EQ(fixtures::ReadTextureRGBA(second), f.expected);
    EXPECT_EQ(Textures()->GetTextureCount(), 1);

    // Gone from disk as well: nothing to hand out.
    Textures()->DestroyTexture(static_cast<uint32_t>(again));
    std::remove(path.c_str());
    EXPECT_EQ(Textures()->LoadTexture(path, false), -1);
}

TEST(TextureManager, CreatedTexturesHaveTheRequestedStorage) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    GLint value = 0;

    const int32_t bare = Textures()->CreateTexture("bare", 8, 4, false, false);
    EXPECT_EQ(Textures()->GetTexture(bare).mWidth, 0.0f);
    EXPECT_EQ(Textures()->GetTexture(bare).mHeight, 0.0f);
    glBindTexture(GL_TEXTURE_2D, Textures()->GetTexture(bare).mGLTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 0) << "no storage";

    const int32_t colour = Textures()->CreateTexture("colour", 8, 4, true, false);
    EXPECT_EQ(Textures()->GetTexture(colour).mWidth, 8.0f);
    EXPECT_EQ(Textures()->GetTexture(colour).mHeight, 4.0f);
    glBindTexture(GL_TEXTURE_2D, Textures()->GetTexture(colour).mGLTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &value);
    EXPECT_EQ(value, 8);

    const int32_t depth = Textures()->CreateTexture("depth", 8, 4, true, true);
    glBindTexture(GL_TEXTURE_2D, Textures()->GetTexture(depth).mGLTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_DEPTH_SIZE, &value);
    EXPECT_GE(value, 16);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_NEAREST);

    // One coverage byte per pixel, odd width, exactly sized buffer: white
    // with the byte as alpha.
    const std::vector<uint8_t> coverage = {0, 10, 20, 200, 250, 255};
    const int32_t text = Textures()->CreateTexture(coverage.data(), 3, 2, 1);
    const std::vector<uint8_t> textPixels =
        fixtures::ReadTextureRGBA(Textures()->GetTexture(text).mGLTexture);
    ASSERT_EQ(textPixels.size(), coverage.size() * 4);
    for (size_t i = 0; i < coverage.size(); ++i) {
        EXPECT_EQ(textPixels[i * 4 + 0], 255);
        EXPECT_EQ(textPixels[i * 4 + 1], 255);
        EXPECT_EQ(textPixels[i * 4 + 2], 255);
        EXPECT_EQ(textPixels[i * 4 + 3], coverage[i]) << "pixel " << i;
    }
    EXPECT_EQ(Textures()->GetTexture(text).mName, "");

    // Four components arrive in B, G, R, A order.
    const std::vector<uint8_t> bgra = {1, 2, 3, 4, 5, 6, 7, 8};
    const int32_t image = Textures()->CreateTexture(bgra.data(), 1, 2, 4);
    EXPECT_EQ(fixtures::ReadTextureRGBA(Textures()->GetTexture(image).mGLTexture),
              (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(TextureManagerDeathTest, IdsOutsideTheTableAreAsserted) {
    cTextureManager textures;
    EXPECT_DEATH(textures.BindTexture(-1), "BindTexture\\(\\): ID is out of range");
    EXPECT_DEATH(textures.GetTexture(0), "GetTexture\\(\\): ID is out of range");
}

// A kept id whose texture is gone must stop the program with the reason,
// not bind whatever holds its slot now.
TEST(TextureManagerDeathTest, DestroyedAndStaleIdsAreAssertedWithTheirReason) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    const auto run = [](const char* what) {
        testsupport::GLTestWindow window(16, 16);
        fixtures::ScratchFolder folder;
        const std::string path =
            folder.Write("a.png", fixtures::EncodePng(MakeFixture(2, 2, 2, 8, false, false).png));
        const int32_t id = Textures()->LoadTexture(path, false);
        Textures()->DestroyTexture(static_cast<uint32_t>(id));
        if (std::string(what) == "destroyed") {
            Textures()->BindTexture(id);
        } else if (std::string(what) == "destroyed twice") {
            Textures()->DestroyTexture(static_cast<uint32_t>(id));
        } else {
            // Loaded again: the slot's new texture has a new id.
            ASSERT_NE(Textures()->LoadTexture(path, false), -1);
            Textures()->BindTexture(id);
        }
    };
    EXPECT_DEATH(run("destroyed"), "BindTexture\\(\\): ID names a destroyed texture");
    EXPECT_DEATH(run("destroyed twice"), "DestroyTexture\\(\\): ID names a destroyed texture");
    EXPECT_DEATH(run("stale"), "BindTexture\\(\\): ID is stale");
}
