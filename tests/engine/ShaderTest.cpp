/*
 * Drives cRenderer::CreateShader through real GL, checking what it prints and returns, and tests
 * FirstShaderError on canned compiler logs. Sources are written to scratch files; an empty vertex
 * name leaves vertices to the fixed-function path, and a false flag treats the fragment name as a
 * resource resolved in the working folder. Output is captured from standard output around each
 * call, except in the last test, which points SetMessageStream at a temporary file and expects
 * standard output to stay empty. Cases end with glUseProgram(0) because CreateShader leaves its
 * program current.
 */
#include "GL.h"
#include "GLTestWindow.h"
#include "ImageFixtures.h"
#include "Messages.h"
#include "Renderer.h"
#include "ResourceFolder.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using tzm::cRenderer;
using tzm::cVector2;
using tzm::cVector3;

namespace {

cRenderer* Renderer() {
    return tzm::tSingleton<cRenderer>::GetSingleton();
}

// Both broken sources lack the final ';', so they fail to compile and force an info log.
const char* const kBrokenFragment = "void main() { gl_FragColor = vec4(1.0) }\n";
const char* const kRedFragment = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char* const kBrokenVertex = "void main() { gl_Position = ftransform() }\n";
const char* const kPassVertex =
    "void main() { gl_Position = ftransform(); gl_TexCoord[0] = gl_MultiTexCoord0; }\n";
// CR LF line ends reach the compiler unchanged.
const char* const kUniformFragment = "uniform float time;\r\n"
                                     "uniform float alpha;\r\n"
                                     "void main() {\r\n"
                                     "    gl_FragColor = vec4(time, alpha, 0.25, 1.0);\r\n"
                                     "}\r\n";

// Captures only what CreateShader prints; gtest allows one stdout capture at a time, so the caller
// must not already be capturing.
unsigned int CreateCapturing(const std::string& vertex, const std::string& fragment, bool flag,
                             std::string* output) {
    testing::internal::CaptureStdout();
    const unsigned int program = Renderer()->CreateShader(vertex, fragment, flag);
    *output = testing::internal::GetCapturedStdout();
    return program;
}

GLint CurrentProgram() {
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    return current;
}

// Counts lines, not occurrences: "a b a\nc" with part "a" gives 1. A last line without a newline
// is still checked, a trailing newline adds no empty line, and an empty text gives 0.
int CountLinesContaining(const std::string& text, const std::string& part) {
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (text.substr(start, end - start).find(part) != std::string::npos) {
            ++count;
        }
        start = end + 1;
    }
    return count;
}

} // namespace

TEST(Shaders, CompilerLogsArePrintedUnderTheirHeaders) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    fixtures::ScratchFolder folder;

    struct Case {
        const char* what;
        const char* vertex;
        const char* fragment;
        const char* header;
        const char* absentHeader;
    };
    const Case cases[] = {
        {"broken fragment shader alone", nullptr, kBrokenFragment, "FragmentShader Info Log: \n",
         "VertexShader Info Log: "},
        {"broken vertex shader", kBrokenVertex, kRedFragment, "VertexShader Info Log: \n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null vertex source leaves the name empty, so only the fragment shader is built and no
        // vertex header may appear.
        const std::string vertex = c.vertex ? folder.Write("broken.vs", std::string(c.vertex)) : "";
        const std::string fragment = folder.Write("shader.fs", std::string(c.fragment));
        std::string output;
        const unsigned int program = CreateCapturing(vertex, fragment, true, &output);

        // No status is checked: the name comes back all the same (GL itself
        // refuses to make a program that failed to link current).
        EXPECT_NE(program, 0u);
        EXPECT_TRUE(glIsProgram(program));
        // The log must start right after its header on the same line, so a header followed by an
        // empty log fails here.
        const size_t at = output.find(c.header);
        ASSERT_NE(at, std::string::npos) << output;
        const size_t logStart = at + std::string(c.header).size();
        EXPECT_LT(logStart, output.size());
        EXPECT_NE(output[logStart], '\n') << "the log follows its header: " << output;
        if (c.absentHeader) {
            EXPECT_EQ(output.find(c.absentHeader), std::string::npos) << output;
        }
        glUseProgram(0);
    }
}

TEST(Shaders, UniformsTimeAndAlphaReachThePixels) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    fixtures::ScratchFolder folder;
    const std::string fragmentPath = folder.Write("noise.fs", std::string(kUniformFragment));
    const std::string vertexPath = folder.Write("default.vs", std::string(kPassVertex));
    // A resource name resolves in the run folder, which start-up makes the
    // working directory; here the scratch folder stands in for it.
    const std::string resourceName = "shader-test-" + std::to_string(getpid()) + ".fs";
    const std::string resourcePath = folder.path() + "/" + resourceName;
    const std::string previousFolder = platform::WorkingFolder();
    // Until restored at the end, the working folder is the scratch folder, so the resource case
    // finds the file by its bare name.
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    {
        FILE* file = std::fopen(resourcePath.c_str(), "wb");
        ASSERT_TRUE(file) << resourcePath;
        std::fputs(kUniformFragment, file);
        std::fclose(file);
    }

    struct Case {
        const char* what;
        std::string vertex, fragment;
        bool flag;
    };
    // Every case must give the same picture, whether vertices come from a shader or the fixed path
    // and whether the fragment is named by path or as a resource; the last shows an absolute path
    // also works with the flag false.
    const Case cases[] = {
        {"fragment only, fixed-function vertices", "", fragmentPath, true},
        {"vertex and fragment", vertexPath, fragmentPath, true},
        {"resource name", "", resourceName, false},
        {"absolute path as a resource", "", fragmentPath, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        const unsigned int program = CreateCapturing(c.vertex, c.fragment, c.flag, &output);
        // No "Shader" anywhere means neither an error message nor an info-log header was printed.
        EXPECT_EQ(output.find("Shader"), std::string::npos)
            << "no message, no failing log: " << output;
        EXPECT_EQ(CurrentProgram(), static_cast<GLint>(program));

        tzm::cColor black(0, 0, 0, 1);
        Renderer()->Clear(black);
        // The quad covers the window, so the centre pixel (32, 18) takes the shader's colour: 0.5
        // * 255 = 127.5, 0.75 * 255 = 191.25 and 0.25 * 255 = 63.75 give 128, 191 and 64, within 1
        // for rounding.
        glUniform1f(glGetUniformLocation(program, "time"), 0.5f);
        glUniform1f(glGetUniformLocation(program, "alpha"), 0.75f);
        Renderer()->DrawFullscreenQuad(cVector3(0, 0, 0), cVector2(0, 1), cVector2(1, 0));
        glUseProgram(0);
        uint8_t rgb[3];
        window.PixelAt(32, 18, rgb);
        EXPECT_NEAR(rgb[0], 128, 1);
        EXPECT_NEAR(rgb[1], 191, 1);
        EXPECT_NEAR(rgb[2], 64, 1);
    }
    std::remove(resourcePath.c_str());
    ASSERT_EQ(chdir(previousFolder.c_str()), 0);
}

TEST(Shaders, UnusableFilesPrintOneLineAndCompileEmpty) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    fixtures::ScratchFolder folder;
    // A real shader behind a path longer than the data path limit: it must
    // be neither read nor cut to some other path.
    std::string deep = folder.path();
    // Appends 200-byte folder names until the path passes the limit: with a 30-byte folder path
    // and a limit of 400 it grows to 231, then 432, and stops.
    while (deep.size() <= platform::kMaxDataPathBytes) {
        deep += "/" + std::string(200, 'a');
    }
    std::filesystem::create_directories(deep);
    const std::string longPath = deep + "/red.fs";
    {
        FILE* file = std::fopen(longPath.c_str(), "wb");
        ASSERT_TRUE(file);
        std::fputs(kRedFragment, file);
        std::fclose(file);
    }
    ASSERT_GT(longPath.size(), platform::kMaxDataPathBytes);

    struct Case {
        const char* what;
        std::string name;
        bool flag;
    };
    // Each case names something that cannot be read as a shader: absent, a folder, or over the
    // limit, as a path and as a resource.
    const Case cases[] = {
        {"missing file", folder.path() + "/missing.fs", true},
        {"a folder, not a file", folder.path(), true},
        {"path too long", longPath, true},
        {"missing resource", "no-such-shader.fs", false},
        {"resource path too long", longPath, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        const unsigned int program = CreateCapturing("", c.name, c.flag, &output);
        // A program name still comes back for each unusable file.
        EXPECT_NE(program, 0u);
        EXPECT_TRUE(glIsProgram(program));
        // Exactly one line names the file, and the name sits on the first line, so the message is
        // printed once and comes before anything else.
        EXPECT_EQ(CountLinesContaining(output, c.name), 1) << output;
        EXPECT_LT(output.find(c.name), output.find('\n')) << "the first line names it: " << output;
        glUseProgram(0);
    }
}

// The line a maker reads when a shader does not build: the file, the line the
// compiler points at, and its words, from each form of log we meet.
TEST(Shaders, FirstErrorOfALogNamesFileAndLine) {
    struct Case {
        const char* what;
        std::string log;
        std::string want;
    };
    // Each form puts the line elsewhere: Mesa as 0:line(column), glslang-style logs as ERROR:
    // 0:line:, NVIDIA as 0(line) :. The result is file:line: and the compiler's words with ERROR
    // lowered to error; earlier warnings, later errors and a trailing CR are dropped, control
    // bytes become \x escapes, a log with no location follows "file: ", and an empty log becomes
    // "does not compile".
    const Case cases[] = {
        {"Mesa", "0:12(3): error: syntax error, unexpected '}'\n",
         "noise.fs:12: error: syntax error, unexpected '}'"},
        {"Mesa, warnings first",
         "0:2(7): warning: unused variable\n0:9(1): error: `x' undeclared\n"
         "0:10(1): error: second\n",
         "noise.fs:9: error: `x' undeclared"},
        {"browsers (ANGLE, glslang)", "ERROR: 0:4: 'vec5' : no matching overloaded function\n",
         "noise.fs:4: error: 'vec5' : no matching overloaded function"},
        {"NVIDIA", "0(27) : error C0000: syntax error, unexpected '}'\r\n",
         "noise.fs:27: error C0000: syntax error, unexpected '}'"},
        {"no location", "some driver said: error in shader\n",
         "noise.fs: some driver said: error in shader"},
        {"empty log", "", "noise.fs: does not compile"},
        {"escapes quoted from the source", "0:1(1): error: unexpected '\x1b[2J\x07'\n",
         "noise.fs:1: error: unexpected '\\x1b[2J\\x07'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tzm::FirstShaderError("noise.fs", c.log), c.want);
    }
    // A log of any length gives one bounded line.
    const std::string longLog = "0:1(1): error: " + std::string(1 << 20, 'x') + "\n";
    EXPECT_LT(tzm::FirstShaderError("noise.fs", longLog).size(), 300u);
}

// Real GL: a broken file is named with the line Mesa points at, and the
// compiler's log goes to the message stream the session chose, not to
// standard output.
TEST(Shaders, ABrokenFileIsNamedWithItsLineAndLogsGoToTheMessageStream) {
    testsupport::GLTestWindow window(64, 36);
    ASSERT_TRUE(window.ok());
    fixtures::ScratchFolder folder;
    const std::string broken =
        folder.Write("broken.fs", std::string("// a comment\n"
                                              "void main() {\n"
                                              "    gl_FragColor = vec4(1.0)\n"
                                              "}\n"));
    const std::string good = folder.Write("red.fs", std::string(kRedFragment));

    // An anonymous read-write file for the message stream to write into; it goes away when closed.
    FILE* stream = std::tmpfile();
    ASSERT_TRUE(stream);
    tzm::SetMessageStream(stream);
    std::vector<std::string> problems;
    // Standard output is captured to show that nothing reaches it while the message stream points
    // elsewhere.
    testing::internal::CaptureStdout();
    // The broken file's first error goes into problems; the good file is built with its own list,
    // which must stay empty.
    const unsigned int program = Renderer()->CreateShader("", broken, true, &problems);
    std::vector<std::string> none;
    Renderer()->CreateShader("", good, true, &none);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Restored before any assertion can return, so later tests print to standard output again.
    tzm::SetMessageStream(stdout);
    glUseProgram(0);

    // Writing left the position at the end; rewind, then read the whole file in 4096-byte pieces.
    std::rewind(stream);
    std::string messages;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        messages.append(buffer, got);
    }
    std::fclose(stream);

    EXPECT_TRUE(glIsProgram(program));
    EXPECT_EQ(printed, "") << "nothing on standard output";
    EXPECT_NE(messages.find("FragmentShader Info Log: \n"), std::string::npos) << messages;
    // One problem for the one broken file; the good shader adds none.
    ASSERT_EQ(problems.size(), 1u);
    // Mesa reports the missing ';' where the next token stands: line 3 or 4.
    const std::string line3 = broken + ":3: error: ";
    const std::string line4 = broken + ":4: error: ";
    EXPECT_TRUE(problems[0].compare(0, line3.size(), line3) == 0 ||
                problems[0].compare(0, line4.size(), line4) == 0)
        << problems[0];
    // none[0] is streamed only when the expectation fails, that is when none holds an entry.
    EXPECT_TRUE(none.empty()) << none[0];
}
