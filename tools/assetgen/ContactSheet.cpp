/*
 * Builds one picture of the generated data: a header title, a grid of image thumbnails six to a
 * row, then one row of mesh renders. MakeContactSheet lays out the cells, puts each thumbnail on a
 * plum or sepia ground, frames it with Frame and labels it with its file name. RenderMesh is a
 * small software rasteriser: it projects the points, culls back faces, depth-tests each pixel,
 * samples the texture through Sample with perspective-correct UVs, and renders at twice the size
 * before reducing.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

// Bilinear with repeat wrapping: for u = 0 on a 4-pixel-wide texture, x = -0.5, x0 = -1 and fx =
// 0.5, so the result mixes wrapped column 3 with column 0 half and half.
Rgba Sample(const Image& tex, float u, float v) {
    // Bilinear, repeating; t = 1 - v as the engine flips it.
    const float x = u * tex.Width() - 0.5f;
    const float y = (1.0f - v) * tex.Height() - 0.5f;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    auto at = [&tex](int px, int py) {
        // The double modulo keeps negative indices in range: -1 % 4 is -1, plus 4 is 3, and 3 % 4
        // stays 3.
        px = ((px % tex.Width()) + tex.Width()) % tex.Width();
        py = ((py % tex.Height()) + tex.Height()) % tex.Height();
        return tex.At(px, py);
    };
    return Mix(Mix(at(x0, y0), at(x0 + 1, y0), fx), Mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx),
               fy);
}

// A 2-pixel border just outside the rectangle, made by subtracting the inner rectangle from the
// outer one; both masks span the whole sheet, so they composite at offset (0, 0).
void Frame(Image& sheet, int x, int y, int w, int h) {
    Mask m(sheet.Width(), sheet.Height());
    FillRect(m, x - 2.0f, y - 2.0f, x + w + 2.0f, y + h + 2.0f);
    Mask inner(sheet.Width(), sheet.Height());
    FillRect(inner, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
             static_cast<float>(y + h));
    Subtract(m, inner);
    sheet.Composite(m, 0, 0, Hex(palette::kGoldDark));
}

} // namespace

Image RenderMesh(const MeshData& mesh, const Image& texture, int size, float yaw, float pitch,
                 float distance) {
    // Twice the size, then reduced: cheap anti-aliasing.
    const int s = size * 2;
    Image target(s, s, {0, 0, 0, 0});
    // Holds the view distance of the nearest fragment so far; it starts far beyond any mesh, so
    // the first fragment at a pixel always passes.
    std::vector<float> depth(static_cast<size_t>(s) * s, 1e30f);
    const float focal = s * 1.1f;
    struct Projected {
        float x, y, w; // screen position, 1 / depth
    };
    std::vector<Projected> proj(mesh.points.size());
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // Turns each point by yaw about Y, then by pitch about X; d is its distance from a camera at z
    // = distance looking down -z, and screen y is flipped so that +y goes up.
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        const Vec3& p = mesh.points[i];
        const float x1 = p.x * cy + p.z * sy;
        const float z1 = -p.x * sy + p.z * cy;
        const float y2 = p.y * cp - z1 * sp;
        const float z2 = p.y * sp + z1 * cp;
        const float d = distance - z2;
        // 1 / d is kept because it, unlike depth, interpolates linearly across the screen.
        proj[i] = {s * 0.5f + focal * x1 / d, s * 0.5f - focal * y2 / d, 1.0f / d};
    }
    for (const auto& t : mesh.triangles) {
        const Projected& a = proj[t[0]];
        const Projected& b = proj[t[1]];
        const Projected& c = proj[t[2]];
        // Twice the signed screen area, also the denominator of the barycentric weights below.
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // Screen y grows downwards, so a front face has negative area here.
        if (area >= 0.0f) {
            continue;
        }
        // The triangle's bounding box, clamped to the target so that partly off-screen triangles
        // are cut.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(s - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(s - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                // wa is the area of (p, b, c) over the whole area: 1 at a, 0 along edge b-c; a
                // pixel is inside when all three weights are non-negative.
                const float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                const float wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                const float wc = 1.0f - wa - wb;
                if (wa < 0.0f || wb < 0.0f || wc < 0.0f) {
                    continue;
                }
                const float w = wa * a.w + wb * b.w + wc * c.w;
                const float z = 1.0f / w;
                float& stored = depth[static_cast<size_t>(y) * s + x];
                // Equal depth is rejected, so on a tie the triangle drawn first keeps the pixel.
                if (z >= stored) {
                    continue;
                }
                stored = z;
                // Perspective-correct texture coordinates.
                const auto& ua = mesh.uvs[t[0]];
                const auto& ub = mesh.uvs[t[1]];
                const auto& uc = mesh.uvs[t[2]];
                // Each UV is weighted by its 1 / d, summed, then divided by the interpolated 1 / d
                // (multiplied by z), which undoes the perspective distortion.
                const float u = (wa * a.w * ua[0] + wb * b.w * ub[0] + wc * c.w * uc[0]) * z;
                const float v = (wa * a.w * ua[1] + wb * b.w * ub[1] + wc * c.w * uc[1]) * z;
                const Rgba texel = Sample(texture, u, v);
                // Covered pixels are opaque; uncovered ones stay transparent, so the ground shows
                // through after reduction.
                target.At(x, y) = {texel.r * mesh.colour.x, texel.g * mesh.colour.y,
                                   texel.b * mesh.colour.z, 1.0f};
            }
        }
    }
    // The 2-to-1 box reduction averages each 2 x 2 block, softening edges.
    return target.Resized(size, size);
}

Image MakeContactSheet(const std::vector<NamedImage>& images, const std::vector<MeshAsset>& meshes,
                       const Fonts& fonts) {
    const int columns = 6, cellW = 208, thumbW = 192, thumbH = 108, labelH = 26, margin = 16;
    // Rounds up: 13 images make 3 rows.
    const int imageRows = (static_cast<int>(images.size()) + columns - 1) / columns;
    const int meshSize = 192;
    const int header = 86;
    const int width = margin * 2 + columns * cellW;
    const int height = header + imageRows * (thumbH + labelH + 14) + meshSize + labelH + 40;
    Image sheet(width, height, Hex(palette::kInk));
    DrawText(sheet, fonts.sansBold, "HAT TRICK  \xC2\xB7  DATA FOLDER", width * 0.5f, 52.0f, 34.0f,
             TextStyle::kBrass, Align::kCentre, 4.0f);

    // The last image with that path wins; when there is none, pages meant for the paper fall back
    // to the plum ground.
    const Image* sepia = nullptr;
    for (const NamedImage& image : images) {
        if (image.path == "data/sepia-bg.png") {
            sepia = &image.image;
        }
    }
    for (size_t i = 0; i < images.size(); ++i) {
        const NamedImage& entry = images[i];
        const int col = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        const int x = margin + col * cellW + (cellW - thumbW) / 2;
        const int y = header + row * (thumbH + labelH + 14);
        // Pages that the demo lays over the paper are shown over it; other
        // transparent images over a plum ground that shows their alpha.
        const bool onPaper = entry.path.find("endscreen") != std::string::npos ||
                             entry.path.find("cred_") != std::string::npos;
        Image ground(thumbW, thumbH, Hex(palette::kPlum));
        if (onPaper && sepia) {
            ground = sepia->Resized(thumbW, thumbH);
        }
        // Sprites keep their proportions; full-screen images fill the cell.
        const float aspect = static_cast<float>(entry.image.Width()) / entry.image.Height();
        int w = thumbW, h = thumbH;
        // Square images and the logo keep their proportions at full cell height: a 64 x 64 image
        // becomes 108 x 108, centred at (192 - 108) / 2 = 42.
        if (entry.image.Width() == entry.image.Height() || entry.path == "data/kovlogo.png") {
            h = thumbH;
            w = static_cast<int>(thumbH * aspect);
        }
        ground.CompositeImage(entry.image.Resized(w, h), (thumbW - w) / 2, 0);
        sheet.CompositeImage(ground, x, y);
        Frame(sheet, x, y, thumbW, thumbH);
        // The text after the last slash; with no slash, npos + 1 wraps to 0 and the whole path is
        // used.
        std::string label = entry.path.substr(entry.path.find_last_of('/') + 1);
        DrawText(sheet, fonts.sans, label, x + thumbW * 0.5f, y + thumbH + 19.0f, 13.0f,
                 TextStyle::kCream);
    }

    const int meshY = header + imageRows * (thumbH + labelH + 14) + 10;
    std::vector<std::pair<std::string, Image>> renders;
    for (const MeshAsset& m : meshes) {
        // The length matches "data/" plus one letter plus ".lwo", which picks out the letter
        // meshes.
        const bool letter = m.path.size() == 10; // data/k.lwo
        const float yaw = letter ? 0.5f : 0.6f;
        const float pitch = m.path == "data/hat.lwo" ? 0.45f : 0.35f;
        const float distance = m.path == "data/subdivbox.lwo" ? 1.6f : 2.6f;
        // substr(5) drops the "data/" prefix from the label.
        renders.push_back({m.path.substr(5),
                           RenderMesh(m.mesh, m.texture.image, meshSize, yaw, pitch, distance)});
        if (m.path == "data/subdivbox.lwo") {
            // The box as the demo deforms it: every point moved along its ray
            // from the centre by two crossing cosine waves.
            MeshData wobbled = m.mesh;
            for (Vec3& p : wobbled.points) {
                // Each cosine term lies in [-0.65, 0.65], so k ranges from 0.7 / 2.5 = 0.28 to 3.3
                // / 2.5 = 1.32.
                const float k = static_cast<float>(std::cos(p.y * 9.0f + 2.1f) * 0.65 + 2.0 +
                                                   std::cos(p.x * 7.0f + 1.5f) * 0.65) /
                                2.5f;
                p = {p.x * k, p.y * k, p.z * k};
            }
            renders.push_back({"subdivbox.lwo, wobbling",
                               RenderMesh(wobbled, m.texture.image, meshSize, yaw, pitch, 2.0f)});
        }
    }
    // Renders go one per cell, left to right, in a single row below the thumbnails.
    for (size_t i = 0; i < renders.size(); ++i) {
        const int x = margin + static_cast<int>(i) * cellW + (cellW - meshSize) / 2;
        Image ground(meshSize, meshSize, Hex(palette::kPlum));
        ground.CompositeImage(renders[i].second, 0, 0);
        sheet.CompositeImage(ground, x, meshY);
        Frame(sheet, x, meshY, meshSize, meshSize);
        DrawText(sheet, fonts.sans, renders[i].first, x + meshSize * 0.5f, meshY + meshSize + 19.0f,
                 13.0f, TextStyle::kCream);
    }
    return sheet;
}

} // namespace assetgen
