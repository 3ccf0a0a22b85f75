#pragma once
// Emscripten's OpenAL has no alext.h. The audio layer asks for the
// AL_SOFT_source_latency extension at run time and does without it when it
// is absent, as it is in the browser; these are the declarations it compiles
// against, with the values OpenAL Soft gives them.
#include <AL/al.h>

#include <stdint.h>

typedef int64_t ALint64SOFT;
typedef void (*LPALGETSOURCEI64VSOFT)(ALuint source, ALenum param, ALint64SOFT* values);

#ifndef AL_SAMPLE_OFFSET_LATENCY_SOFT
#define AL_SAMPLE_OFFSET_LATENCY_SOFT 0x1200
#endif
