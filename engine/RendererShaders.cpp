// The renderer's shader loader: one GLSL program from a vertex and a fragment
// source file, with the compiler's and linker's logs printed.
#include "Renderer.h"

#include "GL.h"

#include "ResourceFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tzm {

namespace {

// The whole file as a NUL-terminated string, or false when it cannot be
// opened or read. The length is kept in an int, so larger files count as
// unreadable.
bool ReadShaderFile(const char* path, std::vector<char>* source) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    ok = ok && length >= 0 && length < INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        source->assign(static_cast<size_t>(length) + 1, '\0');
        // A file that shrank since the seek is taken as far as it goes.
        const size_t got = std::fread(source->data(), 1, static_cast<size_t>(length), file);
        ok = !std::ferror(file);
        (*source)[got] = '\0';
    }
    std::fclose(file);
    return ok;
}

// A compiler or linker log, when GL has one, under its header, flushed line
// by line. Shaders and programs share the two query signatures.
void PrintInfoLog(const char* header, GLuint object, void (*getLength)(GLuint, GLenum, GLint*),
                  void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*)) {
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return;
    }
    std::vector<GLchar> log(static_cast<size_t>(length));
    GLsizei written = 0;
    getLog(object, length, &written, log.data());
    std::printf("%s\n", header);
    std::fflush(stdout);
    std::fwrite(log.data(), 1, written > 0 ? static_cast<size_t>(written) : 0, stdout);
    std::printf("\n");
    std::fflush(stdout);
}

// Compiles one stage from a file and attaches it. A file that cannot be found
// or read gets one line naming it and an empty source, so the caller still
// receives a program, which then does not link; the demo's shader stage
// stops on that. Both kinds of name go through the data path rule: start-up
// makes the run folder the working directory, so a resource name and a path
// relative to it are the same file.
void AttachShaderFromFile(GLuint program, GLenum kind, const std::string& file,
                          const char* logHeader) {
    std::string path;
    const platform::DataPathResult resolved = platform::ResolveDataPath(file, &path);
    bool found = resolved == platform::DATAPATH_OK;
    if (!found) {
        std::printf("Shader %s\n", platform::DataPathProblem(file, resolved).c_str());
    }

    const GLuint shader = glCreateShader(kind);
    std::vector<char> source;
    if (found && !ReadShaderFile(path.c_str(), &source)) {
        std::printf("Shader %s: cannot be read\n", path.c_str());
        found = false;
    }
    if (!found) {
        source.assign(1, '\0');
    }
    std::fflush(stdout);

    const GLchar* text = source.data();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);

    PrintInfoLog(logHeader, shader, glGetShaderiv, glGetShaderInfoLog);
    glAttachShader(program, shader);
}

} // namespace

unsigned int cRenderer::CreateShader(const std::string& vertexFile, const std::string& fragmentFile,
                                     bool /*flag: both name forms resolve alike*/) {
    const GLuint program = glCreateProgram();
    if (!vertexFile.empty()) {
        AttachShaderFromFile(program, GL_VERTEX_SHADER, vertexFile, "VertexShader Info Log: ");
    }
    if (!fragmentFile.empty()) {
        AttachShaderFromFile(program, GL_FRAGMENT_SHADER, fragmentFile,
                             "FragmentShader Info Log: ");
    }
    glLinkProgram(program);
    glValidateProgram(program);
    PrintInfoLog("Prog Info Log: ", program, glGetProgramiv, glGetProgramInfoLog);
    glUseProgram(program);
    return program;
}

} // namespace tzm
