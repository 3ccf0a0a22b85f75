/*
 * Builds a throwaway run folder for tests: the constructor makes a unique directory under /tmp,
 * its data subfolders, solid-colour PNGs, two GLSL 1.10 shaders and LWO2 meshes put together chunk
 * by chunk with Lwo2Bytes. Tests then write or delete track files with SetTrack, SetTrackKeys,
 * RemoveTracks and Remove. The destructor deletes the whole tree. Every write ignores failure, so
 * a test notices a missing file only when it reads it.
 */
#include "DemoFolder.h"

#include "Lwo2Bytes.h"
#include "TrackText.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Points, faces (counter-clockwise seen from outside), one surface "Body" of
// the given colour.
std::vector<uint8_t> Lwo2(const std::vector<float>& points,
                          const std::vector<std::vector<uint16_t>>& faces, float r, float g,
                          float b) {
    // The points vector is flat, three floats (x, y, z) per point, written as they come.
    Lwo2Bytes pnts;
    for (float f : points) {
        pnts.F4(f);
    }
    Lwo2Bytes pols;
    pols.Id("FACE");
    for (const auto& face : faces) {
        // Each polygon is its vertex count as a U2, followed by each index as a VX.
        pols.U2(static_cast<uint32_t>(face.size()));
        for (uint16_t index : face) {
            pols.VX(index);
        }
    }
    Lwo2Bytes ptag;
    ptag.Id("SURF");
    // Every face is tagged 0, which is "Body", the only name in the TAGS chunk, so all faces share
    // one surface.
    for (size_t i = 0; i < faces.size(); ++i) {
        ptag.VX(static_cast<uint32_t>(i)).U2(0);
    }
    Lwo2Bytes surf;
    // The surface is named "Body", has an empty source name and carries a COLR sub-chunk of r, g,
    // b and a trailing zero U2.
    surf.S0("Body").S0("").Sub("COLR", Lwo2Bytes().F4(r).F4(g).F4(b).U2(0));

    Lwo2Bytes chunks;
    // TAGS comes first because PTAG and SURF refer to its strings.
    chunks.Chunk("TAGS", Lwo2Bytes().S0("Body"))
        .Chunk("PNTS", pnts)
        .Chunk("POLS", pols)
        .Chunk("PTAG", ptag)
        .Chunk("SURF", surf);
    return Lwo2Form(chunks);
}

} // namespace

DemoFolder::DemoFolder() {
    char pattern[] = "/tmp/demofolder-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. If it fails, mPath is empty and the destructor removes
    // nothing.
    const char* made = mkdtemp(pattern);
    mPath = made ? made : "";
    // The subfolders must exist before any WriteImage or WriteFile below, because fopen and
    // stbi_write_png do not create directories.
    mkdir((mPath + "/data").c_str(), 0777);
    mkdir((mPath + "/data/tunnel").c_str(), 0777);
    mkdir((mPath + "/data/shaders").c_str(), 0777);

    const Rgba white = {255, 255, 255, 255};
    WriteImage("data/tunnel/tunnel1.png", 8, 8, white);
    WriteImage("data/tunnel/tex6.png", 8, 8, white);
    WriteImage("data/tunnel/tex9.png", 8, 8, white);
    const char* overlays[25] = {"PUB",
                                "titlescreen",
                                "ravirozuriz",
                                "features",
                                "facilities",
                                "endscreen",
                                "endscreen_okendthedemo",
                                "endscreen_now",
                                "endscreen_merde",
                                "cred_amber",
                                "cred_jade",
                                "cred_onyx",
                                "cred_topaz",
                                "greet_alder",
                                "greet_cedar",
                                "greet_birch",
                                "greet_maple",
                                "greet_rowan",
                                "greet_hazel",
                                "greet_fir",
                                "greet_elm",
                                "greet_oak",
                                "greet_yew",
                                "greet_larch",
                                "greet_teak"};
    // Overlay 0 is red, 12 is half-transparent blue, 13 is green and the rest are dark grey, so
    // those three can be told apart in the pixels read back.
    for (int i = 0; i < 25; ++i) {
        Rgba colour = {40, 40, 40, 255};
        if (i == 0)
            colour = {255, 0, 0, 255};
        if (i == 12)
            colour = {0, 0, 255, 128};
        if (i == 13)
            colour = {0, 255, 0, 255};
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
    // Only a non-empty path that still starts with the mkdtemp prefix is passed to rm -rf. A
    // failure is reported on stderr and never thrown.
    if (!mPath.empty() && mPath.rfind("/tmp/demofolder-", 0) == 0) {
        const std::string command = "rm -rf '" + mPath + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "could not remove %s\n", mPath.c_str());
        }
    }
}

// The name is relative to the folder. If the file cannot be opened, nothing is written and no
// error is reported.
void DemoFolder::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    FILE* file = std::fopen((mPath + "/" + name).c_str(), "wb");
    if (!file) {
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void DemoFolder::WriteImage(const std::string& name, int width, int height, Rgba colour) const {
    // Four bytes per pixel, so a 16x9 image takes 16*9*4 = 576 bytes, with a row stride of
    // width*4.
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
    // A single key at row 0 with type 0, which DemoFolder.h calls a step key.
    SetTrackKeys(name, {{0, value, 0}});
}

void DemoFolder::SetTrackKeys(const std::string& name, const std::vector<Key>& keys) const {
    std::vector<track_key> trackKeys;
    for (const Key& key : keys) {
        trackKeys.push_back({key.row, key.value, static_cast<key_type>(key.type)});
    }
    const std::vector<unsigned char> bytes = tracktext::Encode(trackKeys);
    // The file name comes from tracktext::TrackFileName with the prefix "sync", the same prefix
    // RemoveTracks looks for.
    WriteFile(tracktext::TrackFileName("sync", name),
              std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void DemoFolder::RemoveTracks() const {
    DIR* dir = opendir(mPath.c_str());
    if (!dir) {
        return;
    }
    // Only entries directly in the folder root whose names begin with "sync_" are removed. The
    // data subfolders are not searched.
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("sync_", 0) == 0) {
            unlink((mPath + "/" + name).c_str());
        }
    }
    closedir(dir);
}

void DemoFolder::Remove(const std::string& name) const {
    unlink((mPath + "/" + name).c_str());
}

std::vector<uint8_t> DemoFolder::TriangleLwo2(float s) {
    // The corners (-s,-s), (s,-s) and (0,s) lie in the z = 0 plane, counter-clockwise seen from
    // +z, and the triangle is white.
    return Lwo2({-s, -s, 0.0f, s, -s, 0.0f, 0.0f, s, 0.0f}, {{0, 1, 2}}, 1.0f, 1.0f, 1.0f);
}

std::vector<uint8_t> DemoFolder::TetrahedronLwo2(float s) {
    // LWO2 faces are clockwise seen from outside; the renderer draws the
    // file's order, so these are wound as the demo's meshes are.
    return Lwo2({s, s, s, -s, -s, s, -s, s, -s, s, -s, -s},
                {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}, 0.8f, 0.8f, 0.8f);
}

} // namespace testsupport
