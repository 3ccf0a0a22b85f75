/*
 * Renders each requested row to a PNG in turn. The capture's tunnels are warmed up, the frame is
 * drawn, and stb encodes it in memory; the bytes are then written through a temporary file that is
 * renamed into place.
 */
#include "Stills.h"

#include "FrameWriter.h"
#include "MusicClock.h"
#include "TempFile.h"

#include <stb_image_write.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

std::string RowName(double row) {
    char name[64];
    // Whole rows below 1e9 print with no decimals, so 120 gives row-120.png; other rows go through
    // %g, so 12.5 gives row-12.5.png.
    if (row == std::floor(row) && row < 1e9) {
        std::snprintf(name, sizeof name, "row-%.0f.png", row);
    } else {
        std::snprintf(name, sizeof name, "row-%g.png", row);
    }
    return name;
}

void AppendBytes(void* context, void* data, int size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    static_cast<std::vector<uint8_t>*>(context)->insert(
        static_cast<std::vector<uint8_t>*>(context)->end(), bytes, bytes + size);
}

// Encodes in memory and writes the file whole: stb's own file writer does not
// check its writes, and left cut PNGs on a full disk.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> png;
    // Three bytes a pixel, with rows packed and no padding, as the stride of width * 3.
    if (!stbi_write_png_to_func(AppendBytes, &png, width, height, 3, pixels.data(), width * 3)) {
        std::fprintf(stderr, "demo-render: cannot encode %s\n", path.c_str());
        return false;
    }
    const int fd = CreateTemp(path);
    if (fd < 0) {
        return false;
    }
    if (!WriteAll(fd, png.data(), png.size())) {
        std::fprintf(stderr, "demo-render: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        // CommitTemp closes fd itself; on this failure path the descriptor is closed here, before
        // the file is removed.
        close(fd);
        DiscardTemp();
        return false;
    }
    return CommitTemp(fd, path);
}

} // namespace

int RenderStills(const Options& options, Capture& capture, const std::string& outDir) {
    const double step = kRowsPerSecond / 60.0;
    // Set once for all files: stb writes the buffer's pixel rows in reverse order.
    stbi_flip_vertically_on_write(1);
    for (double row : options.rows) {
        // step is one 60 fps frame in rows. Each row is warmed up on its own, so its picture does
        // not depend on the rows drawn before it.
        capture.WarmUp(row, step);
        const std::vector<uint8_t>& pixels = capture.Frame(row);
        const std::string path = outDir + "/" + RowName(row);
        if (!WritePng(path, options.width, options.height, pixels)) {
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
