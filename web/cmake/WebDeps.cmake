# The libraries of the native build, for Emscripten. The engine, platform and
# demo targets link the same names (PkgConfig::GLFW3 and so on) as natively;
# here those names stand for Emscripten's own GLFW, WebGL and OpenAL, and for
# TinyXML and libmpg123 compiled from Debian's source packages, whose folders
# web.sh passes in TZM_TINYXML_SOURCE and TZM_MPG123_SOURCE.

# GLFW 3, GL and OpenAL are JavaScript libraries chosen at link time. The
# fixed-function GL that the renderer uses (matrices, immediate mode, texgen)
# runs on WebGL through Emscripten's legacy GL emulation.
add_library(PkgConfig::GLFW3 INTERFACE IMPORTED)
target_link_options(PkgConfig::GLFW3 INTERFACE "SHELL:-s USE_GLFW=3")
# WebGL 2, because nearly every image is 1280x720 and the buildings scroll by
# repeating theirs: WebGL 1 samples a texture whose sides are not powers of two
# as black unless it is clamped and has no mipmaps.
add_library(PkgConfig::EPOXY INTERFACE IMPORTED)
target_link_options(PkgConfig::EPOXY INTERFACE "SHELL:-s LEGACY_GL_EMULATION=1"
  "SHELL:-s MIN_WEBGL_VERSION=2" "SHELL:-s MAX_WEBGL_VERSION=2")
add_library(PkgConfig::GLU INTERFACE IMPORTED)
add_library(PkgConfig::OPENAL INTERFACE IMPORTED)
target_link_options(PkgConfig::OPENAL INTERFACE -lopenal)
target_include_directories(PkgConfig::OPENAL INTERFACE ${CMAKE_CURRENT_LIST_DIR}/../include)
add_library(Threads::Threads INTERFACE IMPORTED)

# stb is header-only: only its own folder of the host's headers is added, so
# that no other host header can shadow Emscripten's.
# Debian's libstb holds the compiled image decoder; here it is compiled from
# the same header.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/stb/stb_image.c
  "#define STB_IMAGE_IMPLEMENTATION\n#include <stb_image.h>\n")
add_library(tzm_web_stb STATIC ${CMAKE_CURRENT_BINARY_DIR}/stb/stb_image.c)
target_include_directories(tzm_web_stb SYSTEM PUBLIC /usr/include/stb)
target_compile_options(tzm_web_stb PRIVATE -w)
add_library(PkgConfig::STB ALIAS tzm_web_stb)

# --- TinyXML ---
if(NOT TZM_TINYXML_SOURCE OR NOT EXISTS ${TZM_TINYXML_SOURCE}/tinyxml.cpp)
  message(FATAL_ERROR "TZM_TINYXML_SOURCE must name TinyXML's source folder (web.sh fetches it)")
endif()
add_library(tzm_web_tinyxml STATIC
  ${TZM_TINYXML_SOURCE}/tinyxml.cpp
  ${TZM_TINYXML_SOURCE}/tinystr.cpp
  ${TZM_TINYXML_SOURCE}/tinyxmlerror.cpp
  ${TZM_TINYXML_SOURCE}/tinyxmlparser.cpp)
# Debian builds TinyXML with its std::string interface, which our code uses.
target_compile_definitions(tzm_web_tinyxml PUBLIC TIXML_USE_STL)
target_include_directories(tzm_web_tinyxml SYSTEM PUBLIC ${TZM_TINYXML_SOURCE})
add_library(PkgConfig::TINYXML ALIAS tzm_web_tinyxml)

# --- libmpg123 ---
# Its own build system probes the host by linking test programs, which under
# Emscripten takes minutes and fails on missing System V calls; the decoder
# needs none of that, so its portable C sources are compiled here directly
# with a fixed configuration: the generic floating-point decoder, 16-bit
# output, no network, no output modules.
set(mpg123_src ${TZM_MPG123_SOURCE}/src)
if(NOT TZM_MPG123_SOURCE OR NOT EXISTS ${mpg123_src}/libmpg123/libmpg123.c)
  message(FATAL_ERROR "TZM_MPG123_SOURCE must name mpg123's source folder (web.sh fetches it)")
endif()
set(mpg123_gen ${CMAKE_CURRENT_BINARY_DIR}/mpg123)
file(WRITE ${mpg123_gen}/config.h.in [=[
#define ACCURATE_ROUNDING 1
#define FRAME_INDEX 1
#define GAPLESS 1
#define HAVE_ATOLL 1
#define HAVE_DIRENT_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_LIMITS_H 1
#define HAVE_LOCALE_H 1
#define HAVE_STDIO_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRERROR 1
#define HAVE_STRING_H 1
#define HAVE_STRINGS_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TIME_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define IEEE_FLOAT 1
#define INDEX_SIZE 1000
#define LFS_ALIAS_BITS 32
#define NO_ICY 1
#define PACKAGE_NAME "mpg123"
#define PACKAGE_VERSION "@mpg123_version@"
#define SIZEOF_LONG 4
#define SIZEOF_OFF_T 8
#define USE_NEW_HUFFTABLE 1
]=])
file(STRINGS ${TZM_MPG123_SOURCE}/configure.ac mpg123_api_line REGEX "^API_VERSION=")
string(REGEX REPLACE "^API_VERSION=" "" API_VERSION "${mpg123_api_line}")
file(STRINGS ${TZM_MPG123_SOURCE}/configure.ac mpg123_version_line REGEX "^AC_INIT")
string(REGEX MATCH "\\[([0-9.]+)\\]" mpg123_version_match "${mpg123_version_line}")
set(mpg123_version "${CMAKE_MATCH_1}")
set(PACKAGE_VERSION "${mpg123_version}")
set(INCLUDE_STDLIB_H "#include <stdlib.h>")
set(INCLUDE_SYS_TYPE_H "#include <sys/types.h>")
set(BUILD_NO_LARGENAME 1)
configure_file(${mpg123_gen}/config.h.in ${mpg123_gen}/config.h @ONLY)
configure_file(${mpg123_src}/libmpg123/mpg123.h.in ${mpg123_gen}/mpg123.h @ONLY)
configure_file(${mpg123_src}/libmpg123/fmt123.h ${mpg123_gen}/fmt123.h COPYONLY)

set(mpg123_lib ${mpg123_src}/libmpg123)
add_library(tzm_web_mpg123 STATIC
  ${mpg123_src}/compat/compat.c
  ${mpg123_src}/compat/compat_str.c
  ${mpg123_lib}/parse.c
  ${mpg123_lib}/frame.c
  ${mpg123_lib}/format.c
  ${mpg123_lib}/dct64.c
  ${mpg123_lib}/equalizer.c
  ${mpg123_lib}/id3.c
  ${mpg123_lib}/optimize.c
  ${mpg123_lib}/readers.c
  ${mpg123_lib}/tabinit.c
  ${mpg123_lib}/libmpg123.c
  ${mpg123_lib}/index.c
  ${mpg123_lib}/layer1.c
  ${mpg123_lib}/layer2.c
  ${mpg123_lib}/layer3.c
  ${mpg123_lib}/ntom.c
  ${mpg123_lib}/synth_8bit.c
  ${mpg123_lib}/synth.c
  ${mpg123_lib}/synth_s32.c
  ${mpg123_lib}/synth_real.c
  ${mpg123_lib}/stringbuf.c
  ${mpg123_lib}/feature.c)
target_compile_definitions(tzm_web_mpg123 PRIVATE OPT_GENERIC REAL_IS_FLOAT)
target_include_directories(tzm_web_mpg123
  PRIVATE ${mpg123_src} ${mpg123_src}/compat ${mpg123_lib}
  PUBLIC ${mpg123_gen})
target_compile_options(tzm_web_mpg123 PRIVATE -w)
add_library(PkgConfig::MPG123 ALIAS tzm_web_mpg123)
