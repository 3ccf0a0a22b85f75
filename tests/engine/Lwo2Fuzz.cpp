// Feeds arbitrary bytes to the LWO2 reader; the mesh
// it returns must be consistent enough to pack into a render object.
#include "3DObject.h"
#include "Lwo2Reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    int32_t nextId = 0;
    std::unique_ptr<tzm::c3DObject> object(tzm::lwo2::ReadObject(
        data, size, [&nextId](const std::string&) { return nextId++ % 3 == 2 ? -1 : nextId; }));
    if (!object) {
        return 0;
    }
    // The render object asserts that every polygon and surface index is in
    // its list; CalculateNormals ran inside the reader with the same checks.
    std::unique_ptr<tzm::c3DObject::cRenderObject> render(object->CreateRenderObject());
    if (render->mNumVertices != int32_t(object->mVertices.size())) {
        std::abort();
    }
    return 0;
}
