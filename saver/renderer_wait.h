// The saver's wait for the renderer, the part that needs no platform: what to
// do after each wait returns, and the report when no wait can be done. The
// Win32 wait results are plain numbers here, so the rule is tested natively.
#pragma once

#include <cstdint>
#include <string_view>

#include "saver/session.h"

namespace kivo::saver {

// The wait results the rule tells apart (WAIT_OBJECT_0, WAIT_OBJECT_0 + 1 of
// the message wait, WAIT_FAILED); any other result is one the wait should not
// give, and is taken as a failure.
namespace wait_result {
constexpr uint32_t kRendererEnded = 0;
constexpr uint32_t kMessages = 1;
constexpr uint32_t kFailed = 0xFFFFFFFFu;
}  // namespace wait_result

// The two waits: the usual one on the renderer's end and this program's
// messages, and the fallback on the renderer's end alone.
enum class RendererWait { kWithMessages, kRendererOnly };

enum class AfterWait {
    kHandleMessages,        // then wait with messages again
    kEndProgram,            // the renderer has ended: end with code 0
    kWaitForRendererOnly,   // the message wait failed: wait on the renderer alone
    kEndRendererAndReport,  // no wait works: stop the renderer, then report
};

// Ending the program while the renderer may still run would leave a report
// (or nothing) under the renderer's topmost windows, so a failed wait falls
// back rather than ends.
AfterWait NextAfterWait(RendererWait wait, uint32_t result);

// Neither wait worked (systemError from the first that failed); the renderer
// was stopped, or could not be.
Report RendererWaitReport(std::wstring_view rendererPath, uint32_t systemError,
                          std::wstring_view systemText, bool rendererStopped);

}  // namespace kivo::saver
