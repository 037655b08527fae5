// The saver's wait for the renderer: what each wait result leads to, and the
// report when no wait works.
#include "saver/renderer_wait.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo::saver {
namespace {

// One table row: the kind of wait, the raw value that wait returned, and the step NextAfterWait
// must choose. `what` only labels the row in failure output.
struct WaitCase {
    const char* what;
    RendererWait wait;
    // A Win32 wait value. 0 and 1 are the first and second wait objects signalled, and 0xFFFFFFFF
    // is the failure value.
    uint32_t result;
    AfterWait next;
};

// Win32 results beside the three the rule names: WAIT_TIMEOUT, WAIT_ABANDONED
// and WAIT_IO_COMPLETION cannot come from these waits, and are failures.
constexpr WaitCase kWaitCases[] = {
    {"renderer ended", RendererWait::kWithMessages, 0, AfterWait::kEndProgram},
    {"messages", RendererWait::kWithMessages, 1, AfterWait::kHandleMessages},
    {"message wait failed", RendererWait::kWithMessages, 0xFFFFFFFFu,
     AfterWait::kWaitForRendererOnly},
    {"message wait timed out", RendererWait::kWithMessages, 258, AfterWait::kWaitForRendererOnly},
    {"message wait abandoned", RendererWait::kWithMessages, 0x80, AfterWait::kWaitForRendererOnly},
    {"message wait alerted", RendererWait::kWithMessages, 0xC0, AfterWait::kWaitForRendererOnly},
    {"renderer ended, waited alone", RendererWait::kRendererOnly, 0, AfterWait::kEndProgram},
    {"lone wait failed", RendererWait::kRendererOnly, 0xFFFFFFFFu,
     AfterWait::kEndRendererAndReport},
    {"lone wait woke for messages it does not wait for", RendererWait::kRendererOnly, 1,
     AfterWait::kEndRendererAndReport},
    {"lone wait timed out", RendererWait::kRendererOnly, 258, AfterWait::kEndRendererAndReport},
};

// Every row goes through the same call. A message wait that fails in any way falls back to waiting
// for the renderer alone. A lone wait treats every result but 0 as losing the renderer, including
// a 1 it never asked for.
TEST(RendererWaitRule, EachResultLeadsToOneStep) {
    for (const WaitCase& c : kWaitCases) {
        // Tags any failed expectation with the row's text, so the loop shows which row broke.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NextAfterWait(c.wait, c.result), c.next);
    }
}

TEST(RendererWaitReport, NamesTheRendererTheErrorAndWhetherItWasStopped) {
    const std::wstring path = L"C:\\Program Files\\Kivo Duvizu2\\Kivocom.exe";
    // Error 6 with the system's own wording: the report quotes the path, puts that wording in
    // brackets and says the renderer was stopped.
    const Report stopped = RendererWaitReport(path, 6, L"Invalid handle.", true);
    EXPECT_EQ(stopped.number, forms::kErrLostRenderer);
    EXPECT_NE(stopped.description.find(L"\"" + path + L"\""), std::wstring::npos);
    EXPECT_NE(stopped.description.find(L"(Invalid handle.)"), std::wstring::npos);
    EXPECT_NE(stopped.description.find(L"stopped the renderer"), std::wstring::npos);

    // With no system wording, the report falls back to the error number, and with `false` it warns
    // the renderer may still run.
    const Report running = RendererWaitReport(path, 6, L"", false);
    EXPECT_EQ(running.number, forms::kErrLostRenderer);
    EXPECT_NE(running.description.find(L"(error 6)"), std::wstring::npos);
    EXPECT_NE(running.description.find(L"may still be running"), std::wstring::npos);
}

}  // namespace
}  // namespace kivo::saver
