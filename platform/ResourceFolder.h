#pragma once
// The run folder and the one rule for data paths.
//
// The run folder holds the executable, its "data/" and the track files, as an
// application bundle's resource folder holds them. Start-up makes it the
// working directory (EnterRunFolder, called where a reader of main looks for
// it); from then on every data name (image, mesh, shader, font page, track,
// music) is relative to it and becomes a file path through ResolveDataPath,
// with one length limit and one wording for what is wrong.
#include <cstddef>
#include <string>

namespace platform {

// The longest file path a data name may become, in bytes, NUL excluded. The
// sync module's path buffer holds as much, so a track name that fits there
// fits here.
const size_t kMaxDataPathBytes = 1023;

enum DataPathResult {
    DATAPATH_OK = 0,
    DATAPATH_EMPTY,      // no name given
    DATAPATH_TOO_LONG,   // longer than kMaxDataPathBytes
    DATAPATH_MISSING,    // nothing by that name (or a folder on the way is missing)
    DATAPATH_NOT_A_FILE, // a folder, FIFO, device or socket: reading it could block or mislead
    DATAPATH_UNREADABLE, // exists, but may not be opened for reading
};

// Turns a data name into the path to open: a relative name is taken in the
// working directory (the run folder after start-up), an absolute one as it
// stands. Only regular files resolve. path receives the name as given when it
// resolves and is left untouched otherwise. Prints nothing.
DataPathResult ResolveDataPath(const std::string& name, std::string* path);

// The one error wording: "NAME: no such file", "NAME: not a regular file", ...
std::string DataPathProblem(const std::string& name, DataPathResult result);

// Reads the data file name whole, through the one reader (open, check the
// opened descriptor, read; platform::ReadRegularFile), so that nothing can be
// swapped in between a look at the path and the read. False, with bytes
// empty, when it cannot be read; *error (when not null) is then one line:
// the wording above for a name that does not resolve, else "NAME: is larger
// than N bytes" or "NAME: cannot read: ...".
bool ReadDataFile(const std::string& name, size_t maxBytes, std::string* bytes,
                  std::string* error = nullptr);

// The name as an absolute path (working directory prepended to a relative
// one), for messages that must say which folder was searched.
std::string AbsoluteDataPath(const std::string& name);

// The working directory, absolute, without a trailing '/'; empty if unknown.
std::string WorkingFolder();

// The folder of the running executable, with a trailing '/'; empty if unknown.
std::string RunFolder();

// The running executable's file name, without its folder (whatever argv[0]
// says, through a symlink too); empty if unknown.
std::string ExecutableName();

// True when folder (empty: the working directory) holds a "data/" folder.
bool HasDataFolder(const std::string& folder);
// True when folder (empty: the working directory) holds at least one regular
// file whose name starts with prefix and ends with suffix.
bool HasFileLike(const std::string& folder, const char* prefix, const char* suffix);

// Chooses the run folder and makes it the working directory: the working
// folder when it holds "data/" and at least one track file (trackPrefix...
// trackSuffix), else the executable's folder when it holds "data/", else the
// installed data beside it (EXE/../share/hat-trick/, where the package and
// the release archive put it), else the working folder if it holds "data/" at
// all. A folder with data/ but no tracks
// (a source tree, say) would play with every track at 0, so it is not taken
// on data/ alone while a better one exists. False, with the working directory
// unchanged, when no folder holds "data/".
bool EnterRunFolder(const char* trackPrefix, const char* trackSuffix);

} // namespace platform
