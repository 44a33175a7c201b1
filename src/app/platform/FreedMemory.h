#pragma once

namespace varomel::app::FreedMemory {

// A folder's listing is read on worker threads and let go on the UI thread; the C library keeps
// what such a listing gave back in the pools of the threads that read it, where later reads on
// other threads do not find it, so the window grew with every folder opened again.

// Called once at start, before any folder is read and before any other thread starts: large
// blocks go back to the system as soon as they are freed, a pool keeps at most a little free
// memory at its end, and all threads but the first share one pool. Left to itself the C
// library raises both limits after the first large block it frees (up to 32 and 64 MiB), and the
// end of a worker's pool is given back by nothing else.
void giveBackLargeBlocks();

// Asked after a listing was let go: hands the free pages inside every pool back to the system
// once the window has been quiet for a moment (one call for many requests). UI thread only.
void giveBackSoon();

// How long the window must be quiet first, in milliseconds.
inline constexpr int quietBeforeGivingBack = 1000;

}  // namespace varomel::app::FreedMemory
