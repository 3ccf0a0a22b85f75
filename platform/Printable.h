#pragma once
// Text quoted from a file into an error line, made safe to print: a damaged
// or binary input must not send control codes (terminal escapes, carriage
// returns) or broken UTF-8 to the user's terminal. Header-only, so that every
// tool can use it without linking anything.
#include <cstddef>
#include <string>

namespace platform {

// A path in a message is shown whole up to the longest one the system opens
// (PATH_MAX); quoted file contents keep the default cut.
const size_t kMaxPrintedPathBytes = 4096;

// text with every byte that is not printable written as \xNN: C0 controls,
// DEL, C1 controls and bytes that are not part of well-formed UTF-8.
// Well-formed UTF-8 (names in other scripts) passes unchanged. Longer texts
// are cut to maxBytes input bytes and end in "...".
inline std::string Printable(const std::string& text, size_t maxBytes = 80) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    const size_t n = text.size() < maxBytes ? text.size() : maxBytes;
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Length of the UTF-8 sequence that starts here, 0 when it is not one.
        size_t length = 0;
        if (c >= 0x20 && c < 0x7f) {
            length = 1;
        } else if (c >= 0xc2 && c <= 0xf4) {
            const size_t want = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
            bool ok = want <= n - i;
            for (size_t k = 1; ok && k < want; ++k) {
                ok = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
            }
            if (ok) {
                const unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
                // Overlong forms, surrogates, code points past U+10FFFF and
                // the C1 controls (U+0080..U+009F) are not printable text.
                ok = !(c == 0xe0 && c1 < 0xa0) && !(c == 0xed && c1 >= 0xa0) &&
                     !(c == 0xf0 && c1 < 0x90) && !(c == 0xf4 && c1 >= 0x90) &&
                     !(c == 0xc2 && c1 < 0xa0);
            }
            length = ok ? want : 0;
        }
        if (length == 0) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    if (n < text.size()) {
        out += "...";
    }
    return out;
}

} // namespace platform
