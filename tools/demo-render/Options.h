#pragma once
// demo-render's command line: the options and their checks. ParseOptions
// prints the usage and exits 0 for --help or -h; any other fault is one line
// on stderr naming the option, and false (the caller exits 2). Main thread,
// before anything else starts.
#include "FrameLoop.h"

#include <string>
#include <vector>

struct Options {
    std::string dir;
    std::vector<double> rows;
    std::string out;
    std::string video;
    // The text track source to compile; empty: RUNDIR's binary track files.
    std::string tracks;
    int width = 0;
    int height = 0;
    double fps = 60.0;
    double fromRow = 0.0;
    double toRow = kEndRow;
    long firstFrame = 0;
    long endFrame = -1; // -1: to the end of the range
    bool audio = true;
    std::string preset = "ultrafast";
    int crf = 17;
    int supersample = 1;
    // Only the meshes are multisampled: their edges are what aliases, and
    // multisampling every full-screen layer cost 60 % more CPU a frame on a
    // software rasteriser (supersampling twice each way, 110 %).
    int samples = 4;
};

// Fills options from argv, with the sizes defaulted by the form (1280x720
// stills, 1920x1080 video). False after printing what is wrong.
bool ParseOptions(int argc, char** argv, Options* options);

// The number of frames of the --from/--to video: every frame that starts
// before --to.
long VideoFrames(const Options& options);
