// The system's winmm.dll, loaded at run time from the system folder only: winmm is
// not one of the libraries Windows always takes from there, so importing it would
// let a "winmm.dll" beside Kivocom.exe run in every session. Without it the show
// runs silent.
#pragma once

#include <windows.h>
// mmsystem.h needs windows.h first.
#include <mmsystem.h>

namespace kivo::renderer {

// The winmm functions the renderer calls, all from one loaded module.
struct Winmm {
    decltype(&::waveOutGetNumDevs) waveOutGetNumDevs;
    decltype(&::waveOutOpen) waveOutOpen;
    decltype(&::waveOutClose) waveOutClose;
    decltype(&::waveOutPrepareHeader) waveOutPrepareHeader;
    decltype(&::waveOutUnprepareHeader) waveOutUnprepareHeader;
    decltype(&::waveOutWrite) waveOutWrite;
    decltype(&::waveOutReset) waveOutReset;
    decltype(&::waveOutPause) waveOutPause;
    decltype(&::waveOutRestart) waveOutRestart;
    decltype(&::waveOutGetErrorTextW) waveOutGetErrorTextW;
    decltype(&::timeBeginPeriod) timeBeginPeriod;
    decltype(&::timeEndPeriod) timeEndPeriod;
};

// The functions of the system folder's winmm.dll, loaded on the first call; nullptr
// when the library or one of the functions is missing (asked again on the next call).
const Winmm* SystemWinmm();

}  // namespace kivo::renderer
