#pragma once

namespace zqrupdate
{
/** A reference that keeps the shared object holding this code loaded: taken before a thread
    that runs this code starts, dropped only after that thread has been joined. A thread that
    is left running keeps its hold, and so its code, until the process ends. */
struct LibraryHold
{
    void* handle = nullptr; // reference to drop; none for the main program, which never unloads
    bool assured = false;   // the code stays loaded while this hold is kept
};

/** Takes a hold on the shared object (or main program) that holds this code. */
LibraryHold holdThisLibrary();

/** Drops a hold; its thread must have been joined. */
void releaseLibraryHold (LibraryHold& hold);
} // namespace zqrupdate
