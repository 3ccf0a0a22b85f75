#pragma once
// The edit mode's captures: a range of rows written to
// captures/FROM-TO.mp4 in the working folder, with the music, by demo-render
// itself (the same frames, encoder and checks as a capture by hand) run as
// a child process in the background while the mode plays on. demo-render
// writes under a temporary name and renames once the file is whole, and
// removes it when it fails or is stopped: nothing half-written ever stands
// under the final name.
//
// The child compiles the track source the mode edits (--tracks), so that
// the capture shows the tracks as saved. It is found beside the demo's
// binary: build/tools/demo-render from build/demo/demo in a checkout (the
// only place the edit mode runs), or in the same folder.
//
// Its progress lines ("demo-render: frame N/M, ...") are read from its
// standard error, without blocking, at every Poll; its last other line is
// what a failure is named by.
//
// Owns the child and the pipe; one capture at a time. The destructor stops
// a running child (SIGTERM: demo-render then removes its temporary file)
// and waits for it. Main thread.
#include <string>
#include <sys/types.h>

class EditCapture {
  public:
    EditCapture() = default;
    ~EditCapture();
    EditCapture(const EditCapture&) = delete;
    EditCapture& operator=(const EditCapture&) = delete;

    // "captures/768-1280.mp4": the rows whole where they are, else with two
    // decimals ("captures/546.74-552.mp4").
    static std::string OutputName(double fromRow, double toRow);

    // Starts the capture of rows fromRow to toRow with the tracks compiled
    // from tracksPath, at width x height. False with a line in *error (no
    // demo-render found, the folder cannot be made, the child cannot start,
    // one already running).
    bool Start(double fromRow, double toRow, const std::string& tracksPath, int width, int height,
               std::string* error);
    bool Running() const { return mPid > 0; }
    // The output's name while running (OutputName), else "".
    const std::string& Output() const { return mOutput; }
    // Reads what the child wrote. True once, when it has ended: *ok and
    // *line ("captured captures/..." or "capture failed: ..." naming why).
    bool Poll(bool* ok, std::string* line);
    // Frames written and to write, from the latest progress line; 0 and 0
    // before the first.
    long FramesDone() const { return mFramesDone; }
    long FramesTotal() const { return mFramesTotal; }

  private:
    void TakeLines(bool flushPartial);

    pid_t mPid = 0;
    int mStderr = -1;
    std::string mOutput;
    std::string mPending;
    std::string mLastError;
    long mFramesDone = 0;
    long mFramesTotal = 0;
};

// demo-render beside the running binary (see above); "" when there is none.
std::string FindDemoRender();
