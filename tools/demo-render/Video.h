#pragma once
// demo-render's --video form: every frame of the --from/--to span (or the
// --frames piece of it) sent to an ffmpeg child that encodes it, with the
// music muxed in, into a temporary file renamed to the output once it is
// checked whole. Progress goes to stderr; the output's path to stdout when
// it is complete. Main thread, GL context current, after
// InstallInterruptHandlers and with the working folder the run folder.
#include "Capture.h"
#include "Options.h"

#include <string>

// Refuses an output that cannot be written before anything is rendered: its
// folder missing or not a folder, or the name taken by a folder. False after
// one line.
bool CheckVideoPath(const std::string& path);

// Opens the music as the demo does, so that a missing, unreadable or
// undecodable file is named (as shownPath) before anything is rendered, not
// by ffmpeg halfway. False after one line.
bool CheckMusic(const std::string& shownPath);

// Renders and encodes the video into tempFd's temporary file (from
// CreateTemp) and renames it to outPath; takes over tempFd. 0 on success;
// 1 after one line, with the temporary file removed.
int RenderVideo(const Options& options, Capture& capture, const std::string& ffmpeg, int tempFd,
                const std::string& outPath);
