#pragma once
// Whether the file ffmpeg wrote is whole. ffmpeg exits 0 even when it could
// not write an mp4's trailer (on a full disk), leaving a file without its
// index. Reads the file through the given descriptor and stays inside it,
// whatever the boxes' sizes say. Any thread; no state.
#include <string>

// For .mp4, .m4v and .mov (by path's extension, any case): the top-level
// boxes tile the file exactly and one of them is the index, 'moov'. Other
// containers are taken on ffmpeg's word (true).
bool OutputLooksWhole(int fd, const std::string& path);
