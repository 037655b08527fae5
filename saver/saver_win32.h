// Screen-saver mode: the desktop snapshot, the renderer and the wait for it.
#pragma once

namespace kivo::saver {

// Loads frmmain hidden and runs the whole session; ends the program.
[[noreturn]] void RunScreenSaver();

}  // namespace kivo::saver
