/*
 * Builds the parts of a screen-saver session that need no platform: the renderer's quoted command
 * line, one tick of the cursor watch, and the error reports. Each report pairs an error number
 * with a sentence built from the path and the system's wording. Local helpers quote that
 * sentence's path, capitalise its start and bracket the system's wording.
 */
#include "saver/session.h"

#include "settings/install_folder.h"

namespace kivo::saver {
namespace {

std::wstring Quoted(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size() + 2);
    out += L'"';
    out += text;
    out += L'"';
    return out;
}

// A sentence that starts with `text` ("the ..." -> "The ...").
std::wstring Capitalised(std::wstring text) {
    // Only ASCII a to z is raised to a capital. Any other first character is left as it is, and an
    // empty text stays empty.
    if (!text.empty() && text[0] >= L'a' && text[0] <= L'z') {
        text[0] = static_cast<wchar_t>(text[0] - L'a' + L'A');
    }
    return text;
}

// " (reason)", or nothing when the platform gave no wording. Some system
// texts keep a "%1" placeholder for the file; the report names it already.
std::wstring Reason(std::wstring_view systemText) {
    if (systemText.empty()) return {};
    std::wstring text(systemText);
    // Every "%1" is replaced, not just the first: "cannot open %1" becomes " (cannot open it)".
    // Each search starts again from the beginning, and it still ends because "it" holds no "%1".
    for (size_t at; (at = text.find(L"%1")) != std::wstring::npos;) text.replace(at, 2, L"it");
    return L" (" + text + L")";
}

}  // namespace

std::wstring RendererCommandLine(std::wstring_view rendererPath) { return Quoted(rendererPath); }

bool CursorWatchTick(CursorPoint start, CursorPoint& buffer, std::optional<CursorPoint> reading) {
    if (reading) buffer = *reading;
    // A failed reading keeps the last good position. For example, with start (10,20) and buffer
    // (11,20), later failed reads keep returning true.
    return buffer.x != start.x || buffer.y != start.y;
}

Report NotInstalledReport() { return {forms::kErrNotInstalled, settings::NotInstalledMessage()}; }

Report SnapshotReport(std::wstring_view snapshotPath, uint32_t systemError,
                      std::wstring_view systemText, bool readOnly) {
    const std::wstring what = L"the desktop snapshot could not be saved as " + Quoted(snapshotPath);
    // Read-only is checked before the error number, so it decides the report whatever systemError
    // is.
    if (readOnly) {
        return {forms::kErrPermissionDenied,
                L"Permission denied: " + what + L" because that file is read-only."};
    }
    // SaveErrorNumber maps the system error to an error number. Only the path-not-found report
    // adds the hint about the install directory.
    switch (forms::SaveErrorNumber(systemError)) {
        case forms::kErrPathNotFound:
            return {forms::kErrPathNotFound, L"Path not found: " + what + Reason(systemText) +
                                                 L". Check that the install directory exists."};
        case forms::kErrPermissionDenied:
            return {forms::kErrPermissionDenied,
                    L"Permission denied: " + what + Reason(systemText) + L"."};
        default:
            return {forms::kErrCannotSave, Capitalised(what) + Reason(systemText) + L"."};
    }
}

Report RendererReport(std::wstring_view rendererPath, uint32_t systemError,
                      std::wstring_view systemText) {
    const std::wstring what = L"the renderer " + Quoted(rendererPath) + L" could not be started";
    // Here the Win32 codes are mapped directly. Several path-shaped failures share the
    // path-not-found report, and both bad-format codes share the "not a program" wording.
    switch (systemError) {
        case win32_error::kFileNotFound:
            return {forms::kErrFileNotFound,
                    L"File not found: " + what + Reason(systemText) + L"."};
        case win32_error::kPathNotFound:
        case win32_error::kBadNetPath:
        case win32_error::kInvalidName:
        case win32_error::kBadPathName:
            return {forms::kErrPathNotFound,
                    L"Path not found: " + what + Reason(systemText) + L"."};
        case win32_error::kAccessDenied:
            return {forms::kErrPermissionDenied,
                    L"Permission denied: " + what + Reason(systemText) + L"."};
        case win32_error::kBadExeFormat:
        case win32_error::kExeMachineTypeMismatch:
            return {forms::kErrCannotStart,
                    L"The renderer " + Quoted(rendererPath) +
                        L" could not be started because it is not a program" + Reason(systemText) +
                        L"."};
        default:
            return {forms::kErrCannotStart, Capitalised(what) + Reason(systemText) + L"."};
    }
}

}  // namespace kivo::saver
