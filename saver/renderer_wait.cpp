/*
 * Turns a raw wait result into the session's next step, and builds the report for when no wait
 * works. The Win32 loop calls NextAfterWait after every wait, and calls RendererWaitReport only
 * once both waits have failed.
 */
#include "saver/renderer_wait.h"

#include <string>

namespace kivo::saver {

AfterWait NextAfterWait(RendererWait wait, uint32_t result) {
    // The renderer's end decides first, for either wait. With messages, result 1 means messages,
    // and anything else falls back to the wait on the renderer alone.
    if (result == wait_result::kRendererEnded) return AfterWait::kEndProgram;
    if (wait == RendererWait::kWithMessages) {
        return result == wait_result::kMessages ? AfterWait::kHandleMessages
                                                : AfterWait::kWaitForRendererOnly;
    }
    // A renderer-only wait that did not report the end, whether it failed or returned anything
    // else, leaves only stopping the renderer.
    return AfterWait::kEndRendererAndReport;
}

Report RendererWaitReport(std::wstring_view rendererPath, uint32_t systemError,
                          std::wstring_view systemText, bool rendererStopped) {
    std::wstring text = L"The screen saver could not wait for the renderer \"";
    text += rendererPath;
    text += L"\" to end";
    if (!systemText.empty()) {
        text += L" (";
        text += systemText;
        text += L")";
    } else {
        text += L" (error " + std::to_wstring(systemError) + L")";
    }
    text += rendererStopped ? L", so it stopped the renderer."
                            : L", and the renderer could not be stopped: it may still be running.";
    return {forms::kErrLostRenderer, text};
}

}  // namespace kivo::saver
