// Kivocom.exe: the comet show on screen. Reads the desktop snapshot (then
// deletes it) and the settings file from its own folder, copies the other
// monitors' parts of the desktop, covers every monitor with a show of its own
// (or a dark window when memory or size rule it out), paces frames to the
// display, plays the impact sounds, and ends on the first sign of the user.
#pragma once

namespace kivo::renderer {

// The whole program. Returns the process exit code: 0 when the show ended
// normally, 1 when it could not start (never 259, which the screen saver
// would take for "still running").
int RunRenderer();

}  // namespace kivo::renderer
