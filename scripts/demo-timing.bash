# Sourced by the scripts that turn rows into seconds or check a row against
# the demo's end: the demo's timing, the same figures as demo/MusicClock.h's
# kRowsPerSecond and demo/FrameLoop.h's kEndRow (the test script_timing
# checks that they agree). Not a program: it defines variables only.

# Music rows a second: a row's time is row / rows_per_second seconds.
rows_per_second=23.2
# The demo's last row; nothing is drawn after it.
end_row=3061
