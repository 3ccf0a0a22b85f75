#pragma once
// Without a display, demo-render runs itself again under xvfb-run (a virtual
// X server), with the same arguments; DEMO_RENDER_REEXEC marks the second run
// so that it never loops. Main thread, before anything else is started.

// Returns only when no re-run is needed or xvfb-run cannot be started (the
// window then fails with its own message); otherwise the process is replaced.
void ReexecUnderXvfbIfNeeded(int argc, char** argv);
