// assetgen: writes every image and mesh of the demo's data folder, the
// contact sheet and the installed player's icon under the folder given (the
// repository root):
//   assetgen ROOT
// The same files on every run: nothing depends on the clock, the machine or
// the order in which the file system lists things.
#include "Backdrops.h"
#include "ContactSheet.h"
#include "Meshes.h"
#include "Pages.h"
#include "Style.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "usage: assetgen ROOT\n"
    "Writes every image and mesh of the demo under ROOT/data/, the contact sheet\n"
    "as ROOT/docs/contact-sheet.png and the installed player's icons under\n"
    "ROOT/packaging/, ROOT being\n"
    "the repository root (scripts/make-assets.sh runs it). The same files on\n"
    "every run.\n";

} // namespace

int main(int argc, char** argv) {
    // Options first: a mistyped option must not become a folder full of files.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "assetgen: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
    }
    if (argc != 2) {
        std::fprintf(stderr, "assetgen: give the output root, one folder (see --help)\n");
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/";
    assetgen::Fonts fonts;
    if (!fonts.Load()) {
        return 1;
    }

    // In the order the demo loads them: tunnel textures, overlays, then the
    // five single images.
    std::vector<assetgen::NamedImage> images = assetgen::MakeTunnelTextures();
    for (assetgen::NamedImage& page : assetgen::MakeOverlayPages(fonts)) {
        images.push_back(std::move(page));
    }
    images.push_back(assetgen::MakeLogo(fonts));
    images.push_back(assetgen::MakeSepiaBackdrop());
    images.push_back(assetgen::MakeMotionStreaks());
    images.push_back(assetgen::MakeSkyline());
    images.push_back(assetgen::MakeVignette());

    const std::vector<assetgen::MeshAsset> meshes = assetgen::MakeMeshes();
    for (const assetgen::MeshAsset& mesh : meshes) {
        if (!assetgen::SaveLwo2(root + mesh.path, mesh.mesh)) {
            return 1;
        }
        if (!mesh.texture.image.SavePng(root + mesh.texture.path, mesh.texture.withAlpha)) {
            return 1;
        }
    }
    for (const assetgen::NamedImage& image : images) {
        if (!image.image.SavePng(root + image.path, image.withAlpha)) {
            return 1;
        }
    }
    const assetgen::NamedImage icon = assetgen::MakeIcon();
    if (!icon.image.SavePng(root + icon.path, icon.withAlpha)) {
        return 1;
    }
    for (const assetgen::NamedImage& small : assetgen::MakeSmallIcons(icon)) {
        if (!small.image.SavePng(root + small.path, small.withAlpha)) {
            return 1;
        }
    }
    const assetgen::Image sheet = assetgen::MakeContactSheet(images, meshes, fonts);
    if (!sheet.SavePng(root + "docs/contact-sheet.png", false)) {
        return 1;
    }
    return 0;
}
