// The renderer's shader loader: one GLSL program from a vertex and a fragment
// source file, with the compiler's and linker's logs printed on the engine's
// message stream.
#include "Renderer.h"

#include "GL.h"

#include "Messages.h"
#include "Printable.h"
#include "ResourceFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tzm {

namespace {

// The compiler's words quoted in a problem line; its logs may quote source.
const size_t kMaxCompilerMessageBytes = 200;

// A shader source is a few kilobytes; a file of megabytes under its name is
// a mistake, refused before the compiler sees it.
const size_t kMaxShaderSourceBytes = 1u << 20;

// A compiler or linker log, when GL has one, under its header on the message
// stream, flushed line by line; the log is also handed back. Shaders and
// programs share the two query signatures.
std::string PrintInfoLog(const char* header, GLuint object,
                         void (*getLength)(GLuint, GLenum, GLint*),
                         void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*)) {
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return std::string();
    }
    std::vector<GLchar> log(static_cast<size_t>(length));
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    const size_t size = written > 0 ? std::min(static_cast<size_t>(written), log.size()) : 0;
    FILE* stream = MessageStream();
    std::fprintf(stream, "%s\n", header);
    std::fflush(stream);
    std::fwrite(log.data(), 1, size, stream);
    std::fprintf(stream, "\n");
    std::fflush(stream);
    return std::string(log.data(), size);
}

// Reads a whole number at text[*at] and moves past it; false when none is there.
bool ReadNumber(const std::string& text, size_t* at, long* value) {
    size_t i = *at;
    long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - *at < 9) {
        v = v * 10 + (text[i] - '0');
        ++i;
    }
    if (i == *at) {
        return false;
    }
    *at = i;
    *value = v;
    return true;
}

bool ReadChar(const std::string& text, size_t* at, char c) {
    if (*at < text.size() && text[*at] == c) {
        ++*at;
        return true;
    }
    return false;
}

void SkipSpaces(const std::string& text, size_t* at) {
    while (*at < text.size() && text[*at] == ' ') {
        ++*at;
    }
}

bool StartsWithError(const std::string& text) {
    return text.compare(0, 5, "error") == 0 || text.compare(0, 5, "ERROR") == 0;
}

// The source line and the message of one log line, in the forms the
// compilers we meet write: Mesa "0:12(3): error: text", glslang and ANGLE
// (the browsers) "ERROR: 0:12: text", NVIDIA "0(12) : error C0000: text".
// The first number is the source string's index, always 0 here.
bool SplitLocation(const std::string& line, long* lineNumber, std::string* message) {
    long number = 0;
    long column = 0;
    size_t at = 0;
    if (line.compare(0, 7, "ERROR: ") == 0) {
        at = 7;
        if (ReadNumber(line, &at, &number) && ReadChar(line, &at, ':') &&
            ReadNumber(line, &at, lineNumber) && ReadChar(line, &at, ':')) {
            SkipSpaces(line, &at);
            *message = "error: " + line.substr(at);
            return true;
        }
        return false;
    }
    if (!ReadNumber(line, &at, &number)) {
        return false;
    }
    const bool mesa = ReadChar(line, &at, ':') && ReadNumber(line, &at, lineNumber) &&
                      ReadChar(line, &at, '(') && ReadNumber(line, &at, &column) &&
                      ReadChar(line, &at, ')');
    if (!mesa && !(ReadChar(line, &at, '(') && ReadNumber(line, &at, lineNumber) &&
                   ReadChar(line, &at, ')'))) {
        return false;
    }
    SkipSpaces(line, &at);
    if (!ReadChar(line, &at, ':')) {
        return false;
    }
    SkipSpaces(line, &at);
    *message = line.substr(at);
    return true;
}

// Compiles one stage from a file and attaches it. A file that cannot be found
// or read gets one line naming it and an empty source, so the caller still
// receives a program, which then does not link; the demo's shader stage
// stops on that. Both kinds of name go through the data path rule: start-up
// makes the run folder the working directory, so a resource name and a path
// relative to it are the same file. A stage that does not compile adds its
// one-line problem to problems (when given).
void AttachShaderFromFile(GLuint program, GLenum kind, const std::string& file,
                          const char* logHeader, std::vector<std::string>* problems) {
    std::string source;
    std::string unusable;
    const bool found = platform::ReadDataFile(file, kMaxShaderSourceBytes, &source, &unusable);
    if (!found) {
        unusable = platform::Printable(unusable, platform::kMaxPrintedPathBytes + 128);
        PrintMessage("Shader " + unusable);
        source.clear();
    }

    const GLuint shader = glCreateShader(kind);
    // Up to the first NUL, as the GL reads a source without a length.
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);

    const std::string log = PrintInfoLog(logHeader, shader, glGetShaderiv, glGetShaderInfoLog);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (problems != nullptr) {
        if (!found) {
            problems->push_back(unusable);
        } else if (compiled != GL_TRUE) {
            problems->push_back(FirstShaderError(file, log));
        }
    }
    glAttachShader(program, shader);
}

} // namespace

std::string FirstShaderError(const std::string& file, const std::string& log) {
    const std::string shownFile = platform::Printable(file, platform::kMaxPrintedPathBytes);
    std::string firstError;
    std::string firstLine;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            end = log.size();
        }
        std::string line = log.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line.empty() || line[0] == '\0') {
            continue;
        }
        long lineNumber = 0;
        std::string message;
        if (SplitLocation(line, &lineNumber, &message) && StartsWithError(message)) {
            return shownFile + ":" + std::to_string(lineNumber) + ": " +
                   platform::Printable(message, kMaxCompilerMessageBytes);
        }
        if (firstError.empty() &&
            (line.find("error") != std::string::npos || line.find("ERROR") != std::string::npos)) {
            firstError = line;
        }
        if (firstLine.empty()) {
            firstLine = line;
        }
    }
    // A log in a form we do not know: its first error line, else its first
    // line, without a line number.
    const std::string& said = !firstError.empty() ? firstError : firstLine;
    return shownFile + ": " +
           (said.empty() ? std::string("does not compile")
                         : platform::Printable(said, kMaxCompilerMessageBytes));
}

unsigned int cRenderer::CreateShader(const std::string& vertexFile, const std::string& fragmentFile,
                                     bool flag) {
    return CreateShader(vertexFile, fragmentFile, flag, nullptr);
}

unsigned int cRenderer::CreateShader(const std::string& vertexFile, const std::string& fragmentFile,
                                     bool /*flag: both name forms resolve alike*/,
                                     std::vector<std::string>* problems) {
    const GLuint program = glCreateProgram();
    if (!vertexFile.empty()) {
        AttachShaderFromFile(program, GL_VERTEX_SHADER, vertexFile,
                             "VertexShader Info Log: ", problems);
    }
    if (!fragmentFile.empty()) {
        AttachShaderFromFile(program, GL_FRAGMENT_SHADER, fragmentFile,
                             "FragmentShader Info Log: ", problems);
    }
    glLinkProgram(program);
    glValidateProgram(program);
    PrintInfoLog("Prog Info Log: ", program, glGetProgramiv, glGetProgramInfoLog);
    glUseProgram(program);
    return program;
}

} // namespace tzm
