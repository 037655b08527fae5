// "/p <hwnd>" against the real program: the preview becomes a child of the host's
// pane, covers it exactly, leaves the focus with the host, and ends with the pane
// (or with the host). Handles that name no window end it at once; handles that
// cannot be read end it with the error report.
//
// The pane lives on a thread of the test that does nothing but pump its messages,
// as the display-settings dialog's thread would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <utility>

#include "forms/layout.h"
#include "testlib/testlib.h"

namespace kivo {
namespace {

using test::Process;

constexpr UINT kDestroyPane = WM_APP + 1;
constexpr int kMargin = 10;

using test::ScrPath;

std::wstring HandleText(HWND hwnd) {
    return std::to_wstring(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(hwnd)));
}

LRESULT CALLBACK HostFrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case kDestroyPane:
            DestroyWindow(GetWindow(hwnd, GW_CHILD));
            return 0;
        case WM_CLOSE:
            // The thread's end takes its windows with it; under Wine that is much
            // quicker than DestroyWindow of a frame that was the foreground window.
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

void RegisterHostClasses() {
    static const bool done = [] {
        WNDCLASSW frame{};
        frame.lpfnWndProc = HostFrameProc;
        frame.hInstance = GetModuleHandleW(nullptr);
        frame.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        frame.lpszClassName = L"PreviewTestFrame";
        WNDCLASSW pane{};
        pane.lpfnWndProc = DefWindowProcW;
        pane.hInstance = GetModuleHandleW(nullptr);
        pane.hbrBackground = GetSysColorBrush(COLOR_HIGHLIGHT);
        pane.lpszClassName = L"PreviewTestPane";
        return RegisterClassW(&frame) && RegisterClassW(&pane);
    }();
    EXPECT_TRUE(done);
}

// A host frame with one pane of width x height client pixels, owned by its own
// thread. The frame is brought to the foreground, as the host dialog would be.
class HostPane {
public:
    HostPane(int width, int height) {
        RegisterHostClasses();
        std::promise<HWND> ready;
        std::future<HWND> frame = ready.get_future();
        thread_ = std::thread([&ready, width, height] {
            HWND f = CreateWindowW(L"PreviewTestFrame", L"Preview test host",
                                   WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 200, 150,
                                   width + 2 * kMargin, height + 2 * kMargin, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
            if (f) {
                CreateWindowW(L"PreviewTestPane", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                              kMargin, kMargin, width, height, f, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
            }
            ready.set_value(f);
            if (!f) return;
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        });
        frame_ = frame.get();
        pane_ = frame_ ? GetWindow(frame_, GW_CHILD) : nullptr;
    }
    ~HostPane() {
        if (frame_) PostMessageW(frame_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    HostPane(const HostPane&) = delete;
    HostPane& operator=(const HostPane&) = delete;

    HWND frame() const { return frame_; }
    HWND hwnd() const { return pane_; }

    // Destroys the pane on its own thread, as only that thread may.
    bool Destroy() {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(frame_, kDestroyPane, 0, 0, SMTO_NORMAL, test::kDefaultTimeoutMs,
                                   &result) != 0;
    }

private:
    std::thread thread_;
    HWND frame_ = nullptr;
    HWND pane_ = nullptr;
};

// The visible child window of pid inside pane, once there is one.
HWND WaitForPreview(HWND pane, DWORD pid) {
    HWND found = nullptr;
    test::WaitUntil([&] {
        for (HWND c = GetWindow(pane, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (test::WindowPid(c) == pid && IsWindowVisible(c)) found = c;
        }
        return found != nullptr;
    });
    return found;
}

// Ends the preview the way the host does, and says how long the program took to go.
double DestroyPaneAndTimeExit(HostPane& pane, Process& p) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pane.Destroy());
    EXPECT_TRUE(test::WaitExit(p, test::kDefaultTimeoutMs));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

bool IsPreviewOrInside(HWND preview, HWND hwnd) {
    return hwnd && (hwnd == preview || IsChild(preview, hwnd));
}

int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi;
}

TEST(PreviewWindow, IsAChildCoveringThePaneThatLeavesTheFocusWithTheHost) {
    const SIZE panes[] = {{152, 112}, {300, 220}};  // smaller and larger than the picture
    for (const SIZE size : panes) {
        SCOPED_TRACE(testing::Message() << "pane " << size.cx << " x " << size.cy);
        HostPane pane(size.cx, size.cy);
        ASSERT_NE(pane.hwnd(), nullptr);
        ASSERT_TRUE(test::BringToForeground(pane.frame()));

        Process p = test::Start(ScrPath(), L"/p " + HandleText(pane.hwnd()));
        ASSERT_TRUE(p) << p.startError();
        HWND preview = WaitForPreview(pane.hwnd(), p.pid());
        ASSERT_NE(preview, nullptr);

        EXPECT_EQ(GetAncestor(preview, GA_PARENT), pane.hwnd());
        EXPECT_EQ(test::WindowText(preview), L"Preview");
        EXPECT_NE(GetWindowLongW(preview, GWL_STYLE) & WS_CHILD, 0);
        RECT r = test::ScreenRect(preview);
        MapWindowPoints(HWND_DESKTOP, pane.hwnd(), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, size.cx);
        EXPECT_EQ(r.bottom, size.cy);
        const SIZE client = test::ClientSize(preview);
        EXPECT_EQ(client.cx, size.cx);
        EXPECT_EQ(client.cy, size.cy);

        // One control, the picture, at the top-left corner in its laid-out size
        // whatever the pane's size.
        const std::vector<test::ControlInfo> controls = test::ListControls(preview);
        ASSERT_EQ(controls.size(), 1u);
        const int dpi = ScreenDpi();
        EXPECT_TRUE(controls[0].visible);
        EXPECT_EQ(controls[0].rect.left, 0);
        EXPECT_EQ(controls[0].rect.top, 0);
        EXPECT_EQ(controls[0].rect.right, forms::TwipsToPixels(2350, dpi));
        EXPECT_EQ(controls[0].rect.bottom, forms::TwipsToPixels(1935, dpi));

        // Once the program idles, anything it was going to do on showing is done.
        EXPECT_EQ(WaitForInputIdle(p.handle(), test::kDefaultTimeoutMs), 0u);
        EXPECT_EQ(GetForegroundWindow(), pane.frame());
        GUITHREADINFO info{sizeof(info)};
        ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(preview, nullptr), &info));
        EXPECT_FALSE(IsPreviewOrInside(preview, info.hwndFocus));
        EXPECT_FALSE(IsPreviewOrInside(preview, info.hwndActive));

        DestroyPaneAndTimeExit(pane, p);
        EXPECT_EQ(test::ExitCode(p), 0u);
    }
}

TEST(PreviewWindow, EndsWhenThePaneIsDestroyed) {
    HostPane pane(152, 112);
    ASSERT_NE(pane.hwnd(), nullptr);
    Process p = test::Start(ScrPath(), L"/p " + HandleText(pane.hwnd()));
    ASSERT_TRUE(p) << p.startError();
    HWND preview = WaitForPreview(pane.hwnd(), p.pid());
    ASSERT_NE(preview, nullptr);

    const double ms = DestroyPaneAndTimeExit(pane, p);
    EXPECT_FALSE(IsWindow(preview));
    EXPECT_EQ(test::ExitCode(p), 0u);
    std::printf("pane destroyed -> program ended: %.0f ms\n", ms);
    RecordProperty("pane_destroyed_to_exit_ms", static_cast<int>(ms));
}

// A host that dies without destroying its windows must not leave the preview
// running for ever.
TEST(PreviewWindow, EndsWhenTheHostProcessEnds) {
    test::TempDir dir(L"preview-host");
    const std::wstring hwndFile = dir.file(L"pane.txt");
    Process host =
        test::Start(test::FixturePath(test::kHostPane), L"152 112 \"" + hwndFile + L"\"");
    ASSERT_TRUE(host) << host.startError();
    ASSERT_TRUE(test::WaitUntil([&] { return test::FileExists(hwndFile); }));
    const std::optional<std::string> text = test::ReadFileBytes(hwndFile);
    ASSERT_TRUE(text);
    const auto paneHwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoul(*text)));

    Process p = test::Start(ScrPath(), L"/p " + test::FromUtf8(*text));
    ASSERT_TRUE(p) << p.startError();
    ASSERT_NE(WaitForPreview(paneHwnd, p.pid()), nullptr);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(TerminateProcess(host.handle(), 1));
    EXPECT_TRUE(test::WaitExit(p, test::kDefaultTimeoutMs));
    EXPECT_EQ(test::ExitCode(p), 0u);
    std::printf("host ended -> program ended: %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
}

TEST(PreviewWindow, HandleFormsReachTheSameWindow) {
    // The handle goes between these.
    const std::pair<std::wstring, std::wstring> forms[] = {
        {L"/p:", L""}, {L"/p", L""}, {L"/p 000", L""}, {L"/P ", L""}, {L"  /p ", L"  "}};
    for (const auto& [before, after] : forms) {
        HostPane pane(152, 112);
        ASSERT_NE(pane.hwnd(), nullptr);
        const std::wstring args = before + HandleText(pane.hwnd()) + after;
        SCOPED_TRACE(test::ToUtf8(args));
        Process p = test::Start(ScrPath(), args);
        ASSERT_TRUE(p) << p.startError();
        HWND preview = WaitForPreview(pane.hwnd(), p.pid());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(test::ClientSize(preview).cx, 152);
        DestroyPaneAndTimeExit(pane, p);
    }
}

// The program would otherwise sit with an invisible window that nothing ever
// destroys.
TEST(PreviewWindow, HandleThatNamesNoWindowEndsAtOnce) {
    HWND gone = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    ASSERT_FALSE(IsWindow(gone));
    const std::wstring handles[] = {HandleText(gone), L"0", L"2147483647"};
    for (const std::wstring& handle : handles) {
        SCOPED_TRACE(test::ToUtf8(handle));
        const auto start = std::chrono::steady_clock::now();
        Process p = test::Start(ScrPath(), L"/p " + handle);
        ASSERT_TRUE(p) << p.startError();
        EXPECT_TRUE(test::WaitExit(p, test::kDefaultTimeoutMs));
        EXPECT_EQ(test::ExitCode(p), 0u);  // no error report either
        std::printf(
            "no window %ls -> ended after %.0f ms\n", handle.c_str(),
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
}

TEST(PreviewWindow, UnreadableHandleEndsWithAReportNamingIt) {
    struct Case {
        const wchar_t* args;
        DWORD exitCode;
        const wchar_t* mentions;
    } cases[] = {
        {L"/P", 13, L"\"/P\""},
        {L"/P 2147483648", 6, L"2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::ToUtf8(c.args));
        Process p = test::Start(ScrPath(), c.args);
        ASSERT_TRUE(p) << p.startError();
        HWND box = test::WaitForMessageBox(p.pid());
        ASSERT_NE(box, nullptr);
        const std::wstring text = test::MessageBoxText(box);
        EXPECT_NE(text.find(c.mentions), std::wstring::npos) << test::ToUtf8(text);
        // The report is the only window shown.
        for (HWND w : test::TopLevelWindows(p.pid(), true)) EXPECT_EQ(w, box);
        EXPECT_TRUE(test::PressButton(box, L"OK"));
        ASSERT_TRUE(test::WaitExit(p));
        EXPECT_EQ(test::ExitCode(p), c.exitCode);
    }
}

}  // namespace
}  // namespace kivo
