#pragma once

namespace zqrupdate
{
/** Keeps the shared object that holds this code mapped for the rest of the process, so that a
    thread left running in it can never return into code the host has unloaded. Returns true
    when that is assured (also when the code is part of the main program, which is never
    unloaded) and false when it could not be done. */
bool keepThisLibraryLoaded();
} // namespace zqrupdate
