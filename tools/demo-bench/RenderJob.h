#pragma once
// demo-bench's offline rendering figure (--child render720, render1080):
// real rows spread over the demo drawn off screen and read back, beside a
// bare loop of full-window textured blended quads that fill as many pixels
// as the demo's frames do. Prints its table records on stdout. Main thread,
// in a child process whose working folder is the run folder.

// The process's exit status (1 after one line on stderr).
int RunRender(int width, int height, int frames);
