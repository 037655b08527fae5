// Our small form layer: a window built from a declarative layout, its
// controls reached as name(index), event pumping, immediate end, and the
// error report that ends the program.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "forms/layout.h"
#include "forms/report.h"
#include "win32/handles_win32.h"

namespace kivo::forms {

class Form {
public:
    explicit Form(const FormSpec& spec);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Creates the window and its controls, hidden, then runs OnLoad (the
    // form's load event). Returns false if the window could not be created
    // (GetLastError tells why).
    bool Load();
    // Shows the window and puts the focus on the first control in tab order.
    void Show();
    // Destroys the window (a no-op when it is not loaded).
    void Unload();

    HWND hwnd() const { return hwnd_; }
    int dpi() const { return dpi_; }
    const FormSpec& spec() const { return spec_; }
    // The window of control name(index); nullptr when there is none.
    HWND Control(std::string_view name, int index = -1) const;
    int Px(int twips) const { return TwipsToPixels(twips, dpi_); }

    // Check box state 0 clear, 1 ticked, 2 greyed. Setting rejects (false)
    // any other state, or a missing control.
    int CheckState(std::string_view name, int index = -1) const;
    bool SetCheckState(std::string_view name, int index, int state);
    // A slider's thumb position. Setting rejects (false) a position outside
    // the slider's range, or a missing control.
    int SliderValue(std::string_view name, int index = -1) const;
    bool SetSliderValue(std::string_view name, int index, int value);
    // A combo box: appends an entry; the chosen entry's index (-1: none).
    // Setting rejects an index below -1 or past the last entry.
    void AddItem(std::string_view name, int index, std::wstring_view text);
    int ListIndex(std::string_view name, int index = -1) const;
    bool SetListIndex(std::string_view name, int index, int listIndex);
    // A label's background colour (0x00BBGGRR), repainting it.
    uint32_t BackColor(std::string_view name, int index = -1) const;
    void SetBackColor(std::string_view name, int index, uint32_t color);

protected:
    // The form's load event: runs at the end of Load, once every control
    // exists and before the form is shown.
    virtual void OnLoad() {}
    // A control reported an event: a button or label click, a check box
    // toggle, a combo box change (code is the WM_COMMAND notification).
    virtual void OnCommand(const ControlSpec& /*control*/, UINT /*code*/) {}
    // A slider moved (any WM_HSCROLL from it).
    virtual void OnScroll(const ControlSpec& /*control*/) {}
    // A timer control ticked. Each timer's id is published as the window
    // property "KivoTimer:<name>" ("KivoTimer:<name>(<index>)" in a control
    // array), so a test can deliver a tick as WM_TIMER exactly as the timer
    // would, wherever the timer sits in the layout, even one that never ticks.
    virtual void OnTimer(const ControlSpec& /*control*/) {}
    // Messages the layer does not handle itself, from WM_NCCREATE on (the
    // form is bound to its window through CreateWindowEx's parameter).
    virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);

private:
    struct Live {
        const ControlSpec* spec;
        HWND hwnd;
        uint32_t backColor;
        win32::GdiObject<HBRUSH> brush;
        win32::GdiObject<HBITMAP> picture;
        WNDPROC controlProc;  // the control's own procedure, when ControlProc stands before it
    };
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ImageProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ControlProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);
    Live* FindLive(std::string_view name, int index);
    const Live* FindLive(std::string_view name, int index) const;
    Live* FindLive(HWND control);
    // Makes one control; `measure` is a device context for sizing labels to
    // their text.
    void CreateControl(Live& live, int id, HDC measure);
    void PaintLines(HDC dc);

    FormSpec spec_;
    HWND hwnd_ = nullptr;
    int dpi_ = 96;
    std::vector<Live> controls_;
    win32::GdiObject<HFONT> font_;
    win32::GdiObject<HFONT> boldFont_;
};

// Processes every window event that is pending for this thread, then returns.
void DoEvents();
// Runs the message loop until the last form is gone; returns the exit code.
int RunMessageLoop();
// Ends the program at once: no further events run.
[[noreturn]] void EndProgram(UINT exitCode = 0);
// Shows the error report (a message box titled "Kivo Duvizu2" with the
// error number and a description naming what is involved) and ends the
// program with the error number as its exit code.
[[noreturn]] void ReportErrorAndEnd(int number, const std::wstring& description);

// Publishes the cursor position taken at start-up as the window properties
// "KivoStartCursorX" and "KivoStartCursorY", so tests can read what the
// program recorded without changing what it does.
void PublishStartCursor(HWND hwnd, POINT start);

}  // namespace kivo::forms
