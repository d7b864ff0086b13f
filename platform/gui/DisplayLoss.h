#pragma once

namespace kr {

// The X connection lost (the X server ended, or the window was killed as xkill
// does) ends the application as closing its main form does, without asking
// anything: what the form holds is stored and its ending runs, then the program
// ends. Qt would end the process at once otherwise. Installed once, right after
// the application object is made.
void EndWhenDisplayIsLost();

} // namespace kr
