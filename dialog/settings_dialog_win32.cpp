// frmsettings: fills its controls from the settings file when it loads and writes
// them back on "OK". The file format and its conversions live in
// settings/settings_file.h and the disk I/O in settings/settings_io_win32.h;
// this file only moves values between the file and the controls.
#include "dialog/settings_dialog_win32.h"

#include <windows.h>
// windows.h first: commdlg.h builds on it.
#include <commdlg.h>

#include <string>
#include <string_view>
#include <utility>

#include "forms/form_win32.h"
#include "resources/layouts.h"
#include "settings/install_dir.h"
#include "settings/resolutions.h"
#include "settings/settings_file.h"
#include "settings/settings_io_win32.h"
#include "win32/error_text_win32.h"

namespace kivo::settings {
namespace {

// CommonDialog1: the system colour picker. One picker serves both swatches,
// and its colour outlives each showing: a cancel leaves it at the colour last
// chosen, or black before any choice.
class ColorPicker {
public:
    // Shows the modal picker, owned by `owner`. True when the picker closed
    // normally, by OK or by cancel; false when it could not be shown.
    bool ShowColor(HWND owner) {
        // The common dialogs library (and the shell libraries it pulls in)
        // is loaded on first use only: the dialog opens noticeably faster
        // without it, and the swatches are rarely clicked. Kept loaded until
        // the process ends.
        static const auto chooseColor = [] {
            HMODULE library = LoadLibraryW(L"comdlg32.dll");
            return library ? reinterpret_cast<decltype(&ChooseColorW)>(
                                 reinterpret_cast<void*>(GetProcAddress(library, "ChooseColorW")))
                           : nullptr;
        }();
        static const auto extendedError = [] {
            HMODULE library = GetModuleHandleW(L"comdlg32.dll");
            return library
                       ? reinterpret_cast<decltype(&CommDlgExtendedError)>(reinterpret_cast<void*>(
                             GetProcAddress(library, "CommDlgExtendedError")))
                       : nullptr;
        }();
        if (!chooseColor || !extendedError) return false;

        CHOOSECOLORW cc{};
        cc.lStructSize = sizeof(cc);
        cc.hwndOwner = owner;
        cc.rgbResult = color_;
        cc.lpCustColors = custom_;
        cc.Flags = 0;  // no initial colour: the picker opens on its own choice
        if (chooseColor(&cc)) {
            color_ = cc.rgbResult;
            return true;
        }
        return extendedError() == 0;  // 0: the user cancelled
    }
    uint32_t Color() const { return color_; }

private:
    uint32_t color_ = 0;
    COLORREF custom_[16] = {};
};

class SettingsDialog final : public forms::Form {
public:
    explicit SettingsDialog(std::wstring installDir)
        : Form(layouts::kSettingsForm), installDir_(std::move(installDir)) {}

protected:
    void OnLoad() override { Form_Load(); }
    void OnCommand(const forms::ControlSpec& control, UINT code) override;

private:
    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Label6_Click() { PickSwatchColor("Label6"); }
    void Label7_Click() { PickSwatchColor("Label7"); }

    void PickSwatchColor(std::string_view swatch);
    bool Apply(const ApplyStep& step, const SettingsRecord& r);
    SettingsRecord ReadControls() const;
    int32_t ControlValue(const ControlRef& control) const;

    const std::wstring installDir_;  // as the registry held it at start-up
    ColorPicker CommonDialog1;
};

void SettingsDialog::OnCommand(const forms::ControlSpec& control, UINT code) {
    if (code != BN_CLICKED) return;  // also STN_CLICKED: both are 0
    if (control.name == "Command1") {
        Command1_Click();
    } else if (control.name == "Command2") {
        Command2_Click();
    } else if (control.name == "Label6" || control.name == "Label7") {
        // A disabled swatch gets no clicks from the system; this keeps it so
        // for a click that reaches it some other way.
        if (!IsWindowEnabled(Control(control.name))) return;
        if (control.name == "Label6") {
            Label6_Click();
        } else {
            Label7_Click();
        }
    }
}

// Fills the dialog from the settings file. Any failure ends the load
// silently: what was applied stays, everything else keeps its design-time
// value, and the dialog is shown as usual.
void SettingsDialog::Form_Load() {
    // Not installed: there is no file to read ("OK" reports it).
    if (!IsUsableInstallDir(installDir_)) return;
    // The file is opened before the list is filled, so a file that cannot be
    // opened leaves the list empty and a later "OK" saves ResolutionIndex -1.
    const ReadFileResult file = ReadSettingsFile(SettingsFilePath(installDir_));
    if (file.status == ReadFileStatus::OpenFailed) return;
    // The list's entries; a saved ResolutionIndex is a position in it.
    constexpr const ControlRef& list = FieldOf(&SettingsRecord::ResolutionIndex).control;
    for (const Resolution& resolution : kResolutions) {
        AddItem(list.name, list.index, resolution.text);
    }
    if (file.status != ReadFileStatus::Ok) return;

    const LoadResult loaded = ReadSettings(file.bytes);
    if (loaded.status == LoadStatus::TooFewFields) return;
    for (int step = 0; step < loaded.appliedSteps; ++step) {
        if (!Apply(kApplySteps[step], loaded.record)) return;
    }
}

// One apply step: gives the step's control its value from the record. False
// when the control refuses the value.
bool SettingsDialog::Apply(const ApplyStep& step, const SettingsRecord& r) {
    const FieldInfo& field = kFields[step.firstField];
    const ControlRef& c = field.control;
    const int32_t value = field.member.Get(r);
    switch (c.kind) {
        case ControlKind::Slider:
            return SetSliderValue(c.name, c.index, value);
        case ControlKind::CheckBox:
            return SetCheckState(c.name, c.index, value);
        case ControlKind::Swatch:
            SetBackColor(c.name, c.index, static_cast<uint32_t>(value));
            return true;
        case ControlKind::List:
            return SetListIndex(c.name, c.index, value);
    }
    return false;
}

// What a control holds, as its record member takes it (a colour packed).
int32_t SettingsDialog::ControlValue(const ControlRef& c) const {
    switch (c.kind) {
        case ControlKind::Slider:
            return SliderValue(c.name, c.index);
        case ControlKind::CheckBox:
            return CheckState(c.name, c.index);
        case ControlKind::Swatch:
            return static_cast<int32_t>(BackColor(c.name, c.index));
        case ControlKind::List:
            return ListIndex(c.name, c.index);
    }
    return 0;
}

SettingsRecord SettingsDialog::ReadControls() const {
    SettingsRecord r;
    for (const ApplyStep& step : kApplySteps) {
        const FieldInfo& field = kFields[step.firstField];
        field.member.Set(r, ControlValue(field.control));
    }
    return r;
}

// "OK": saves every control into the settings file and ends the program. A
// failed save is reported and ends the program too; the old file stays whole.
void SettingsDialog::Command1_Click() {
    if (!IsUsableInstallDir(installDir_)) {
        forms::ReportErrorAndEnd(forms::kErrNotInstalled, NotInstalledMessage());
    }
    const SaveResult saved = SaveSettingsFile(SettingsFilePath(installDir_), ReadControls());
    if (!saved.ok) forms::ReportErrorAndEnd(forms::SaveErrorNumber(saved.error), saved.message);
    forms::EndProgram(0);
}

// "Cancel": closes the dialog and ends the program; the file is not touched.
void SettingsDialog::Command2_Click() {
    Unload();
    forms::EndProgram(0);
}

// A swatch click: shows the colour picker and gives the swatch the picker's
// colour, also after a cancel. A picker that fails leaves the swatch as it was.
void SettingsDialog::PickSwatchColor(std::string_view swatch) {
    if (!CommonDialog1.ShowColor(hwnd())) return;
    SetBackColor(swatch, -1, CommonDialog1.Color());
}

}  // namespace

void ShowSettingsDialog(const std::wstring& installDir, POINT startCursor) {
    // Kept until the process ends: the dialog's own events end the program.
    static SettingsDialog frmsettings(installDir);
    frmsettings.Unload();
    if (!frmsettings.Load()) {
        const DWORD error = GetLastError();
        forms::ReportErrorAndEnd(
            forms::kErrCannotStart,
            L"The settings dialog could not be created: " +
                win32::ErrorText(error, L"system error " + std::to_wstring(error),
                                 win32::TextEnd::DropFullStop) +
                L".");
    }
    forms::PublishStartCursor(frmsettings.hwnd(), startCursor);
    frmsettings.Show();
}

}  // namespace kivo::settings
