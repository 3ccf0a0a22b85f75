/*
 * Builds the demo's 25 full-screen text overlays, its logo and the packaging icons as RGBA images.
 * Each page starts from a transparent canvas and is built in layers: shapes are filled into masks,
 * the masks are composited with a flat colour or a per-pixel colour function, and text is drawn on
 * top. Later calls cover earlier ones, so the order of calls inside each function sets what sits
 * above what. MakeOverlayPages returns the pages in a fixed order, each with a path under data/.
 * MakeIcon's result is the input from which MakeSmallIcons makes its smaller copies.
 */
#include "Pages.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

const int kW = 1280;
const int kH = 720;
// Horizontal centre of the page (640). Every centred line of text and every divider is anchored
// here.
const float kCx = kW * 0.5f;

// Fully transparent, so wherever a page draws nothing, the tunnel or the paper beneath it shows
// through.
Image Blank() {
    return Image(kW, kH, {0.0f, 0.0f, 0.0f, 0.0f});
}

// The largest size not above maxSize at which the text fits maxWidth.
float Fit(const Font& font, const std::string& text, float maxSize, float maxWidth,
          float tracking = 0.0f) {
    // Assumes the measured width grows in proportion to the size. For example, a width of 1600 at
    // size 210 against a maxWidth of 1080 gives 210 * 1080 / 1600 = 141.75. Text that already fits
    // keeps maxSize.
    const float width = font.Measure(text, maxSize, tracking);
    return width > maxWidth ? maxSize * maxWidth / width : maxSize;
}

// --- pages over the tunnel ---

Image Announcement(const Fonts& f) {
    Image page = Blank();
    DecoPanel(page, 220.0f, 130.0f, 1060.0f, 590.0f, false);
    DrawText(page, f.sansBold, "KOV", kCx, 250.0f, 86.0f, TextStyle::kBrass, Align::kCentre, 24.0f);
    DrawText(page, f.serif, "proudly presents its new release", kCx, 305.0f, 30.0f,
             TextStyle::kCream);
    DrawText(page, f.sansBold, "HAT TRICK", kCx, 420.0f, 104.0f, TextStyle::kBrass, Align::kCentre,
             6.0f);
    Divider(page, kCx, 458.0f, 250.0f, Hex(palette::kGold));
    DrawText(page, f.sans, "released at  LANTERNFEST 2026", kCx, 510.0f, 30.0f, TextStyle::kCream,
             Align::kCentre, 2.0f);
    DrawText(page, f.serif, "pc demo competition  \xC2\xB7  1280 \xC3\x97 720  \xC2\xB7  music on",
             kCx, 550.0f, 22.0f, TextStyle::kCream);
    return page;
}

Image Title(const Fonts& f) {
    Image page = Blank();
    Sunburst(page, kCx, 330.0f, 120.0f, 560.0f, 48, Hex(palette::kGold, 0.22f));
    DrawText(page, f.sansBold, "HAT", kCx, 310.0f, 190.0f, TextStyle::kBrass, Align::kCentre,
             18.0f);
    DrawText(page, f.sansBold, "TRICK", kCx, 480.0f, 190.0f, TextStyle::kBrass, Align::kCentre,
             18.0f);
    Divider(page, kCx, 530.0f, 300.0f, Hex(palette::kGold));
    DrawText(page, f.sans, "A  KOV  PRODUCTION", kCx, 585.0f, 30.0f, TextStyle::kCream,
             Align::kCentre, 8.0f);
    return page;
}

Image ChapterCard(const Fonts& f) {
    Image page = Blank();
    // Speed lines either side, the deco way of saying "fast".
    Mask lines(kW, kH);
    // Three bars, 8 px tall and 22 px apart, on each side. Every bar ends at the inner edge (x =
    // 300 on the left, kW - 300 on the right) and gets shorter going down. Traced on the left: i=0
    // runs from 40, i=1 from 110, i=2 from 180.
    for (int i = 0; i < 3; ++i) {
        const float y = 330.0f + i * 22.0f;
        const float len = 260.0f - i * 70.0f;
        FillRect(lines, 40.0f + (260.0f - len), y, 300.0f, y + 8.0f);
        FillRect(lines, kW - 300.0f, y, kW - 40.0f - (260.0f - len), y + 8.0f);
    }
    page.Composite(lines, 0, 0, Hex(palette::kCrimson));
    DrawText(page, f.serif, "chapter the second", kCx, 250.0f, 36.0f, TextStyle::kCream);
    const std::string name = "RAVIROZURIZ";
    // The same tracking of 4 goes to both Fit and DrawText, so the width measured is the width
    // drawn. The name stays at most 640 px wide and at most size 124.
    DrawText(page, f.sansBold, name, kCx, 400.0f, Fit(f.sansBold, name, 124.0f, 640.0f, 4.0f),
             TextStyle::kBrass, Align::kCentre, 4.0f);
    DrawText(page, f.serif, "a rhapsody in three tunnels", kCx, 470.0f, 36.0f, TextStyle::kCream);
    return page;
}

Image ListPage(const Fonts& f, const std::string& heading, const std::vector<std::string>& items) {
    Image page = Blank();
    DecoPanel(page, 150.0f, 70.0f, 1130.0f, 650.0f, false);
    DrawText(page, f.sansBold, heading, kCx, 175.0f, 74.0f, TextStyle::kBrass, Align::kCentre,
             10.0f);
    Divider(page, kCx, 212.0f, 320.0f, Hex(palette::kGold));
    // Rows start at y = 290 and step 62. Six items put the last row at 590 + 62 = 600... more
    // exactly 290 + 5 * 62 = 600, still inside the panel, which ends at 650. Each row has a
    // crimson lozenge at x = 240, just left of its text at x = 272.
    float y = 290.0f;
    for (const std::string& item : items) {
        Lozenge(page, 240.0f, y - 11.0f, 11.0f, Hex(palette::kCrimson));
        DrawText(page, f.sans, item, 272.0f, y, 33.0f, TextStyle::kCream, Align::kLeft);
        y += 62.0f;
    }
    return page;
}

// --- pages over the sepia paper ---

Image PaperPage() {
    Image page = Blank();
    DecoPanel(page, 70.0f, 50.0f, 1210.0f, 670.0f, true);
    return page;
}

Image EndPage(const Fonts& f, const std::string& big, float bigSize, const std::string& above,
              const std::string& below) {
    Image page = PaperPage();
    // An empty string skips the line above; the plain "THE END" page passes one.
    if (!above.empty()) {
        DrawText(page, f.serif, above, kCx, 200.0f, 40.0f, TextStyle::kInkPlain);
    }
    // The headline keeps its requested size unless it would be wider than 1000 px, in which case
    // Fit shrinks it.
    DrawText(page, f.serifBold, big, kCx, 420.0f, Fit(f.serifBold, big, bigSize, 1000.0f),
             TextStyle::kLetterpress);
    Divider(page, kCx, 480.0f, 260.0f, Hex(palette::kSepiaInk, 0.9f));
    DrawText(page, f.serif, below, kCx, 550.0f, 36.0f, TextStyle::kInkPlain);
    return page;
}

// A cut gem above the credit: table, crown facets and pavilion, each facet
// shaded as if lit from the top left.
void Gem(Image& page, float cx, float cy, float r, uint32_t colour) {
    const Rgba base = Hex(colour);
    // The gem is r wide on each side of cx. Its table and crown sit 0.35h above cy, its girdle
    // lies at cy, and its pavilion tip is h below cy.
    const float w = r, h = r * 0.9f;
    const Point table0{cx - w * 0.45f, cy - h * 0.35f}, table1{cx + w * 0.45f, cy - h * 0.35f};
    const Point girdleL{cx - w, cy}, girdleR{cx + w, cy};
    const Point crownL{cx - w * 0.7f, cy - h * 0.35f}, crownR{cx + w * 0.7f, cy - h * 0.35f};
    const Point tip{cx, cy + h};
    struct Facet {
        std::vector<Point> points;
        float light;
    };
    const Facet facets[] = {
        {{crownL, table0, table1, crownR}, 1.35f},
        {{girdleL, crownL, table0, {cx - w * 0.3f, cy}}, 1.15f},
        {{{cx - w * 0.3f, cy}, table0, table1, {cx + w * 0.3f, cy}}, 1.0f},
        {{{cx + w * 0.3f, cy}, table1, crownR, girdleR}, 0.8f},
        {{girdleL, {cx - w * 0.3f, cy}, tip}, 0.9f},
        {{{cx - w * 0.3f, cy}, {cx + w * 0.3f, cy}, tip}, 0.7f},
        {{{cx + w * 0.3f, cy}, girdleR, tip}, 0.5f},
    };
    // A square of 3r (168 px for r = 56) centred on the gem. Its half-size of 1.5r leaves room for
    // the gem's half-width of r plus the 3 px rim. ox and oy shift page points into this square's
    // local coordinates.
    const int size = static_cast<int>(r * 3.0f);
    const int ox = static_cast<int>(cx) - size / 2;
    const int oy = static_cast<int>(cy) - size / 2;
    Mask whole(size, size);
    // First every facet goes into one mask, and that mask grown by 3 px is drawn in sepia ink. The
    // facets drawn afterwards cover it everywhere except a 3 px outline around the whole stone.
    for (const Facet& facet : facets) {
        std::vector<Point> local;
        for (const Point& p : facet.points) {
            local.push_back({p.x - ox, p.y - oy});
        }
        FillPolygon(whole, local);
    }
    Mask rim = Grow(whole, 3);
    page.Composite(rim, ox, oy, Hex(palette::kSepiaInk));
    // Each facet then gets its own mask, composited with the base colour scaled by that facet's
    // light value. The values run from 1.35 on the upper crown down to 0.5 on the lower-right
    // pavilion facet.
    for (const Facet& facet : facets) {
        Mask m(size, size);
        std::vector<Point> local;
        for (const Point& p : facet.points) {
            local.push_back({p.x - ox, p.y - oy});
        }
        FillPolygon(m, local);
        page.Composite(m, ox, oy, Scale(base, facet.light));
    }
}

Image CreditPage(const Fonts& f, const std::string& handle, const std::string& role,
                 uint32_t gemColour) {
    Image page = PaperPage();
    DrawText(page, f.serif, "\xE2\x80\x94  CREDITS  \xE2\x80\x94", kCx, 130.0f, 30.0f,
             TextStyle::kInkPlain, Align::kCentre, 6.0f);
    // The gem sits between the CREDITS heading (y = 130) and the handle (y = 440), at a radius of
    // 56.
    Gem(page, kCx, 215.0f, 56.0f, gemColour);
    DrawText(page, f.serifBold, handle, kCx, 440.0f, Fit(f.serifBold, handle, 180.0f, 960.0f),
             TextStyle::kLetterpress, Align::kCentre, 4.0f);
    Divider(page, kCx, 500.0f, 240.0f, Hex(palette::kSepiaInk, 0.9f));
    DrawText(page, f.sans, role, kCx, 575.0f, 44.0f, TextStyle::kInkPlain, Align::kCentre, 14.0f);
    return page;
}

// --- greetings ---

Image GreetPage(const Fonts& f, const std::string& name, int index) {
    Image page = Blank();
    // Each page turns the sunburst and swaps the accent, so that a fast cut
    // from one name to the next reads as a cut and not as a flicker.
    Sunburst(page, kCx, 380.0f, 150.0f, 620.0f, 36, Hex(palette::kGold, 0.18f), index * 0.21f);
    // Even pages use crimson and odd pages use teal, so neighbouring greetings always differ.
    const Rgba accent = Hex(index % 2 == 0 ? palette::kCrimson : palette::kTeal, 0.9f);
    Mask band(kW, kH);
    // The sign of the slant flips the band's tilt. On even pages the band's edges lie 80 px higher
    // at the right than at the left; on odd pages they lie lower.
    const float slant = index % 2 == 0 ? 40.0f : -40.0f;
    FillPolygon(band, {{0.0f, 300.0f + slant},
                       {kW, 300.0f - slant},
                       {kW, 440.0f - slant},
                       {0.0f, 440.0f + slant}});
    page.Composite(band, 0, 0, [&](int px, int) {
        // The band fades out at both ends so it never meets the screen edge hard.
        const float x = px / static_cast<float>(kW);
        return Rgba{accent.r, accent.g, accent.b,
                    accent.a * SmoothStep(0.0f, 0.25f, x) * SmoothStep(1.0f, 0.75f, x)};
    });
    DrawText(page, f.sans, "GREETINGS  TO", kCx, 230.0f, 34.0f, TextStyle::kCream, Align::kCentre,
             10.0f);
    std::string upper = name;
    // Upper-cases ASCII letters only, by subtracting 32 ('a' - 32 = 'A'). Every other byte,
    // including those of UTF-8 sequences, passes through unchanged, and the result does not depend
    // on the locale.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    // A tracking of 12 goes to both Fit and DrawText. The size is capped at 210 and the width at
    // 1080 px.
    DrawText(page, f.sansBold, upper, kCx, 445.0f, Fit(f.sansBold, upper, 210.0f, 1080.0f, 12.0f),
             TextStyle::kBrass, Align::kCentre, 12.0f);
    return page;
}

} // namespace

std::vector<NamedImage> MakeOverlayPages(const Fonts& f) {
    std::vector<NamedImage> pages;
    // Prefixes data/ and appends .png to each name. Every overlay is stored with alpha. The order
    // of the add calls below is the index order of the overlay table.
    auto add = [&pages](const std::string& name, Image image) {
        pages.push_back({"data/" + name + ".png", std::move(image), true});
    };
    add("PUB", Announcement(f));
    add("titlescreen", Title(f));
    add("ravirozuriz", ChapterCard(f));
    add("features",
        ListPage(f, "FEATURES",
                 {"33 key-framed sync tracks, keyed by hand",
                  "three (3) tunnels, each of them endless", "genuine LWO2 meshes, triangles only",
                  "a box that wobbles on the CPU, every frame",
                  "a noise shader, applied tastefully", "one (1) top hat"}));
    add("facilities",
        ListPage(f, "FACILITIES",
                 {"a 16-bit depth buffer, for the nostalgia",
                  "back-face culling instead of sorting",
                  "a texture manager that never forgets a name", "one thread, no locks, no regrets",
                  "sepia paper on tap", "frame rate: yes"}));
    add("endscreen", EndPage(f, "THE END", 190.0f, "", "thank you for watching"));
    add("endscreen_okendthedemo",
        EndPage(f, "OK, END THE DEMO.", 120.0f, "(it did not end)", "any moment now"));
    add("endscreen_now", EndPage(f, "NOW.", 260.0f, "(it still did not end)", "please?"));
    add("endscreen_merde",
        EndPage(f, "MERDE.", 240.0f, "(it will not end)", "the music decides. not us."));
    // Each credit's gem colour is a 0xRRGGBB value that goes through Hex.
    add("cred_amber", CreditPage(f, "AMBER", "CODE", 0xE0851C));
    add("cred_jade", CreditPage(f, "JADE", "MUSIC", 0x3E9E6E));
    add("cred_onyx", CreditPage(f, "ONYX", "GRAPHICS", 0x34323C));
    add("cred_topaz", CreditPage(f, "TOPAZ", "DIRECTION", 0x4E9FD6));
    const char* groups[] = {"alder", "cedar", "birch", "maple", "rowan", "hazel",
                            "fir",   "elm",   "oak",   "yew",   "larch", "teak"};
    // The bound of 12 matches the number of entries in groups. The loop index also drives each
    // page's accent and sunburst turn.
    for (int i = 0; i < 12; ++i) {
        add(std::string("greet_") + groups[i], GreetPage(f, groups[i], i));
    }
    return pages;
}

NamedImage MakeLogo(const Fonts& f) {
    // A 720 x 400 canvas, centred at x = 360. The ring (radius 136 to 142 around y = 250) is drawn
    // before the hat, so the hat sits over its top.
    Image logo(720, 400, {0.0f, 0.0f, 0.0f, 0.0f});
    const float cx = 360.0f;
    Sunburst(logo, cx, 250.0f, 70.0f, 200.0f, 40, Hex(palette::kGold, 0.45f));
    Mask ring(720, 400);
    FillRing(ring, cx, 250.0f, 136.0f, 142.0f);
    logo.Composite(ring, 0, 0, Hex(palette::kGold, 0.8f));

    // A top hat leaning on the O.
    Mask hat(720, 400);
    // The crown is a trapezoid from y = 48 to y = 160. An ellipse rounds off its top, and a wider
    // ellipse (100 px half-width) at y = 162 forms the brim.
    FillPolygon(
        hat,
        {{cx - 58.0f, 48.0f}, {cx + 58.0f, 48.0f}, {cx + 50.0f, 160.0f}, {cx - 50.0f, 160.0f}});
    FillEllipse(hat, cx, 48.0f, 58.0f, 12.0f);
    FillEllipse(hat, cx, 162.0f, 100.0f, 16.0f);
    Mask hatRim = Grow(hat, 4);
    // The gold goes down first, and the hat drawn over it leaves only a 4 px gold outline.
    logo.Composite(hatRim, 0, 0, Hex(palette::kGold));
    logo.Composite(hat, 0, 0, [](int, int py) {
        // Plum at y = 40 blends to ink at y = 170 and stays ink below that. At py = 105 the mix is
        // halfway.
        return Mix(Hex(palette::kPlum), Hex(palette::kInk), Clamp01((py - 40.0f) / 130.0f));
    });
    Mask band(720, 400);
    FillPolygon(
        band,
        {{cx - 53.0f, 122.0f}, {cx + 53.0f, 122.0f}, {cx + 51.0f, 148.0f}, {cx - 51.0f, 148.0f}});
    // The crimson hatband is drawn after the hat so it lies on top, between y = 122 and y = 148.
    logo.Composite(band, 0, 0, Hex(palette::kCrimson));

    // Drawn last, so the lettering covers the lower part of the ring and the sunburst.
    DrawText(logo, f.sansBold, "KOV", cx, 330.0f, 200.0f, TextStyle::kBrass, Align::kCentre, 10.0f);
    DrawText(logo, f.sans, "DEMO  GROUP", cx, 385.0f, 26.0f, TextStyle::kCream, Align::kCentre,
             12.0f);
    return {"data/kovlogo.png", std::move(logo), true};
}

NamedImage MakeIcon() {
    const int size = 256;
    const float c = size / 2.0f;
    Image icon(size, size, {0.0f, 0.0f, 0.0f, 0.0f});
    // A rounded tile: the desktop draws icons on any background.
    Mask tile(size, size);
    const float r = 40.0f;
    // Two crossed rectangles plus four circles of radius r at the inset corners make a rounded
    // square. With the 8 px margin, the tile spans 8 to 248, and the corner centres sit at 48 and
    // 208.
    FillRect(tile, 8.0f + r, 8.0f, size - 8.0f - r, size - 8.0f);
    FillRect(tile, 8.0f, 8.0f + r, size - 8.0f, size - 8.0f - r);
    for (const Point& corner :
         {Point{8.0f + r, 8.0f + r}, Point{size - 8.0f - r, 8.0f + r},
          Point{8.0f + r, size - 8.0f - r}, Point{size - 8.0f - r, size - 8.0f - r}}) {
        FillEllipse(tile, corner.x, corner.y, r, r);
    }
    icon.Composite(tile, 0, 0, [&](int, int py) {
        // Clamp01 saturates at py = 200, so everything below that row is pure ink.
        return Mix(Hex(palette::kPlum), Hex(palette::kInk), Clamp01(py / 200.0f));
    });
    Sunburst(icon, c, 150.0f, 40.0f, 112.0f, 24, Hex(palette::kGold, 0.35f));
    Mask ring(size, size);
    FillRing(ring, c, 150.0f, 78.0f, 86.0f);
    icon.Composite(ring, 0, 0, Hex(palette::kGold));

    Mask hat(size, size);
    FillPolygon(hat,
                {{c - 46.0f, 46.0f}, {c + 46.0f, 46.0f}, {c + 40.0f, 146.0f}, {c - 40.0f, 146.0f}});
    FillEllipse(hat, c, 46.0f, 46.0f, 10.0f);
    FillEllipse(hat, c, 148.0f, 82.0f, 14.0f);
    // The grown mask is a temporary used only for the gold outline. The hat itself is composited
    // over it next.
    icon.Composite(Grow(hat, 4), 0, 0, Hex(palette::kGold));
    icon.Composite(hat, 0, 0, [](int, int py) {
        return Mix(Hex(palette::kPlum), Hex(palette::kInk), Clamp01((py - 40.0f) / 110.0f));
    });
    Mask band(size, size);
    FillPolygon(
        band, {{c - 43.0f, 112.0f}, {c + 43.0f, 112.0f}, {c + 41.0f, 134.0f}, {c - 41.0f, 134.0f}});
    icon.Composite(band, 0, 0, Hex(palette::kCrimson));
    return {"packaging/hat-trick.png", std::move(icon), true};
}

std::vector<NamedImage> MakeSmallIcons(const NamedImage& icon) {
    std::vector<NamedImage> icons;
    // Each size is resized directly from the same 256 x 256 source, never from a smaller copy. For
    // example, size 48 becomes packaging/icons/hat-trick-48.png.
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        icons.push_back({"packaging/icons/hat-trick-" + std::to_string(size) + ".png",
                         icon.image.Resized(size, size), true});
    }
    return icons;
}

} // namespace assetgen
