#pragma once
// Where the edit mode's parts go in the window: with the key editor open the
// picture keeps its whole 16:9 frame, letterboxed in the upper part of the
// area, and the editor takes the rest; closed, the picture has the area. The
// area is what the edit mode gives (the window less any strip it keeps).
//
// PictureInset moves a frame drawn over the whole window into the picture's
// rectangle: the frame's own letterbox copied to a texture and drawn scaled,
// so that the layers and their full-window passes draw as they always do.
// Main thread, GL context current; owns one GL texture.
#include "KeyEditor.h"

struct EditLayout {
    EditorRect picture;
    EditorRect editor; // empty when the editor is closed
};

// Rectangles in window pixels from the top-left.
EditLayout ComputeEditLayout(const EditorRect& area, bool editorOpen);

class PictureInset {
  public:
    PictureInset() = default;
    ~PictureInset();
    PictureInset(const PictureInset&) = delete;
    PictureInset& operator=(const PictureInset&) = delete;

    // Takes the frame in the window's back buffer (its letterbox viewport),
    // clears the window to black and draws the frame into picture. Sets the
    // GL state it needs and leaves a pixel projection.
    void Draw(const EditorRect& picture, int windowWidth, int windowHeight);

  private:
    unsigned int mTexture = 0;
    int mWidth = 0;
    int mHeight = 0;
};
