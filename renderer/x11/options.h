// kivo-comets' command line: the xscreensaver conventions (-root, -window-id,
// -fps, -delay, ...), one option per row of the settings table, and
// --settings FILE. Portable: no X headers, so every rule is tested natively.
#pragma once

#include <cstdint>
#include <functional>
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

// "#rgb" or "#rrggbb" (case-insensitive) as the record holds a colour (red in
// the lowest byte); nothing for any other text. "#rgb" reads as the X colour
// parser reads it: each digit is the high half of its byte ("#f80" is
// "#f08000").
std::optional<int32_t> ParseColour(std::string_view text);
// A colour as the X colour parser gives it, 16 bits a channel, as the record
// holds it.
int32_t PackedFromX(unsigned short red, unsigned short green, unsigned short blue);
// A colour as the record holds it, as "#rrggbb" (the top byte is no colour's).
std::string FormatColour(int32_t packed);

enum class WindowMode {
    OwnWindow,  // -window (the default): a window of our own
    Root,       // -root: $XSCREENSAVER_WINDOW when set, else the root window
    WindowId,   // -window-id ID
};

// Window ids as X hands them out: resource ids never have the top three bits
// set, and 0 is None.
constexpr unsigned long kMaxWindowId = 0x1FFFFFFF;
// A window id as xscreensaver writes it ("0x1a00007") or in decimal, from 1 to
// kMaxWindowId; nothing for anything else (never a truncated id).
std::optional<unsigned long> ParseWindowId(std::string_view text);

// What $XSCREENSAVER_WINDOW asks for: unset or empty, nothing (then -root means
// the root window); a window id; or junk, which is an error, never a quiet
// fall-back to the root.
struct EnvironmentWindow {
    std::optional<unsigned long> id;
    std::string error;  // empty when good
};
EnvironmentWindow ParseEnvironmentWindow(const char* text);

// A setting given as an option. A colour given by name ("light blue") keeps
// the name until the X colour parser resolves it (ResolveColourNames).
struct SettingValue {
    const settings::SettingInfo* setting = nullptr;
    int32_t value = 0;       // as the record holds it
    std::string colourName;  // non-empty: a colour name not resolved yet
};

struct CommandLine {
    WindowMode mode = WindowMode::OwnWindow;
    unsigned long windowId = 0;  // WindowId only
    bool fps = false;
    int delayMicros = 30000;  // pause between frames, microseconds
    bool useShm = true;
    bool verbose = false;
    bool install = false;      // -install: accepted; we draw with the window's own colours
    std::string visual;        // -visual NAME: accepted; we use the window's visual
    std::string display;       // -display NAME
    std::string settingsPath;  // as given: a leading "~/" is expanded by ExpandHome
    bool help = false;
    bool man = false;  // --man: print the manual page (roff), for the build
    // Settings given as options, in command-line order, each with its value as
    // the record holds it, applied over the base record (the hack's defaults,
    // or the --settings file's values).
    std::vector<SettingValue> settings;
};

struct ParseResult {
    CommandLine line;
    std::string error;  // empty when the line is good
    bool ok() const { return error.empty(); }
};

// Reads the arguments after the program name. Every option takes one or two
// leading dashes; a value is the next argument (or follows "=").
ParseResult ParseCommandLine(const std::vector<std::string_view>& args);

// Resolves the colour names of `line` with `lookUp` (the X colour parser, once
// the display is open). Empty when all resolve; else the message for the first
// name that does not.
std::string ResolveColourNames(
    CommandLine& line, const std::function<std::optional<int32_t>(const std::string&)>& lookUp);

// A path with a leading "~" or "~/" taken as the home folder `home` (the
// daemon runs the hack without a shell, so nothing else expands it).
std::string ExpandHome(const std::string& path, const std::string& home);

// The options' values over `base`. Colour names must be resolved first.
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
// The manual page (section 6, roff), from the same table.
std::string ManPageText();

// xscreensaver's preference files: whether the user lets hacks show the
// desktop. `userFile` is ~/.xscreensaver (it wins when it names the key);
// `appDefaults` is the system's XScreenSaver resource file. Off when neither
// says, as Debian ships it.
std::optional<bool> FindBoolResource(std::string_view text, std::string_view key);
bool GrabDesktopImages(const std::optional<std::string>& userFile,
                       const std::optional<std::string>& appDefaults);

}  // namespace kivo::x11
