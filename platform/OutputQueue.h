#pragma once
// Internal to the audio layer: the output's side of a channel. The OpenAL
// source's queue of kQueueBuffers buffers (which are free, how many frames
// each holds, what has been queued and taken off), what the output reports
// heard, and the feeder thread that keeps the queue topped up. AudioStream.cpp
// is the only caller; the records it works on are in AudioStreamImpl.h.
//
// Threads and the lock: every call below except StartFeeder, StopFeeder,
// WakeFeeder and HoldFeeder expects the caller to hold the system's lock (on
// the main thread; the feeder takes it itself). StartFeeder and StopFeeder
// are called from init and close, on the main thread, without the lock.
// In the browser (no threads) the feeder calls do nothing and ServiceQueue
// fills the queue instead.
//
// It does NOT open or close the device, create the source or its buffers, or
// touch the music clock: those belong to AudioStream.cpp.
#include "AudioStreamImpl.h"

namespace audio {

// Every buffer back on the free list (the source holds none).
void FreeAllBuffers(System::Impl& system);

// What the output says has been heard, in frames; *ended once all of it has.
// The channel's sound is not null. On the silent output, the time since the
// latest resume at the nominal rate; on OpenAL, the source's offset (minus its
// latency where the extension gives it) counted from the head of the queue.
// The lock is held: the offset and framesUnqueued must come from the same
// moment.
double ReportedFrames(Channel::Impl& channel, bool* ended);

// Takes played buffers off the queue, decodes into at most maxBuffers of them
// and queues them again; restarts a source that ran dry. The channel's sound
// is not null and the output is not the silent one. RESULT_ERR_OUTPUT when
// OpenAL reported an error.
Result Refill(Channel::Impl& channel, int maxBuffers);

// System::update's work, lock held: with a feeder, returns (once) its latest
// failure to queue sound; in the browser, refills the queue of the playing
// sound, if any.
Result ServiceQueue(System::Impl& system);

// Starts the feeder on a complete, non-silent system (end of init).
void StartFeeder(System::Impl& system);
// Stops and joins the feeder, if running, and forgets its state (held, its
// failure); before any sound or OpenAL object is freed.
void StopFeeder(System::Impl& system);
// Nudges the feeder after the main thread changed what it should play.
void WakeFeeder(System::Impl& system);
// Holds the feeder still or lets it run again (HoldFeederForTest); false when
// there is no feeder.
bool HoldFeeder(System::Impl& system, bool held);

} // namespace audio
