#pragma once
// Files under temporary names, and the SIGINT/SIGTERM handler that cleans up
// after an interrupted run.
//
// Every output is written to a hidden temporary file beside its final name
// and renamed into place only once complete, so that a full disk, a failing
// encoder or an interruption never leaves a cut file under that name. One
// temporary file at a time. The handler stops the encoder child recorded
// here, waits for it (so that it cannot create the file again after we remove
// it) and removes the temporary file before the signal ends the process.
//
// Main thread (the one that draws); other threads block SIGINT and SIGTERM.
// The unit owns the temporary file's name and the record of the encoder's
// pid; the caller owns the descriptors it is given.
#include <csignal>
#include <string>
#include <sys/types.h>

// Holds SIGINT and SIGTERM while alive, so that the handler never sees its
// state half-changed.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t mSaved;
};

// Installs the handler for SIGINT and SIGTERM and ignores SIGPIPE. Once, before
// the first temporary file.
void InstallInterruptHandlers();

// The folder of path: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path);

// Creates the empty temporary file for finalPath: ".NAME.XXXXXX.EXT" in the
// same folder (so that the rename cannot cross file systems), keeping the
// extension, from which ffmpeg picks the container. Returns its descriptor,
// or -1 after one line naming the folder.
int CreateTemp(const std::string& finalPath);

// Removes the temporary file, if one is made; the caller closes its descriptor.
void DiscardTemp();

// Flushes the temporary file to disk, where a late failure (a full disk on a
// file system that allocates at write-back) still shows, closes fd and
// renames the file to finalPath. False after one line; the temporary file is
// then gone.
bool CommitTemp(int fd, const std::string& finalPath);

// The temporary file's path, valid while it exists.
const char* TempPath();

// The encoder child the handler kills, 0 for none. Set it with signals held
// (SignalsHeld), so that no interruption falls between the spawn and the record.
void SetEncoderPid(pid_t pid);
pid_t EncoderPid();
