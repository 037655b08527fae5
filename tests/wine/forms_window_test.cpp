// The form layer's own window, in this process: a form is bound to its window from
// WM_NCCREATE on, so its handler sees the window's creation, and a creation that the
// form refuses leaves no window behind and ends no message loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "forms/form_win32.h"

namespace kivo {
namespace {

constexpr forms::ControlSpec kControls[] = {
    {.name = "Label1",
     .kind = forms::Kind::Label,
     .caption = L"Bound",
     .width = 1200,
     .height = 195},
};
constexpr forms::FormSpec kSpec{.caption = L"Form window test",
                                .style = forms::FormStyle::FixedDialog,
                                .clientWidth = 2400,
                                .clientHeight = 1200,
                                .controls = kControls};

// Records each message its handler gets, with the window the form held then.
class RecordingForm : public forms::Form {
public:
    RecordingForm() : Form(kSpec) {}

    struct Seen {
        UINT msg;
        HWND bound;
    };
    std::vector<Seen> seen;
    bool refuseCreate = false;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        seen.push_back({msg, hwnd()});
        if (msg == WM_CREATE && refuseCreate) return -1;
        return Form::HandleMessage(msg, wp, lp);
    }
};

// True when a WM_QUIT waits in this thread's queue (it is taken off).
bool TakeQuit() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

TEST(FormWindow, HandlesItsOwnCreationMessages) {
    RecordingForm form;
    ASSERT_TRUE(form.Load()) << GetLastError();
    const HWND hwnd = form.hwnd();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_FALSE(form.seen.empty());
    // The first message the form sees is WM_NCCREATE, with its window already known.
    EXPECT_EQ(form.seen.front().msg, static_cast<UINT>(WM_NCCREATE));
    for (const UINT msg : std::array<UINT, 3>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}) {
        SCOPED_TRACE(msg);
        const auto it = std::find_if(form.seen.begin(), form.seen.end(),
                                     [&](const RecordingForm::Seen& s) { return s.msg == msg; });
        ASSERT_NE(it, form.seen.end());
        EXPECT_EQ(it->bound, hwnd);
    }
    // DefWindowProc still answered WM_NCCREATE: the caption and the controls are there.
    wchar_t caption[64] = {};
    GetWindowTextW(hwnd, caption, 64);
    EXPECT_STREQ(caption, L"Form window test");
    EXPECT_NE(form.Control("Label1"), nullptr);

    // The last form's end ends the message loop, once.
    EXPECT_FALSE(TakeQuit());
    form.Unload();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(form.hwnd(), nullptr);
    EXPECT_TRUE(TakeQuit());
}

TEST(FormWindow, RefusedCreationLeavesNoWindowAndEndsNoLoop) {
    RecordingForm form;
    form.refuseCreate = true;
    EXPECT_FALSE(form.Load());
    EXPECT_EQ(form.hwnd(), nullptr);
    // Windows sends the dead window WM_DESTROY (Wine only WM_NCDESTROY); either way it
    // was never counted as a live form, and the form holds no handle to it.
    EXPECT_FALSE(TakeQuit());

    // The same form loads once nothing refuses it, and its end is counted once.
    form.refuseCreate = false;
    form.seen.clear();
    ASSERT_TRUE(form.Load());
    EXPECT_TRUE(IsWindow(form.hwnd()));
    form.Unload();
    EXPECT_TRUE(TakeQuit());
    EXPECT_FALSE(TakeQuit());
}

}  // namespace
}  // namespace kivo
