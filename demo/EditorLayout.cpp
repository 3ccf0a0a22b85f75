#include "EditorLayout.h"

#include <algorithm>

namespace {

const float kAspect = 16.0f / 9.0f;

// The largest 16:9 rectangle centred in box.
EditorRect Fit(const EditorRect& box) {
    EditorRect r = box;
    if (box.width <= 0 || box.height <= 0) {
        return r;
    }
    if (static_cast<float>(box.width) / static_cast<float>(box.height) > kAspect) {
        r.width = static_cast<int>(static_cast<float>(box.height) * kAspect);
        r.x = box.x + (box.width - r.width) / 2;
    } else {
        r.height = static_cast<int>(static_cast<float>(box.width) / kAspect);
        r.y = box.y + (box.height - r.height) / 2;
    }
    return r;
}

} // namespace

EditorLayout ComputeEditorLayout(const EditorRect& area, bool editorOpen) {
    EditorLayout layout;
    if (!editorOpen) {
        layout.picture = area;
        return layout;
    }
    // The picture above, the editor below: columns need the width more than
    // rows need the height.
    EditorRect upper = area;
    upper.height = area.height * 11 / 20;
    layout.picture = Fit(upper);
    layout.editor = area;
    layout.editor.y = upper.y + upper.height;
    layout.editor.height = area.height - upper.height;
    return layout;
}
