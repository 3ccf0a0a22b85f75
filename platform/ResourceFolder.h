#pragma once
// The run folder: the folder that holds the executable, its "data/" and the
// track files, as an application bundle's resource folder holds them.
#include <cstddef>
#include <string>

namespace platform {

// The folder of the running executable, with a trailing '/'; empty if unknown.
std::string RunFolder();

// Makes the run folder the working directory when "data/" is not in the
// current one, so that relative data paths resolve wherever the demo was
// started from. False when neither folder holds "data/".
bool EnterRunFolder();

// Turns a name relative to the resource folder (the working directory, which
// start-up makes the run folder) into an absolute file-system path in buffer. False, with buffer
// holding an empty string, when the resource does not exist or its path does not fit in bufferSize
// bytes (NUL included).
bool ResourcePath(const char* name, char* buffer, size_t bufferSize);

} // namespace platform
