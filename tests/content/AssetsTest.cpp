// The demo's data folder: the generator makes the same files on every run and
// they are the committed ones; every image of the load table decodes through
// the texture manager at its size; the overlays, strip and vignette are
// transparent where the demo draws something under them; the shaders compile
// and leave the frame alone at alpha 0; the meshes are closed triangle meshes
// wound counter-clockwise, in the LWO2 layout the reader expects.
#include "GL.h"
#include "GLTestWindow.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kSource = TZM_SOURCE_DIR;
const std::string kAssetgen = TZM_ASSETGEN;

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every regular file under root, by path relative to it.
std::map<std::string, std::vector<uint8_t>> ReadTree(const fs::path& root) {
    std::map<std::string, std::vector<uint8_t>> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            files[fs::relative(it->path(), root, ec).generic_string()] = ReadFile(it->path());
        }
    }
    return files;
}

std::string RunGenerator(const std::string& name) {
    std::error_code ec;
    const fs::path out =
        fs::temp_directory_path(ec) / ("tzm_assets_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    const std::string command = "'" + kAssetgen + "' '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out.string();
}

struct ImageEntry {
    const char* path;
    int width, height, components;
};

// The images in the order the demo loads them.
const ImageEntry kImages[] = {
    {"tunnel/tunnel1.png", 512, 512, 4},
    {"tunnel/tex6.png", 512, 512, 4},
    {"tunnel/tex9.png", 2048, 2048, 4},
    {"PUB.png", 1280, 720, 4},
    {"titlescreen.png", 1280, 720, 4},
    {"ravirozuriz.png", 1280, 720, 4},
    {"features.png", 1280, 720, 4},
    {"facilities.png", 1280, 720, 4},
    {"endscreen.png", 1280, 720, 4},
    {"endscreen_okendthedemo.png", 1280, 720, 4},
    {"endscreen_now.png", 1280, 720, 4},
    {"endscreen_merde.png", 1280, 720, 4},
    {"cred_amber.png", 1280, 720, 4},
    {"cred_jade.png", 1280, 720, 4},
    {"cred_onyx.png", 1280, 720, 4},
    {"cred_topaz.png", 1280, 720, 4},
    {"greet_alder.png", 1280, 720, 4},
    {"greet_cedar.png", 1280, 720, 4},
    {"greet_birch.png", 1280, 720, 4},
    {"greet_maple.png", 1280, 720, 4},
    {"greet_rowan.png", 1280, 720, 4},
    {"greet_hazel.png", 1280, 720, 4},
    {"greet_fir.png", 1280, 720, 4},
    {"greet_elm.png", 1280, 720, 4},
    {"greet_oak.png", 1280, 720, 4},
    {"greet_yew.png", 1280, 720, 4},
    {"greet_larch.png", 1280, 720, 4},
    {"greet_teak.png", 1280, 720, 4},
    {"kovlogo.png", 720, 400, 4},
    {"sepia-bg.png", 1024, 576, 3},
    {"bgBlurredMotion_edit.png", 1024, 512, 3},
    {"bygningerloop.png", 1280, 720, 4},
    {"vignette1.png", 1280, 720, 4},
};

std::string DataPath(const std::string& relative) {
    return kSource + "/data/" + relative;
}

struct Pixels {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* At(int x, int y) const {
        return &bytes[(static_cast<size_t>(y) * width + x) * components];
    }
};

Pixels Decode(const std::string& relative) {
    Pixels p;
    uint8_t* data = stbi_load(DataPath(relative).c_str(), &p.width, &p.height, &p.components, 0);
    if (data) {
        p.bytes.assign(data, data + static_cast<size_t>(p.width) * p.height * p.components);
        stbi_image_free(data);
    }
    return p;
}

// Largest colour difference between the first and the last column: small
// when the image continues seamlessly as it repeats sideways.
int SeamStep(const Pixels& p) {
    int worst = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int c = 0; c < p.components; ++c) {
            worst = std::max(worst, std::abs(p.At(0, y)[c] - p.At(p.width - 1, y)[c]));
        }
    }
    return worst;
}

// A quad over the whole window, texture coordinates (0, 0) at the top left.
void DrawWindowQuad() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}

// Keeps the GL driver's libraries mapped until the process ends. The window's
// teardown unloads them, and the leak checker, which runs after that, then
// sees the driver's own allocations from nameless code that the suppression
// list cannot match.
void PinDriverLibraries() {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) {
        return;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, maps)) {
        const char* path = std::strchr(line, '/');
        if (!path || (!std::strstr(path, "_dri.so") && !std::strstr(path, "libgallium") &&
                      !std::strstr(path, "libLLVM"))) {
            continue;
        }
        std::string file(path);
        file.erase(file.find_last_not_of("\n") + 1);
        dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    std::fclose(maps);
}

void ClearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace

// --- generator ---

TEST(Assets, GeneratorIsDeterministicAndMatchesTheCommittedFiles) {
    const std::string first = RunGenerator("a");
    const std::string second = RunGenerator("b");
    const auto a = ReadTree(fs::path(first) / "data");
    const auto b = ReadTree(fs::path(second) / "data");
    ASSERT_GE(a.size(), 38u);
    EXPECT_TRUE(a == b) << "two runs of assetgen wrote different files";
    for (const auto& [name, bytes] : a) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ReadFile(DataPath(name)) == bytes)
            << "data/" << name << " is not what the generator makes: run scripts/make-assets.sh";
    }
    // The contact sheet and the icons, the 256 x 256 one and the small ones.
    std::vector<std::string> extras = {"docs/contact-sheet.png"};
    const auto packaging = ReadTree(fs::path(first) / "packaging");
    EXPECT_EQ(packaging.size(), 8u) << "the icon at 16, 22, 24, 32, 48, 64, 128 and 256";
    for (const auto& entry : packaging) {
        extras.push_back("packaging/" + entry.first);
    }
    for (const std::string& extra : extras) {
        SCOPED_TRACE(extra);
        EXPECT_TRUE(ReadFile(fs::path(first) / extra) == ReadFile(kSource + "/" + extra))
            << extra << " is not what the generator makes: run scripts/make-assets.sh";
    }
    std::error_code ec;
    fs::remove_all(first, ec);
    fs::remove_all(second, ec);
}

// --- images ---

TEST(Assets, EveryImageLoadsThroughTheTextureManagerAtItsSize) {
    testsupport::GLTestWindow window(320, 180);
    ASSERT_TRUE(window.ok());
    tzm::cTextureManager* textures = tzm::tSingleton<tzm::cTextureManager>::GetSingleton();
    int32_t expectedCount = 0;
    for (const ImageEntry& entry : kImages) {
        SCOPED_TRACE(entry.path);
        const int32_t id = textures->LoadTexture(DataPath(entry.path), false);
        ASSERT_GE(id, 0);
        // Each image is a texture of its own.
        ASSERT_EQ(textures->GetTextureCount(), ++expectedCount);
        EXPECT_EQ(textures->GetTexture(id).mWidth, static_cast<float>(entry.width));
        EXPECT_EQ(textures->GetTexture(id).mHeight, static_cast<float>(entry.height));
        int w = 0, h = 0, components = 0;
        ASSERT_TRUE(stbi_info(DataPath(entry.path).c_str(), &w, &h, &components));
        EXPECT_EQ(components, entry.components);
    }
    // The textures that the meshes' clips name.
    for (const char* clip : {"meshes/hat.png", "meshes/letters.png", "meshes/grid.png"}) {
        SCOPED_TRACE(clip);
        EXPECT_GE(textures->LoadTexture(DataPath(clip), false), 0);
    }
}

TEST(Assets, ImagesThatRepeatSidewaysHaveNoSeam) {
    // Neighbouring columns of a smooth image differ by a few levels; a seam
    // would show a jump of tens. (The skyline repeats too, but its buildings
    // have hard edges anywhere, the seam included: it wraps by construction.)
    for (const char* path :
         {"bgBlurredMotion_edit.png", "tunnel/tunnel1.png", "tunnel/tex6.png", "tunnel/tex9.png"}) {
        SCOPED_TRACE(path);
        const Pixels p = Decode(path);
        ASSERT_GT(p.width, 0);
        EXPECT_LE(SeamStep(p), 40);
    }
    // One stretched column must still read as streaks: rows differ a lot.
    const Pixels streaks = Decode("bgBlurredMotion_edit.png");
    int bigSteps = 0;
    for (int y = 1; y < streaks.height; ++y) {
        const int step = std::abs(streaks.At(0, y)[0] - streaks.At(0, y - 1)[0]) +
                         std::abs(streaks.At(0, y)[1] - streaks.At(0, y - 1)[1]);
        bigSteps += step > 24 ? 1 : 0;
    }
    EXPECT_GE(bigSteps, 20);
}

TEST(Assets, OverlaysShowWhatIsDrawnUnderThem) {
    // Drawn the way the demo draws them, blended over a known colour: the
    // vignette leaves the centre and darkens the corners; the strip leaves
    // the sky and covers the street; a greeting page leaves its corners.
    testsupport::GLTestWindow window(320, 180);
    ASSERT_TRUE(window.ok());
    PinDriverLibraries();
    tzm::cTextureManager* textures = tzm::tSingleton<tzm::cTextureManager>::GetSingleton();
    struct Probe {
        int x, y;
        bool unchanged;
    };
    struct Case {
        const char* path;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"vignette1.png", {{160, 90, true}, {1, 1, false}, {318, 178, false}}},
        {"bygningerloop.png", {{160, 10, true}, {40, 60, true}, {160, 176, false}}},
        {"greet_oak.png", {{2, 2, true}, {317, 177, true}, {160, 112, false}}},
        {"endscreen.png", {{2, 2, true}, {68, 95, false}}}, // the stem of the T
    };
    const uint8_t base[3] = {51, 128, 204};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int32_t id = textures->LoadTexture(DataPath(c.path), false);
        ASSERT_GE(id, 0);
        ClearTo(base[0] / 255.0f, base[1] / 255.0f, base[2] / 255.0f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        textures->BindTexture(id);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        DrawWindowQuad();
        for (const Probe& probe : c.probes) {
            SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y);
            uint8_t rgb[3];
            window.PixelAt(probe.x, probe.y, rgb);
            const int diff = std::abs(rgb[0] - base[0]) + std::abs(rgb[1] - base[1]) +
                             std::abs(rgb[2] - base[2]);
            if (probe.unchanged) {
                EXPECT_LE(diff, 3);
            } else {
                EXPECT_GE(diff, 60);
            }
        }
    }
}

// --- shaders ---

namespace {

GLuint Compile(GLenum kind, const std::string& path, std::string* log) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    const std::string source(bytes.begin(), bytes.end());
    const char* text = source.c_str();
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    char buffer[2048] = {0};
    glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
    *log = buffer;
    return ok ? shader : 0;
}

} // namespace

TEST(Assets, NoiseShaderCompilesAndLeavesTheFrameAtAlphaZero) {
    testsupport::GLTestWindow window(320, 180);
    ASSERT_TRUE(window.ok());
    PinDriverLibraries();
    std::string log;
    const GLuint vs = Compile(GL_VERTEX_SHADER, DataPath("shaders/default.vs"), &log);
    ASSERT_NE(vs, 0u) << log;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, DataPath("shaders/noise.fs"), &log);
    ASSERT_NE(fs, 0u) << log;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);
    const GLint time = glGetUniformLocation(program, "time");
    const GLint alpha = glGetUniformLocation(program, "alpha");
    ASSERT_NE(time, -1);
    ASSERT_NE(alpha, -1);

    auto frameWith = [&](float t, float a) {
        ClearTo(0.2f, 0.5f, 0.8f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_TEXTURE_2D);
        glUseProgram(program);
        glUniform1f(time, t);
        glUniform1f(alpha, a);
        DrawWindowQuad();
        glUseProgram(0);
        return window.ReadRGB();
    };
    ClearTo(0.2f, 0.5f, 0.8f);
    const std::vector<uint8_t> untouched = window.ReadRGB();
    EXPECT_TRUE(frameWith(12.5f, 0.0f) == untouched);

    // At full strength the grain changes most pixels, and differently from
    // one film frame to the next.
    const std::vector<uint8_t> grainA = frameWith(1.0f, 1.0f);
    const std::vector<uint8_t> grainB = frameWith(1.5f, 1.0f);
    size_t changed = 0, moved = 0;
    for (size_t i = 0; i < untouched.size(); i += 3) {
        changed += std::abs(grainA[i] - untouched[i]) > 8 ? 1 : 0;
        moved += grainA[i] != grainB[i] ? 1 : 0;
    }
    EXPECT_GT(changed, untouched.size() / 3 / 2);
    EXPECT_GT(moved, untouched.size() / 3 / 2);
}

// --- meshes ---

namespace {

// Just enough of LWO2 to check what the generator wrote, independently of the
// writer: chunk framing and order, triangles, UVs and the clip's file.
struct Lwo2Summary {
    std::vector<std::string> chunks;
    std::vector<std::array<float, 3>> points;
    std::vector<int> uvCount; // per point
    std::vector<std::vector<uint32_t>> polygons;
    std::string clipFile;
    bool surfaceNamesClip = false;
};

class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool Has(size_t n) const { return n <= mSize - mPos; }
    uint32_t U(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v = (v << 8) | mData[mPos++];
        }
        return v;
    }
    float F4() {
        const uint32_t bits = U(4);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    std::string Id() {
        std::string id(reinterpret_cast<const char*>(mData + mPos), 4);
        mPos += 4;
        return id;
    }
    uint32_t VX() { return mData[mPos] == 0xFF ? U(4) & 0xFFFFFF : U(2); }
    std::string S0() {
        std::string s;
        while (mPos < mSize && mData[mPos] != 0) {
            s += static_cast<char>(mData[mPos++]);
        }
        mPos += (s.size() % 2 == 0) ? 2 : 1;
        return s;
    }
    size_t Pos() const { return mPos; }
    void Seek(size_t pos) { mPos = pos; }

  private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

bool Summarise(const std::vector<uint8_t>& file, Lwo2Summary* out) {
    Reader r(file.data(), file.size());
    if (!r.Has(12) || r.Id() != "FORM" || r.U(4) != file.size() - 8 || r.Id() != "LWO2") {
        return false;
    }
    while (r.Pos() < file.size()) {
        if (!r.Has(8)) {
            return false;
        }
        const std::string id = r.Id();
        const uint32_t size = r.U(4);
        // Chunks are padded to even sizes; the generator writes only even ones.
        if (size % 2 != 0 || !r.Has(size)) {
            return false;
        }
        const size_t end = r.Pos() + size;
        out->chunks.push_back(id);
        if (id == "PNTS") {
            for (uint32_t i = 0; i < size / 12; ++i) {
                out->points.push_back({r.F4(), r.F4(), r.F4()});
            }
            out->uvCount.assign(out->points.size(), 0);
        } else if (id == "VMAP" && r.Id() == "TXUV" && r.U(2) == 2) {
            r.S0();
            while (r.Pos() < end) {
                const uint32_t point = r.VX();
                r.F4();
                r.F4();
                if (point >= out->uvCount.size()) {
                    return false;
                }
                ++out->uvCount[point];
            }
        } else if (id == "POLS" && r.Id() == "FACE") {
            while (r.Pos() < end) {
                std::vector<uint32_t> polygon(r.U(2) & 0x3FF);
                for (uint32_t& index : polygon) {
                    index = r.VX();
                }
                out->polygons.push_back(polygon);
            }
        } else if (id == "CLIP") {
            r.U(4);
            if (r.Id() == "STIL") {
                r.U(2);
                out->clipFile = r.S0();
            }
        } else if (id == "SURF") {
            const std::string body(reinterpret_cast<const char*>(file.data() + r.Pos()), size);
            out->surfaceNamesClip =
                body.find("BLOK") != std::string::npos && body.find("IMAG") != std::string::npos;
        }
        if (r.Pos() > end) {
            return false;
        }
        r.Seek(end);
    }
    return true;
}

// Positive when the triangles are wound counter-clockwise seen from outside.
double SignedVolume(const Lwo2Summary& m) {
    double volume = 0.0;
    for (const auto& p : m.polygons) {
        const auto& a = m.points[p[0]];
        const auto& b = m.points[p[1]];
        const auto& c = m.points[p[2]];
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) /
                  6.0;
    }
    return volume;
}

size_t IndexOf(const std::vector<std::string>& chunks, const std::string& id) {
    return static_cast<size_t>(std::find(chunks.begin(), chunks.end(), id) - chunks.begin());
}

} // namespace

TEST(Assets, MeshesAreTexturedTriangleSolidsInTheReadersLayout) {
    struct Case {
        const char* path;
        size_t minPoints;
        float minHeight, maxHeight;
    };
    const Case cases[] = {
        {"hat.lwo", 100, 0.9f, 1.1f},
        {"k.lwo", 20, 0.75f, 0.85f},
        {"o.lwo", 100, 0.75f, 0.85f},
        {"v.lwo", 20, 0.75f, 0.85f},
        // The wobble scales the box by 0.7 to 3.3: a half-size of 0.15 to 0.3.
        {"subdivbox.lwo", 5000, 0.3f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Lwo2Summary mesh;
        ASSERT_TRUE(Summarise(ReadFile(DataPath(c.path)), &mesh));
        const std::vector<std::string>& order = mesh.chunks;
        EXPECT_LT(IndexOf(order, "TAGS"), IndexOf(order, "PTAG"));
        EXPECT_LT(IndexOf(order, "PNTS"), IndexOf(order, "VMAP"));
        EXPECT_LT(IndexOf(order, "POLS"), IndexOf(order, "PTAG"));
        EXPECT_LT(IndexOf(order, "CLIP"), IndexOf(order, "SURF"));
        EXPECT_LT(IndexOf(order, "SURF"), order.size());

        EXPECT_GE(mesh.points.size(), c.minPoints);
        for (size_t i = 0; i < mesh.uvCount.size(); ++i) {
            ASSERT_EQ(mesh.uvCount[i], 1) << "point " << i << " has no single UV";
        }
        for (const auto& polygon : mesh.polygons) {
            ASSERT_EQ(polygon.size(), 3u);
            for (uint32_t index : polygon) {
                ASSERT_LT(index, mesh.points.size());
            }
        }
        EXPECT_GT(SignedVolume(mesh), 0.0) << "triangles are wound inside out";

        // The clip names an image under data/, which the surface's block uses.
        EXPECT_EQ(mesh.clipFile.rfind("data/", 0), 0u) << mesh.clipFile;
        EXPECT_TRUE(fs::exists(kSource + "/" + mesh.clipFile)) << mesh.clipFile;
        EXPECT_TRUE(mesh.surfaceNamesClip);

        // Centred on the origin, at the size the scene expects.
        std::array<float, 3> lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (const auto& p : mesh.points) {
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
        EXPECT_GE(hi[1] - lo[1], c.minHeight);
        EXPECT_LE(hi[1] - lo[1], c.maxHeight);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k] + hi[k], 0.0f, 0.02f) << "axis " << k;
        }
    }
}
