#pragma once
// demo-bench's off-screen demo: the demo's session with a hidden window and
// without the music; its frames are drawn through the demo's player
// (Player.h). Main thread, GL context current once the session is open; the
// session owns everything it loads.
#include "Session.h"

// Hidden window, texture manager, post-processing targets, our framebuffer
// and every demo resource, in the demo's order, without the music. False
// after one line. rssBeforeResourcesKb, when given, receives VmRSS before the
// resources load.
bool OpenDemo(DemoSession* session, int width, int height, long* rssBeforeResourcesKb = nullptr);
