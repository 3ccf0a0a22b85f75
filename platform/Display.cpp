#include "Display.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace platform {

namespace {

// Takes one more reference on each driver library, marked never to be
// unloaded; RTLD_NOLOAD only finds what is already mapped.
int PinDriver(struct dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium"))) {
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

} // namespace

void KeepGLDriverMapped() {
    dl_iterate_phdr(PinDriver, nullptr);
}

bool MainDisplaySize(int* width, int* height) {
    *width = 0;
    *height = 0;
    if (glfwInit() != GLFW_TRUE) {
        return false;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode || mode->width <= 0 || mode->height <= 0) {
        return false;
    }
    *width = mode->width;
    *height = mode->height;
    return true;
}

} // namespace platform
