#pragma once

// Makes sure this process runs with its own empty /dev/shm, so that the plug-ins it loads
// can never meet a bridge region a user's DAW is running. On first entry the program runs
// itself again inside a private mount namespace; returns false (with a message on stderr)
// when that is not possible.
bool ensurePrivateShm (int argc, char** argv);
