// kivo-comets' command line: the xscreensaver conventions (-root, -window-id,
// -fps, -delay, ...), one option per row of the settings table, and
// --settings FILE. Portable: no X headers, so every rule is tested natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_file.h"

namespace kivo::x11 {

constexpr const char* kProgramName = "kivo-comets";

// How the hack takes a setting, by the dialog's control for it (the columns
// it reads are the row's HackColumns in settings/settings_table.h).
enum class OptionKind {
    Number,  // slider or list: -name N, whole number within the setting's range
    Flag,    // check box: -name sets 1, -no-name sets 0
    Colour,  // swatch: -name "#rrggbb"
};
OptionKind KindOf(const settings::SettingInfo& setting);

// The record the hack starts from without --settings: every row's hackDefault.
settings::SettingsRecord HackDefaults();

// "#rrggbb" (case-insensitive) as the record holds a colour (red in the lowest
// byte); nothing for any other text.
std::optional<int32_t> ParseColour(std::string_view text);
// A colour as the record holds it, as "#rrggbb" (the top byte is no colour's).
std::string FormatColour(int32_t packed);

enum class WindowMode {
    OwnWindow,  // -window (the default): a window of our own
    Root,       // -root: $XSCREENSAVER_WINDOW when set, else the root window
    WindowId,   // -window-id ID
};

struct CommandLine {
    WindowMode mode = WindowMode::OwnWindow;
    unsigned long windowId = 0;  // WindowId only
    bool fps = false;
    int delayMicros = 30000;  // pause between frames, microseconds
    bool useShm = true;
    bool verbose = false;
    bool install = false;  // -install: accepted; we draw with the window's own colours
    std::string visual;    // -visual NAME: accepted; we use the window's visual
    std::string display;   // -display NAME
    std::string settingsPath;
    bool help = false;
    // Settings given as options, in command-line order, each with its value as
    // the record holds it, applied over the base record (the hack's defaults,
    // or the --settings file's values).
    std::vector<std::pair<const settings::SettingInfo*, int32_t>> settings;
};

struct ParseResult {
    CommandLine line;
    std::string error;  // empty when the line is good
    bool ok() const { return error.empty(); }
};

// Reads the arguments after the program name. Every option takes one or two
// leading dashes; a value is the next argument (or follows "=").
ParseResult ParseCommandLine(const std::vector<std::string_view>& args);

// The options' values over `base`.
settings::SettingsRecord ApplySettingOptions(const CommandLine& line,
                                             settings::SettingsRecord base);

// What --settings FILE gave: the reader's record, exactly as the Windows
// programs load it (partial on failure), and what to tell the user.
struct SettingsFileLoad {
    settings::SettingsRecord record;
    bool ok = false;
    std::string message;  // empty when ok; else one line for standard error
};
// `bytes` is what the reader gets of the file, or nothing with `readError`
// saying why it could not be read (then the record holds the first-run values).
SettingsFileLoad LoadSettingsFile(const std::string& path, const std::optional<std::string>& bytes,
                                  const std::string& readError);
// What the settings reader gets of the file at `path`, read as the Windows
// programs read it: at most settings::kSettingsReadBytes + 1 bytes, kept by
// settings::KeptSettingsBytes. Only a regular file is read (a FIFO or a device
// would block or never end); otherwise nothing and why.
std::optional<std::string> ReadSettingsFileBytes(const std::string& path, std::string& error);
// Reads a whole regular file of at most maxBytes; nothing and a reason otherwise.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes,
                                         std::string& error);

// The --help text, from the settings table.
std::string UsageText();

// xscreensaver's preference files: whether the user lets hacks show the
// desktop. `userFile` is ~/.xscreensaver (it wins when it names the key);
// `appDefaults` is the system's XScreenSaver resource file. Off when neither
// says, as Debian ships it.
std::optional<bool> FindBoolResource(std::string_view text, std::string_view key);
bool GrabDesktopImages(const std::optional<std::string>& userFile,
                       const std::optional<std::string>& appDefaults);

}  // namespace kivo::x11
