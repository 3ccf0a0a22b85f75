#include "Display.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace platform {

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
