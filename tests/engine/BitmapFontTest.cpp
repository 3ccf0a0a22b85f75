/*
 * Tests cBitmapFont end to end through its public calls. Each TinyFont test writes a 16 x 4 page
 * and an XML description into a fresh temporary folder, makes that folder the working directory,
 * and loads the font while capturing stdout. It then checks measuring (GetStringWidth, Wrap,
 * GetStringHeight), composing lines into an alpha cache (ComposeText) and how loading copes with
 * damaged or extreme descriptions. A GL test draws a cache from RenderTextToCache and compares the
 * read-back pixels with glyph rectangles blitted straight from the decoded page. The last test
 * runs the fontbake tool as a child process and loads the font it bakes.
 */
#include "BitmapFont.h"
#include "GL.h"
#include "GLTestWindow.h"
#include "Singleton.h"
#include "TextureManager.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using tzm::cBitmapFont;
using tzm::cVector2;

namespace {

namespace fs = std::filesystem;

// The font finds its page as "data/" + name relative to the working
// directory, so each test runs inside a folder of its own.
class ScopedWorkingDir {
  public:
    // Records the current directory before changing it, so the destructor can go back; if
    // fs::current_path(dir) throws, the object never exists and there is nothing to restore.
    explicit ScopedWorkingDir(const fs::path& dir) : mPrevious(fs::current_path()) {
        fs::current_path(dir);
    }
    // Restoring here matters because later tests use relative paths and their folder is deleted
    // after this object is gone.
    ~ScopedWorkingDir() { fs::current_path(mPrevious); }

  private:
    fs::path mPrevious;
};

// mkdtemp replaces the trailing XXXXXX in place inside the string's buffer, so the edited pattern
// is the folder's name; on failure the EXPECT records it but the unedited pattern is still
// returned.
fs::path MakeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "font_test_XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return fs::path(pattern);
}

void WriteText(const fs::path& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any font reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// A 16 x 4 page: eight glyph slots of 2 x 2 pixels along the top two rows,
// each with its own alpha so that a cache shows which glyph landed where. The
// two rows below are full alpha: a glyph that reads outside its rectangle
// shows up as 255.
const int kPageW = 16;
const int kPageH = 4;
// Indexed by x / 2; by the x values in kTinyChars, a gets 10, b 20, c 30, d 40, A 50, V 60, X 200
// and n 70.
const int kSlotAlpha[8] = {10, 20, 30, 40, 50, 60, 200, 70};

void WriteTinyPage(const fs::path& path) {
    // Every byte starts at 255, so the colour channels stay white and only the alpha written below
    // varies.
    std::vector<uint8_t> rgba(kPageW * kPageH * 4, 255);
    for (int y = 0; y < kPageH; ++y) {
        for (int x = 0; x < kPageW; ++x) {
            // Example: pixel (5, 1) lies in slot 2 and gets 30, while pixel (5, 2) is in a lower
            // row and gets 255.
            rgba[(y * kPageW + x) * 4 + 3] = y < 2 ? kSlotAlpha[x / 2] : 255;
        }
    }
    // ASSERT_TRUE in a void helper returns only from this function, so SetUp goes on even after a
    // failed write.
    ASSERT_TRUE(stbi_write_png(path.c_str(), kPageW, kPageH, 4, rgba.data(), kPageW * 4));
}

// scaleW claims a page four times wider than the image: addressing must follow
// the image. All advances are 3 but X's (1); n is drawn one pixel left of the
// pen; z's rectangle hangs off the page's bottom-right corner.
const char kTinyChars[] =
    "<char id=\"32\" x=\"0\" y=\"0\" width=\"0\" height=\"0\" xadvance=\"3\"/>"
    "<char id=\"92\" x=\"0\" y=\"0\" width=\"0\" height=\"0\" xadvance=\"3\"/>"
    "<char id=\"97\" x=\"0\" y=\"0\" width=\"2\" height=\"2\" xoffset=\"0\" yoffset=\"0\" "
    "xadvance=\"3\"/>"
    "<char id=\"98\" x=\"2\" y=\"0\" width=\"2\" height=\"2\" xadvance=\"3\"/>"
    "<char id=\"99\" x=\"4\" y=\"0\" width=\"2\" height=\"2\" xadvance=\"3\"/>"
    "<char id=\"100\" x=\"6\" y=\"0\" width=\"2\" height=\"2\" xadvance=\"3\"/>"
    "<char id=\"65\" x=\"8\" y=\"0\" width=\"2\" height=\"2\" xadvance=\"3\"/>"
    "<char id=\"86\" x=\"10\" y=\"0\" width=\"2\" height=\"2\" xadvance=\"3\"/>"
    "<char id=\"88\" x=\"12\" y=\"0\" width=\"2\" height=\"2\" xadvance=\"1\"/>"
    "<char id=\"110\" x=\"14\" y=\"0\" width=\"2\" height=\"2\" xoffset=\"-1\" xadvance=\"3\"/>"
    "<char id=\"122\" x=\"15\" y=\"3\" width=\"5\" height=\"5\" xadvance=\"3\"/>";

// extra is appended after the fixed chars inside <chars>, and kerning replaces the default A-V
// pair of -2 inside <kernings>; the tests expect lineHeight 4 to be what GetPixelSize reports.
std::string TinyDescription(
    const std::string& extra = "",
    const std::string& kerning = "<kerning first=\"65\" second=\"86\" amount=\"-2\"/>") {
    return std::string("<?xml version=\"1.0\"?>\n<font>"
                       "<common lineHeight=\"4\" base=\"3\" scaleW=\"64\" scaleH=\"64\"/>"
                       "<pages><page id=\"0\" file=\"tiny.png\"/></pages>"
                       "<chars count=\"11\">") +
           kTinyChars + extra + "</chars><kernings>" + kerning + "</kernings></font>\n";
}

// Each test gets its own temporary folder holding data/tiny.png and runs with that folder as its
// working directory, so fonts written by Load find the page by its relative name.
class TinyFont : public ::testing::Test {
  protected:
    void SetUp() override {
        mDir = MakeTempDir();
        fs::create_directory(mDir / "data");
        WriteTinyPage(mDir / "data" / "tiny.png");
        mCwd = std::make_unique<ScopedWorkingDir>(mDir);
    }
    void TearDown() override {
        // The working directory has to leave mDir before remove_all deletes it, so the reset comes
        // first.
        mCwd.reset();
        fs::remove_all(mDir);
    }
    // Loads a description written to a file; stdout holds what loading printed.
    std::unique_ptr<cBitmapFont> Load(const std::string& xml, std::string* printed = nullptr) {
        // The description always goes to font.fnt in the current folder, so each call overwrites
        // the previous one.
        WriteText("font.fnt", xml);
        // Capturing surrounds only the constructor, so printed holds exactly what loading wrote
        // and nothing from earlier calls.
        testing::internal::CaptureStdout();
        auto font = std::make_unique<cBitmapFont>("font.fnt");
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) {
            *printed = out;
        }
        return font;
    }

    fs::path mDir;
    std::unique_ptr<ScopedWorkingDir> mCwd;
};

// Returns row y of a cache stored row by row with width bytes per row, widened to int so failures
// print numbers rather than characters; y must be below the cache's row count.
std::vector<int> Row(const std::vector<uint8_t>& cache, int width, int y) {
    return std::vector<int>(cache.begin() + y * width, cache.begin() + (y + 1) * width);
}

} // namespace

// --- measuring ---

TEST_F(TinyFont, WidthSumsAdvancesAndKerningOfThePair) {
    std::string printed;
    const auto font = Load(TinyDescription(), &printed);
    // A clean load prints just this one line.
    EXPECT_EQ(printed, "Font loaded successfully!\n");
    EXPECT_EQ(font->GetPixelSize(), 4);
    EXPECT_EQ(font->GetFilename(), "font.fnt");
    struct Case {
        const char* s;
        int32_t width;
    };
    // Kerning applies only to the ordered pair in the description: AV is 3 + 3 - 2 = 4, VA stays
    // 6, and in aAVa only the middle A-V pair loses 2.
    const Case cases[] = {
        {"", 0},
        {"AV", 3 + 3 - 2},
        {"VA", 3 + 3},
        {"aAVa", 3 + 3 - 2 + 3 + 3},
        // Byte 200 is code -56, which has no record: it adds nothing.
        {"a\xC8", 3},
    };
    for (const Case& c : cases) {
        // Labels a failure with the string under test, as the loop otherwise hides which case
        // failed.
        SCOPED_TRACE(c.s);
        EXPECT_EQ(font->GetStringWidth(c.s), c.width);
    }
}

TEST_F(TinyFont, WrapBreaksAtSpaceCharacterNewlineAndEscapedN) {
    const auto font = Load(TinyDescription());
    // Wrap returns the number of characters that fit, the index to break at. With advances of 3
    // and maxWidth 10, "ab cd" reaches 12 at the c (index 3): character mode breaks there, word
    // mode goes back to the space at index 2. In "abc\\dn" with 5, b already reaches 6, so the
    // break is at index 1.
    const auto W = cBitmapFont::MODE_WORD;
    const auto C = cBitmapFont::MODE_CHARACTER;
    struct Case {
        const char* what;
        const char* s;
        // A width that fits the whole run makes Wrap return the string's length, as in "ab cd" at
        // 15, which totals exactly 15.
        uint32_t maxWidth;
        cBitmapFont::MODE mode;
        size_t expected;
    };
    // Every advance is 3, so "ab cd" reaches 12 at the c.
    const Case cases[] = {
        {"empty", "", 100, W, 0},
        {"word: last space", "ab cd", 10, W, 2},
        {"character: the c", "ab cd", 10, C, 3},
        {"word without a space breaks at the character", "abcd", 10, W, 3},
        {"everything fits", "ab cd", 15, W, 5},
        {"first character already too wide", "ab", 2, C, 0},
        {"newline ends the line after itself", "ab\ncd", 100, W, 3},
        {"n before a backslash is a letter", "na\\bncd", 100, W, 5},
        {"backslash is not measured", "ab\\c", 9, C, 4},
        // A, then V kerned by -2 across the backslash: 3 + 1 fits in 4.
        {"backslash is not the previous character", "A\\V", 4, C, 3},
        {"break at the exceeding character before an escaped n", "abc\\dn", 5, C, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In "ab\\c" with 9, the backslash adds nothing, so a, b and c total 9 and all 4 bytes
        // fit.
        EXPECT_EQ(font->Wrap(c.s, c.maxWidth, c.mode), c.expected);
    }
}

TEST_F(TinyFont, HeightCountsLinesIncludingABreakOnTheLastCharacter) {
    const auto font = Load(TinyDescription());
    struct Case {
        const char* what;
        const char* s;
        uint32_t maxWidth;
        int32_t lines;
    };
    // GetStringHeight counts lines and multiplies by lineHeight 4. "abc" at 9 totals 9 and is one
    // line; at 8 the c reaches 9 and opens a second line even though it is the last character.
    // "AV" totals 4 with kerning, so it fits in 4.
    const Case cases[] = {
        {"empty string is one line", "", 100, 1},
        {"newline", "ab\ncd", 100, 2},
        {"trailing newline", "ab\n", 100, 2},
        {"fits exactly", "abc", 9, 1},
        {"break on the last character", "abc", 8, 2},
        // c breaks the line and is dropped, so d and e share the second one.
        {"breaking character is not carried", "abcde", 6, 2},
        {"kerning counted", "AV", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Expected heights are line counts times the description's lineHeight of 4.
        EXPECT_EQ(font->GetStringHeight(c.s, c.maxWidth), c.lines * 4);
    }
}

// --- composing text ---

TEST_F(TinyFont, ComposePlacesGlyphsByAlignmentAndPenRules) {
    const auto font = Load(TinyDescription());
    const auto L = cBitmapFont::HALIGN_LEFT;
    const auto M = cBitmapFont::HALIGN_CENTER;
    const auto R = cBitmapFont::HALIGN_RIGHT;
    // Each case composes one line into a width x 4 cache; glyphs are 2 pixels high, so only rows 0
    // and 1 can hold ink.
    struct Case {
        const char* what;
        const char* line;
        cBitmapFont::HALIGN halign;
        int width;
        std::vector<int> row0;
        std::vector<int> row1; // empty: same as row 0
    };
    // "ab" is 6 wide, so centring in 12 starts at (12 - 6) / 2 = 3, putting a at columns 3-4 and b
    // at 6-7; in 11 it starts at 2.5, truncated to 2. Right alignment starts at 12 - 6 = 6.
    const Case cases[] = {
        {"left", "ab", L, 12, {10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0}, {}},
        {"centre: (12 - 6) / 2", "ab", M, 12, {0, 0, 0, 10, 10, 0, 20, 20, 0, 0, 0, 0}, {}},
        {"centre truncates 2.5", "ab", M, 11, {0, 0, 10, 10, 0, 20, 20, 0, 0, 0, 0}, {}},
        {"right", "ab", R, 12, {0, 0, 0, 0, 0, 0, 10, 10, 0, 20, 20, 0}, {}},
        {"left skips leading spaces", "  ab", L, 12, {10, 10, 0, 20, 20, 0, 0, 0, 0, 0, 0, 0}, {}},
        // Width 9 centred in 12 starts at 1: the pen is not at 0, so the
        // space is kept and advances.
        {"centred leading space is kept",
         " ab",
         M,
         12,
         {0, 0, 0, 0, 10, 10, 0, 20, 20, 0, 0, 0},
         {}},
        {"space inside a line advances",
         "a b",
         L,
         12,
         {10, 10, 0, 0, 0, 0, 20, 20, 0, 0, 0, 0},
         {}},
        {"kerning moves V onto A", "AV", L, 6, {50, 110, 60, 0, 0, 0}, {}},
        {"overlap saturates", "XX", L, 4, {200, 255, 200, 0}, {}},
        // n starts one pixel left of the pen: at the line start that column
        // is folded into column 0.
        {"negative offset at line start", "nn", L, 6, {140, 0, 70, 70, 0, 0}, {}},
        {"past the right edge is dropped, not wrapped", "ab", L, 4, {10, 10, 0, 20}, {}},
        // Only the page pixel (15, 3) of z's rectangle is on the page.
        {"rectangle clipped to the page", "z", L, 4, {255, 0, 0, 0}, {0, 0, 0, 0}},
    };
    // Traces: in AV, V starts at 3 - 2 = 1, so column 1 is 50 + 60 = 110. X advances 1, so two Xs
    // share column 1 and 200 + 200 saturates to 255. Each n covers pen - 1 and pen: the first's
    // column -1 folds into 0 (70 + 70 = 140), the second covers 2 and 3. Only z's page pixel (15,
    // 3), alpha 255, lands at (0, 0).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> cache;
        // ComposeText takes a list of lines and a size in pixels and fills the cache with one
        // alpha byte per pixel.
        ASSERT_TRUE(font->ComposeText({c.line}, cVector2(float(c.width), 4.0f), c.halign, &cache));
        // The cache is resized to exactly width x height bytes whatever it held before.
        ASSERT_EQ(cache.size(), size_t(c.width) * 4);
        EXPECT_EQ(Row(cache, c.width, 0), c.row0);
        EXPECT_EQ(Row(cache, c.width, 1), c.row1.empty() ? c.row0 : c.row1);
        // Rows 2 and 3 stay empty, which shows that the page's full-alpha rows never leak into
        // glyphs.
        EXPECT_EQ(Row(cache, c.width, 2), std::vector<int>(c.width, 0));
        EXPECT_EQ(Row(cache, c.width, 3), std::vector<int>(c.width, 0));
    }
}

TEST_F(TinyFont, LinesStackByLineHeightAndBadSizesMakeNothing) {
    const auto font = Load(TinyDescription());
    std::vector<uint8_t> cache;
    // Line tops step by lineHeight 4: a at rows 0-1, b at 4-5 with its leading spaces skipped, c
    // at 8, with its row 9 past a height of 9.
    ASSERT_TRUE(font->ComposeText({"a", "  b", "c"}, cVector2(4.0f, 9.0f), cBitmapFont::HALIGN_LEFT,
                                  &cache));
    EXPECT_EQ(Row(cache, 4, 1), (std::vector<int>{10, 10, 0, 0}));
    EXPECT_EQ(Row(cache, 4, 5), (std::vector<int>{20, 20, 0, 0}));
    // The third line starts at 8; its second row is below the cache.
    EXPECT_EQ(Row(cache, 4, 8), (std::vector<int>{30, 30, 0, 0}));

    // Zero width, negative height, a width too large for a cache and a NaN height are each
    // refused, and the cache passed in keeps its old contents.
    const cVector2 badSizes[] = {{0.0f, 4.0f}, {4.0f, -1.0f}, {1e30f, 4.0f}, {4.0f, NAN}};
    for (const cVector2& size : badSizes) {
        std::vector<uint8_t> untouched = {7};
        EXPECT_FALSE(font->ComposeText({"a"}, size, cBitmapFont::HALIGN_LEFT, &untouched));
        EXPECT_EQ(untouched, std::vector<uint8_t>{7});
    }
    // An empty list of lines is refused as well, even with a valid size.
    EXPECT_FALSE(font->ComposeText({}, cVector2(4.0f, 4.0f), cBitmapFont::HALIGN_LEFT, &cache));
}

TEST_F(TinyFont, ByteWithoutGlyphIsReportedAndSkipped) {
    const auto font = Load(TinyDescription());
    std::vector<uint8_t> cache;
    testing::internal::CaptureStdout();
    // Byte 200 is code -56: no advance, so b follows a directly.
    ASSERT_TRUE(font->ComposeText({"a\xC8"
                                   "b"},
                                  cVector2(8.0f, 2.0f), cBitmapFont::HALIGN_LEFT, &cache));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "BitmapFont: WARNING, unable to draw character from string: a\xC8"
              "b\n");
    // a fills columns 0-1 and b starts at pen 3, so the skipped byte moved nothing.
    EXPECT_EQ(Row(cache, 8, 0), (std::vector<int>{10, 10, 0, 20, 20, 0, 0, 0}));
}

// --- loading ---

TEST_F(TinyFont, WalksEveryElementBelowTheRootDepthFirst) {
    // The root's own attributes are ignored; a char nested three levels deep
    // is found; the last page element wins; CR LF and lone CR line ends read.
    std::string printed;
    // Expected: pixel size 4 from common and not the root's 9, "aa" as 5 + 5 = 10 from the nested
    // char, and a page width of 16 because the later page names tiny.png.
    const auto font = Load("<font lineHeight=\"9\">\r\n<common\rlineHeight=\"4\"/>\r\n"
                           "<pages><page file=\"nope.png\"/></pages>"
                           "<x><y><z><char id=\"97\" x=\"0\" width=\"2\" height=\"2\" "
                           "xadvance=\"5\"/></z></y></x>"
                           "<page file=\"tiny.png\"/></font>",
                           &printed);
    EXPECT_EQ(printed, "Font loaded successfully!\n");
    EXPECT_EQ(font->GetPixelSize(), 4);
    EXPECT_EQ(font->GetStringWidth("aa"), 10);
    EXPECT_EQ(font->GetPageWidth(), kPageW);
}

TEST_F(TinyFont, DamagedDescriptionsLeaveAUsableFont) {
    // base has a and b with advance 3 and no closing tag, so each case appends its own elements
    // and </font>; "ab" measures 6 whenever base loaded.
    const std::string base = "<font><common lineHeight=\"4\"/><page file=\"tiny.png\"/>"
                             "<char id=\"97\" width=\"2\" height=\"2\" xadvance=\"3\"/>"
                             "<char id=\"98\" x=\"2\" width=\"2\" height=\"2\" xadvance=\"3\"/>";
    const std::string loaded = "Font loaded successfully!\n";
    const std::string notWellFormed = "ERROR: Font font.fnt: not well-formed XML (";
    // Written once for the case that loads empty.fnt by path.
    WriteText("empty.fnt", "");
    struct Case {
        const char* what;
        std::string xml;     // empty: load the path below, writing nothing
        std::string printed; // the whole output, or the start of its one line
        int32_t lineHeight;
        int32_t widthAb;
        int32_t widthAV;
        // Read only when xml is empty; the file and error cases give their own path.
        const char* path = "missing.fnt";
    };
    // Tracing the last case: A's advance INT32_MAX plus V's INT32_MIN gives AV = -1. In "kerning
    // amount before the pair" AV stays 6, so that -2 is not applied. Cases with no A and V records
    // expect AV as 0.
    const Case cases[] = {
        {"missing file", "",
         "ERROR: Font not found! missing.fnt: cannot open: No such file or directory\n", 0, 0, 0},
        {"a folder", "", "ERROR: Font data: is a folder, not a regular file\n", 0, 0, 0, "data"},
        {"a device", "", "ERROR: Font /dev/zero: is a device, not a regular file\n", 0, 0, 0,
         "/dev/zero"},
        {"empty file", "", "ERROR: Font empty.fnt: is empty\n", 0, 0, 0, "empty.fnt"},
        {"not well-formed", "<font><common lineHeight=\"4\">", notWellFormed, 0, 0, 0},
        {"not XML", "lineHeight=4", notWellFormed, 0, 0, 0},
        {"the text form", "info face=\"Sans\" size=8\r\ncommon lineHeight=4 base=3\r\n",
         "ERROR: Font font.fnt: is in the text form; only the XML form is read\n", 0, 0, 0},
        {"the binary form", std::string("BMF\x03\x01\x10\0\0", 8),
         "ERROR: Font font.fnt: is in the binary form; only the XML form is read\n", 0, 0, 0},
        {"no root element", "<?xml version=\"1.0\"?><!-- nothing -->", "", 0, 0, 0},
        {"root without children", "<common lineHeight=\"4\"/>", "", 0, 0, 0},
        {"char whose id is not first", base + "<char x=\"0\" id=\"98\" xadvance=\"9\"/></font>",
         loaded, 4, 6, 0},
        {"kerning amount before the pair",
         base + "<char id=\"65\" xadvance=\"3\"/><char id=\"86\" xadvance=\"3\"/>"
                "<kerning amount=\"-2\" first=\"65\" second=\"86\"/></font>",
         loaded, 4, 6, 6},
        {"kerning without first",
         base + "<char id=\"65\" xadvance=\"3\"/><char id=\"86\" xadvance=\"3\"/>"
                "<kerning second=\"86\" amount=\"-2\"/></font>",
         loaded, 4, 6, 6},
        {"codes outside the table",
         base + "<char id=\"-56\" xadvance=\"9\"/><char id=\"256\" xadvance=\"9\"/>"
                "<char id=\"2147483647\" xadvance=\"9\"/><char id=\"-2147483648\"/>"
                "<kerning first=\"97\" second=\"300\" amount=\"5\"/>"
                "<kerning first=\"-1\" second=\"98\" amount=\"5\"/></font>",
         loaded, 4, 6, 0},
        {"page image missing", base + "<page file=\"nope.png\"/></font>",
         "Error: Could not load bitmap font 'data/nope.png'\n", 4, 6, 0},
        {"page is not an image", base + "<page file=\"../font.fnt\"/></font>",
         "Error: Could not load bitmap font 'data/../font.fnt'\n", 4, 6, 0},
        {"rectangles far outside the page",
         base + "<char id=\"65\" x=\"-2147483648\" y=\"2147483647\" width=\"2147483647\" "
                "height=\"2147483647\" xoffset=\"-2147483648\" yoffset=\"2147483647\" "
                "xadvance=\"2147483647\"/><char id=\"86\" x=\"-5\" y=\"-5\" width=\"-3\" "
                "height=\"7\" xadvance=\"-2147483648\"/></font>",
         loaded, 4, 6, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<cBitmapFont> font;
        std::string printed;
        // Empty xml means loading c.path directly with its own capture, since Load would write and
        // read font.fnt.
        if (c.xml.empty()) {
            testing::internal::CaptureStdout();
            font = std::make_unique<cBitmapFont>(c.path);
            printed = testing::internal::GetCapturedStdout();
        } else {
            font = Load(c.xml, &printed);
        }
        // An expected text ending in a newline is compared whole; otherwise it is a prefix, and
        // the output must be one line ending at its first newline.
        if (c.printed.back() == '\n') {
            EXPECT_EQ(printed, c.printed);
        } else {
            EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
            EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        }
        // Whatever went wrong, the font still answers every query, and Wrap still returns 2 for
        // "ab" even when widths are 0.
        EXPECT_EQ(font->GetPixelSize(), c.lineHeight);
        EXPECT_EQ(font->GetStringWidth("ab"), c.widthAb);
        EXPECT_EQ(font->GetStringWidth("AV"), c.widthAV);
        EXPECT_EQ(font->GetStringHeight("ab", 100), c.lineHeight);
        EXPECT_EQ(font->Wrap("ab", 100, cBitmapFont::MODE_WORD), 2u);
        // Composing stays inside the page and the cache whatever was loaded.
        std::vector<uint8_t> cache;
        testing::internal::CaptureStdout();
        // The line mixes known glyphs, a byte with no record and a leading space under centring,
        // so any damaged table or page is exercised; the warning output is discarded.
        EXPECT_TRUE(font->ComposeText({"abAV\xC8", " ba"}, cVector2(8.0f, 8.0f),
                                      cBitmapFont::HALIGN_CENTER, &cache));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(cache.size(), 64u);
    }
}

TEST_F(TinyFont, AFontOfSeveralPagesSaysThatOnlyOneIsUsed) {
    std::string printed;
    // Inserting a page with id 1 ahead of the existing page gives two; the loader warns, keeps the
    // last, tiny.png, and GetPageWidth reports its width of 16.
    const auto font = Load(TinyDescription().replace(TinyDescription().find("<pages>"), 7,
                                                     "<pages><page id=\"1\" file=\"other.png\"/>"),
                           &printed);
    EXPECT_EQ(printed, "BitmapFont: WARNING, font.fnt has 2 pages; only the last, 'tiny.png', is "
                       "used, so glyphs on the others draw wrong\nFont loaded successfully!\n");
    EXPECT_EQ(font->GetPageWidth(), kPageW);
}

TEST_F(TinyFont, ExtremeAdvancesAndKerningDoNotOverflow) {
    // The pen moves by kerning + advance even for a glyph without pixels (b),
    // and both are 32-bit amounts from the file: -1 + INT32_MIN needs more.
    std::string printed;
    const auto font = Load("<font><common lineHeight=\"4\"/><page file=\"tiny.png\"/>"
                           "<char id=\"97\" width=\"2\" height=\"2\" xadvance=\"3\"/>"
                           "<char id=\"98\" width=\"0\" xadvance=\"-2147483648\"/>"
                           "<char id=\"99\" x=\"4\" width=\"2\" height=\"2\" "
                           "xadvance=\"2147483647\"/>"
                           "<kerning first=\"97\" second=\"98\" amount=\"-1\"/>"
                           "<kerning first=\"98\" second=\"99\" amount=\"-2147483648\"/>"
                           "<kerning first=\"99\" second=\"99\" amount=\"2147483647\"/></font>",
                           &printed);
    ASSERT_EQ(printed, "Font loaded successfully!\n");
    // a gives 3, then kerning -1 plus b's INT32_MIN would fall below the 32-bit range, so the sum
    // stops at INT32_MIN; the second b keeps it there.
    EXPECT_EQ(font->GetStringWidth("abb"), INT32_MIN) << "clamped, not wrapped around";
    // c's INT32_MAX advance plus the c-c kerning of INT32_MAX would overflow upward, so the sum
    // stops at INT32_MAX.
    EXPECT_EQ(font->GetStringWidth("ccc"), INT32_MAX);
    for (const auto halign :
         {cBitmapFont::HALIGN_LEFT, cBitmapFont::HALIGN_CENTER, cBitmapFont::HALIGN_RIGHT}) {
        std::vector<uint8_t> cache;
        EXPECT_TRUE(font->ComposeText({"abcabc", "ccbcc"}, cVector2(8.0f, 8.0f), halign, &cache));
        EXPECT_EQ(cache.size(), 64u);
    }
    // a reaches 3, then the -1 kerning and b's INT32_MIN advance make the run negative, so
    // character mode breaks before b at index 1.
    EXPECT_EQ(font->Wrap("abc", 100, cBitmapFont::MODE_CHARACTER), 1u)
        << "a run that goes negative counts as too wide";
}

TEST_F(TinyFont, NestingIsCheckedBeforeTheRecursiveParser) {
    // levels elements of one kind inside the root, then a char: the depth is
    // levels + 1. Each kind hides "/>", "</" or '>' where a naive count of
    // tags would be fooled into seeing less nesting than the parser does.
    struct Kind {
        const char* what;
        std::string open, close;
    };
    const Kind kinds[] = {
        {"plain", "<a>", "</a>"},
        {"\"/>\" in a quoted value", "<a x=\"/>\" y='/>'>", "</a>"},
        {"an end tag in a comment", "<a><!-- </a> -->", "</a>"},
        {"an end tag in CDATA", "<a><![CDATA[</a>]]>", "</a>"},
        {"a name beyond ASCII", "<\xC3\xA9 k = '>'>", "</\xC3\xA9>"},
    };
    const std::string head = "<font><common lineHeight=\"4\"/><page file=\"tiny.png\"/>";
    const std::string glyph = "<char id=\"97\" width=\"2\" height=\"2\" xadvance=\"3\"/>";
    // The limit is 1000 levels; deeper input is refused with this single line, and the font is
    // left with no glyphs.
    const std::string refused = "ERROR: Font font.fnt: elements nest deeper than 1000 levels\n";
    for (const Kind& kind : kinds) {
        for (const int levels : {998, 999, 50000}) {
            SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(levels) + " levels");
            std::string xml = head;
            for (int i = 0; i < levels; ++i) {
                xml += kind.open;
            }
            xml += glyph;
            for (int i = 0; i < levels; ++i) {
                xml += kind.close;
            }
            std::string printed;
            const auto font = Load(xml + "</font>", &printed);
            // With the char counted, 998 and 999 levels give depths 999 and 1000, which load;
            // 50000 is refused, so "a" then measures 0 instead of 3.
            const bool fits = levels + 1 <= 1000;
            EXPECT_EQ(printed, fits ? "Font loaded successfully!\n" : refused);
            EXPECT_EQ(font->GetStringWidth("a"), fits ? 3 : 0);
        }
    }
}

// --- the baked font, drawn ---

namespace {

// Alpha plane of a decoded page, row by row with width bytes per row; a width of 0 and empty alpha
// mean decoding failed.
struct Page {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
};

Page DecodePageAlpha(const std::string& path) {
    Page page;
    int components = 0;
    // Asking for 4 components makes stbi_load return RGBA whatever the file holds, so alpha is
    // every fourth byte.
    stbi_uc* rgba = stbi_load(path.c_str(), &page.width, &page.height, &components, 4);
    if (!rgba) {
        return page;
    }
    page.alpha.resize(size_t(page.width) * page.height);
    for (size_t i = 0; i < page.alpha.size(); ++i) {
        page.alpha[i] = rgba[i * 4 + 3];
    }
    stbi_image_free(rgba);
    return page;
}

// Copies one glyph's rectangle from the page into an image at the glyph's
// offset from (penX, lineTop), adding with saturation where glyphs overlap.
void Blit(const Page& page, const cBitmapFont::CharInfo& g, int penX, int lineTop, int width,
          int height, std::vector<int>* image) {
    // page.alpha is read without bounds checks, so the glyph's rectangle has to lie on the page;
    // only destination pixels outside width x height are skipped.
    for (int r = 0; r < g.height; ++r) {
        for (int col = 0; col < g.width; ++col) {
            const int dx = penX + g.xoffset + col;
            const int dy = lineTop + g.yoffset + r;
            if (dx >= 0 && dx < width && dy >= 0 && dy < height) {
                int& v = (*image)[dy * width + dx];
                v = std::min(255, v + page.alpha[(g.y + r) * page.width + g.x + col]);
            }
        }
    }
}

} // namespace

TEST(BitmapFontBaked, RenderedCacheShowsTheGlyphRectanglesOfThePage) {
    // RenderTextToCache creates a texture, so a live GL context is needed before the font is used.
    testsupport::GLTestWindow window(640, 360);
    ASSERT_TRUE(window.ok());
    // Running from the source tree lets the font's relative paths reach data/fonts.
    ScopedWorkingDir cwd(TZM_SOURCE_DIR);
    testing::internal::CaptureStdout();
    cBitmapFont font("data/fonts/dejavu-sans-24.fnt");
    ASSERT_EQ(testing::internal::GetCapturedStdout(), "Font loaded successfully!\n");
    const Page page = DecodePageAlpha("data/fonts/" + std::string("dejavu-sans-24_0.png"));
    ASSERT_GT(page.width, 0);

    // Kerning from the font pulls V towards A.
    const cBitmapFont::CharInfo& A = font.GetChar('A');
    const cBitmapFont::CharInfo& V = font.GetChar('V');
    const cBitmapFont::CharInfo& glyphH = font.GetChar('H');
    const cBitmapFont::CharInfo& glyphI = font.GetChar('i');
    // Lines start with glyphs that do not reach left of the pen: those are
    // folded into column 0, a rule the tiny font's table covers.
    ASSERT_GE(A.xoffset, 0);
    ASSERT_GE(glyphH.xoffset, 0);
    ASSERT_TRUE(A.kerning.count('V'));
    const int kernAV = A.kerning.at('V');
    EXPECT_LT(kernAV, 0);
    EXPECT_EQ(font.GetStringWidth("AV"), A.xadvance + V.xadvance + kernAV);

    const int cacheW = 96;
    const int cacheH = 64;
    std::vector<int> expected(cacheW * cacheH, 0);
    // The expected image: line one puts A at pen 0 and V at A's advance plus kernAV; line two, one
    // lineHeight down, puts H at 0 and i at H's advance plus any H-i kerning.
    Blit(page, A, 0, 0, cacheW, cacheH, &expected);
    Blit(page, V, A.xadvance + kernAV, 0, cacheW, cacheH, &expected);
    const int kernHi = glyphH.kerning.count('i') ? glyphH.kerning.at('i') : 0;
    Blit(page, glyphH, 0, font.GetPixelSize(), cacheW, cacheH, &expected);
    Blit(page, glyphI, glyphH.xadvance + kernHi, font.GetPixelSize(), cacheW, cacheH, &expected);

    tzm::cTextureManager* textures = tzm::tSingleton<tzm::cTextureManager>::GetSingleton();
    const int32_t before = textures->GetTextureCount();
    // An empty list of lines yields -1 and leaves the texture count unchanged.
    EXPECT_EQ(font.RenderTextToCache({}, tzm::cColor(), cVector2(float(cacheW), float(cacheH)),
                                     cBitmapFont::HALIGN_LEFT, cBitmapFont::VALIGN_TOP),
              -1);
    EXPECT_EQ(textures->GetTextureCount(), before);
    const int32_t id =
        font.RenderTextToCache({"AV", "Hi"}, tzm::cColor(), cVector2(float(cacheW), float(cacheH)),
                               cBitmapFont::HALIGN_LEFT, cBitmapFont::VALIGN_TOP);
    ASSERT_GE(id, 0);
    EXPECT_EQ(textures->GetTextureCount(), before + 1);
    EXPECT_EQ(textures->GetTexture(id).mWidth, float(cacheW));
    EXPECT_EQ(textures->GetTexture(id).mHeight, float(cacheH));

    // The cache drawn 1:1 at the window's top-left, white text blended over
    // black: each pixel's grey level is the cache's coverage.
    glViewport(0, 0, 640, 360);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 640.0, 360.0, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    textures->BindTexture(id);
    // Nearest filtering keeps each texel from mixing with its neighbours, so the read-back can be
    // compared exactly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    // Texture coordinate t = 0 sits at the top edge, so cache row 0 shows at window row 0.
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, float(cacheH));
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(float(cacheW), float(cacheH));
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(float(cacheW), 0.0f);
    glEnd();
    const std::vector<uint8_t> rgb = window.ReadRGB();

    int inked = 0;
    int worst = 0;
    for (int y = 0; y < cacheH; ++y) {
        for (int x = 0; x < cacheW; ++x) {
            // Three bytes per pixel and 640 pixels per row; with white drawn over black, each
            // channel should equal the expected alpha.
            const uint8_t* p = &rgb[(y * 640 + x) * 3];
            const int want = expected[y * cacheW + x];
            inked += want > 0;
            worst = std::max(
                {worst, std::abs(p[0] - want), std::abs(p[1] - want), std::abs(p[2] - want)});
        }
    }
    // Requiring over 100 inked pixels stops a blank render from passing; a tolerance of 1 allows
    // for rounding in blending.
    EXPECT_GT(inked, 100);
    EXPECT_LE(worst, 1) << "largest difference from the glyph rectangles";
}

// --- fontbake ---

namespace {

// Runs fontbake through the shell with stderr merged into stdout and collects all output; returns
// the exit code, or -1 if popen fails or the child did not exit normally.
int RunTool(const std::string& args, std::string* output) {
    const std::string command = std::string(FONTBAKE_PATH) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return -1;
    }
    char buffer[4096];
    size_t got = 0;
    output->clear();
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output->append(buffer, got);
    }
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(FontBake, BakesAFontThatLoadsWithKerningAndGlyphsOnThePage) {
    const fs::path dir = MakeTempDir();
    fs::create_directory(dir / "data");
    std::string output;
    // --page-file sets the page name the description records, while the last argument is where the
    // image is written, under dir/data, so the font finds it there as data/baked.png.
    ASSERT_EQ(RunTool("--size 16 --page-file baked.png "
                      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf " +
                          (dir / "baked.fnt").string() + " " +
                          (dir / "data" / "baked.png").string(),
                      &output),
              0)
        << output;
    {
        ScopedWorkingDir cwd(dir);
        testing::internal::CaptureStdout();
        cBitmapFont font("baked.fnt");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Font loaded successfully!\n");
        const Page page = DecodePageAlpha("data/baked.png");
        // Only bounded, since the line height for --size 16 depends on the font's metrics.
        EXPECT_GT(font.GetPixelSize(), 14);
        EXPECT_LE(font.GetPixelSize(), 24);
        EXPECT_LT(font.GetChar('A').kerning.at('V'), 0);
        EXPECT_EQ(font.GetChar(' ').width, 0);
        EXPECT_GT(font.GetChar(' ').xadvance, 0);
        // Every printable glyph has a rectangle on the page with ink in it.
        for (int code = 33; code <= 126; ++code) {
            SCOPED_TRACE(code);
            const cBitmapFont::CharInfo& g = font.GetChar(code);
            ASSERT_GT(g.width, 0);
            ASSERT_GT(g.height, 0);
            // The rectangle has to fit inside the page before the ink loop below reads page.alpha
            // by these coordinates.
            ASSERT_LE(g.x + g.width, page.width);
            ASSERT_LE(g.y + g.height, page.height);
            int ink = 0;
            for (int r = g.y; r < g.y + g.height; ++r) {
                for (int col = g.x; col < g.x + g.width; ++col) {
                    ink = std::max<int>(ink, page.alpha[r * page.width + col]);
                }
            }
            EXPECT_GT(ink, 128);
        }
    }
    fs::remove_all(dir);

    // --help succeeds and prints a usage line.
    EXPECT_EQ(RunTool("--help", &output), 0);
    EXPECT_NE(output.find("usage: fontbake"), std::string::npos);
    struct Case {
        const char* args;
        const char* message;
    };
    // The tool's own executable is a file that opens but is not TrueType; --size 0 is reported as
    // a bad value, not as the missing file f.
    const Case failures[] = {
        {"/nonexistent.ttf a.fnt a.png",
         "fontbake: /nonexistent.ttf: cannot open: No such file or directory\n"},
        {FONTBAKE_PATH " a.fnt a.png", "fontbake: " FONTBAKE_PATH ": not a TrueType font\n"},
        {"--size 0 f a b", "fontbake: bad value for --size: 0\n"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.args);
        // Each failure gives a non-zero exit and exactly one line on the merged output.
        EXPECT_NE(RunTool(c.args, &output), 0);
        EXPECT_EQ(output, c.message);
    }
}
