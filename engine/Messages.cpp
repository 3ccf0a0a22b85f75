#include "Messages.h"

#include <cassert>

namespace tzm {

namespace {

// Null stands for standard output, which is not a constant expression.
FILE* gStream = nullptr;

} // namespace

void SetMessageStream(FILE* stream) {
    assert(stream != nullptr && "SetMessageStream(): needs an open stream");
    gStream = stream;
}

FILE* MessageStream() {
    return gStream != nullptr ? gStream : stdout;
}

void PrintMessage(const std::string& line) {
    FILE* stream = MessageStream();
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace tzm
