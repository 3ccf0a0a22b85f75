// tracknames: prints the names of the tracks the demo reads, one a line, in
// the order it fetches them; the build hands them to synctool compile --names
// so that a misspelled section in tracks/demo.tracks fails the build.
#include "DemoTracks.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("usage: tracknames\n"
                       "Prints the names of the demo's tracks, one a line. No options.\n",
                       stdout);
            return 0;
        }
    }
    if (argc > 1) {
        std::fprintf(stderr, "tracknames: unknown %s %s (see --help)\n",
                     argv[1][0] == '-' ? "option" : "argument", argv[1]);
        return 2;
    }
    for (int i = 0; i < TRACK_COUNT; ++i) {
        std::printf("%s\n", kTrackNames[i]);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
