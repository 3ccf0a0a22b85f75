#pragma once
// Where the key editor and the picture go in the edit mode's area: with it open the
// picture keeps its whole 16:9 frame, letterboxed in the upper part of the
// area, and the editor takes the rest; closed, the picture has the area. The
// area is what the edit mode gives (the window less any strip it keeps).
// Pure arithmetic; the renderer then draws the picture into its rectangle
// (cRenderer::SetDrawingRect).
#include "KeyEditor.h"

struct EditorLayout {
    EditorRect picture;
    EditorRect editor; // empty when the editor is closed
};

// Rectangles in window pixels from the top-left.
EditorLayout ComputeEditorLayout(const EditorRect& area, bool editorOpen);
