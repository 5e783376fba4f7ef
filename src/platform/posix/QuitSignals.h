// SIGTERM and SIGINT as a request to end the program as QUIT does. The
// handler only notes it; a machine's polls see the note and end the run
// (the window has SDL's handler for the same).
#pragma once

namespace posix {

// From now on SIGTERM and SIGINT are noted, not fatal.
void CatchQuitSignals();
// Whether one came.
bool QuitSignalled();

}  // namespace posix
