#pragma once
// demo-bench's off-screen demo and its frames: the demo's session with a
// hidden window and without the music, a frame drawn at a row and a time,
// and the tunnels' ring phase set before a frame drawn out of order. Main
// thread, GL context current once the session is open; the session owns
// everything it loads.
#include "Resources.h"
#include "Session.h"
#include "Timeline.h"

// Hidden window, texture manager, post-processing targets, our framebuffer
// and every demo resource, in the demo's order, without the music. False
// after one line. rssBeforeResourcesKb, when given, receives VmRSS before the
// resources load.
bool OpenDemo(DemoSession* session, int width, int height, long* rssBeforeResourcesKb = nullptr);

// Clears to black and draws the demo's frame at row with frame time t.
void DrawFrame(DemoResources& resources, double row, double t, FrameDrawing drawing = DRAW_VISIBLE);

// Sets every tunnel's ring phase from the row one before row, so that a
// frame drawn out of order shows the same rings whatever was drawn before.
void WarmUpTunnels(DemoResources& resources, double row);
