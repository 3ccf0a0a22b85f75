#include "DemoFolder.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

void Put32BE(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void Put16BE(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutFloatBE(std::vector<uint8_t>& out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32BE(out, bits);
}

void PutId(std::vector<uint8_t>& out, const char* id) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(id[i]));
    }
}

void PutChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data) {
    PutId(out, id);
    Put32BE(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) {
        out.push_back(0);
    }
}

// Points, faces (counter-clockwise seen from outside), one surface "Body" of
// the given colour.
std::vector<uint8_t> Lwo2(const std::vector<float>& points, const std::vector<std::vector<uint16_t>>& faces,
                          float r, float g, float b) {
    std::vector<uint8_t> body;
    PutId(body, "LWO2");
    PutChunk(body, "TAGS", {'B', 'o', 'd', 'y', 0, 0});
    std::vector<uint8_t> pnts;
    for (float f : points) {
        PutFloatBE(pnts, f);
    }
    PutChunk(body, "PNTS", pnts);
    std::vector<uint8_t> pols;
    PutId(pols, "FACE");
    for (const auto& face : faces) {
        Put16BE(pols, static_cast<uint16_t>(face.size()));
        for (uint16_t index : face) {
            Put16BE(pols, index);
        }
    }
    PutChunk(body, "POLS", pols);
    std::vector<uint8_t> ptag;
    PutId(ptag, "SURF");
    for (size_t i = 0; i < faces.size(); ++i) {
        Put16BE(ptag, static_cast<uint16_t>(i));
        Put16BE(ptag, 0);
    }
    PutChunk(body, "PTAG", ptag);
    std::vector<uint8_t> surf = {'B', 'o', 'd', 'y', 0, 0, 0, 0};
    PutId(surf, "COLR");
    Put16BE(surf, 14);
    PutFloatBE(surf, r);
    PutFloatBE(surf, g);
    PutFloatBE(surf, b);
    Put16BE(surf, 0);
    PutChunk(body, "SURF", surf);

    std::vector<uint8_t> file;
    PutId(file, "FORM");
    Put32BE(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

} // namespace

DemoFolder::DemoFolder() {
    char pattern[] = "/tmp/demofolder-XXXXXX";
    const char* made = mkdtemp(pattern);
    mPath = made ? made : "";
    mkdir((mPath + "/data").c_str(), 0777);
    mkdir((mPath + "/data/tunnel").c_str(), 0777);
    mkdir((mPath + "/data/shaders").c_str(), 0777);

    const Rgba white = {255, 255, 255, 255};
    WriteImage("data/tunnel/tunnel1.png", 8, 8, white);
    WriteImage("data/tunnel/tex6.png", 8, 8, white);
    WriteImage("data/tunnel/tex9.png", 8, 8, white);
    const char* overlays[25] = {
        "PUB", "titlescreen", "ravirozuriz", "features", "facilities", "endscreen",
        "endscreen_okendthedemo", "endscreen_now", "endscreen_merde", "cred_amber", "cred_jade",
        "cred_onyx", "cred_topaz", "greet_alder", "greet_cedar", "greet_birch", "greet_maple",
        "greet_rowan", "greet_hazel", "greet_fir", "greet_elm", "greet_oak", "greet_yew",
        "greet_larch", "greet_teak"};
    for (int i = 0; i < 25; ++i) {
        Rgba colour = {40, 40, 40, 255};
        if (i == 0) colour = {255, 0, 0, 255};
        if (i == 12) colour = {0, 0, 255, 128};
        if (i == 13) colour = {0, 255, 0, 255};
        WriteImage(std::string("data/") + overlays[i] + ".png", 16, 9, colour);
    }
    WriteImage("data/kovlogo.png", 320, 180, white);
    WriteImage("data/sepia-bg.png", 16, 9, {255, 128, 0, 255});
    WriteImage("data/bgBlurredMotion_edit.png", 16, 9, {255, 255, 0, 255});
    WriteImage("data/bygningerloop.png", 16, 9, {0, 255, 255, 255});
    // Transparent except a magenta band, so the vignette is recognisable.
    WriteImage("data/vignette1.png", 64, 36, {255, 0, 255, 255});

    const std::string vertex = "#version 110\nvoid main() { gl_Position = ftransform(); }\n";
    // Alpha 0: the noise layer leaves the picture as it is.
    const std::string noise = "#version 110\nuniform float time;\nuniform float alpha;\n"
                              "void main() { gl_FragColor = vec4(0.0); }\n";
    WriteFile("data/shaders/default.vs", std::vector<uint8_t>(vertex.begin(), vertex.end()));
    WriteFile("data/shaders/noise.fs", std::vector<uint8_t>(noise.begin(), noise.end()));

    WriteFile("data/hat.lwo", TriangleLwo2(0.5f));
    WriteFile("data/k.lwo", TriangleLwo2(0.3f));
    WriteFile("data/o.lwo", TriangleLwo2(0.3f));
    WriteFile("data/v.lwo", TriangleLwo2(0.3f));
    WriteFile("data/subdivbox.lwo", TetrahedronLwo2(0.2f));
}

DemoFolder::~DemoFolder() {
    if (!mPath.empty() && mPath.rfind("/tmp/demofolder-", 0) == 0) {
        const std::string command = "rm -rf '" + mPath + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "could not remove %s\n", mPath.c_str());
        }
    }
}

void DemoFolder::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    FILE* file = std::fopen((mPath + "/" + name).c_str(), "wb");
    if (!file) {
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void DemoFolder::WriteImage(const std::string& name, int width, int height, Rgba colour) const {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = colour.r;
        pixels[i + 1] = colour.g;
        pixels[i + 2] = colour.b;
        pixels[i + 3] = colour.a;
    }
    stbi_write_png((mPath + "/" + name).c_str(), width, height, 4, pixels.data(), width * 4);
}

void DemoFolder::SetTrack(const std::string& name, float value) const {
    SetTrackKeys(name, {{0, value, 0}});
}

void DemoFolder::SetTrackKeys(const std::string& name, const std::vector<Key>& keys) const {
    std::vector<uint8_t> bytes;
    const uint64_t count = keys.size();
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(count >> (8 * i)));
    }
    for (const Key& key : keys) {
        uint32_t row = static_cast<uint32_t>(key.row);
        uint32_t value;
        std::memcpy(&value, &key.value, 4);
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(row >> (8 * i)));
        }
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        bytes.push_back(static_cast<uint8_t>(key.type));
    }
    WriteFile("sync_" + name + ".track", bytes);
}

void DemoFolder::RemoveTracks() const {
    DIR* dir = opendir(mPath.c_str());
    if (!dir) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("sync_", 0) == 0) {
            unlink((mPath + "/" + name).c_str());
        }
    }
    closedir(dir);
}

void DemoFolder::Remove(const std::string& name) const { unlink((mPath + "/" + name).c_str()); }

std::vector<uint8_t> DemoFolder::TriangleLwo2(float s) {
    return Lwo2({-s, -s, 0.0f, s, -s, 0.0f, 0.0f, s, 0.0f}, {{0, 1, 2}}, 1.0f, 1.0f, 1.0f);
}

std::vector<uint8_t> DemoFolder::TetrahedronLwo2(float s) {
    // LWO2 faces are clockwise seen from outside; the renderer draws the
    // file's order, so these are wound as the demo's meshes are.
    return Lwo2({s, s, s, -s, -s, s, -s, s, -s, s, -s, -s},
                {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}, 0.8f, 0.8f, 0.8f);
}

} // namespace testsupport
