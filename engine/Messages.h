#pragma once
// Where the engine's informational messages go: the bitmap font's load lines
// and the shader compiler's and linker's logs (and the demo session's audio
// lines, printed beside them). Standard output unless told otherwise, where
// the demo has always printed them; the demo session sets the stream at
// start-up and sets standard output back at teardown (the edit mode keeps
// standard output for the status lines that scripts read, and sends these
// to standard error). Main thread.
// It does NOT carry the error lines that go to standard error in every run.
#include <cstdio>
#include <string>

namespace tzm {

// stream must stay open while it is set.
void SetMessageStream(FILE* stream);
FILE* MessageStream();

// One line (line and a newline) on the message stream, flushed.
void PrintMessage(const std::string& line);

} // namespace tzm
