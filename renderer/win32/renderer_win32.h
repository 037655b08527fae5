// Kivocom.exe: the comet show on screen. Reads the desktop snapshot (then
// deletes it) and the settings file from its own folder, covers the primary
// monitor with the show and every other monitor with a dark window, paces
// frames to the display, plays the impact sounds, and ends on the first sign
// of the user.
#pragma once

namespace kivo::renderer {

// The whole program. Returns the process exit code: 0 when the show ended
// normally, 1 when it could not start (never 259, which the screen saver
// would take for "still running").
int RunRenderer();

}  // namespace kivo::renderer
