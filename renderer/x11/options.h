// kivo-comets' command line: the xscreensaver conventions (-root, -window-id,
// -fps, -delay, ...), one option per setting of the comet show, and
// --settings FILE. Portable: no X headers, so every rule is tested natively.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_file.h"

namespace kivo::x11 {

constexpr const char* kProgramName = "kivo-comets";

enum class OptionKind {
    Number,  // -name N, whole number in [min, max]
    Flag,    // -name sets 1, -no-name sets 0
    Colour,  // -name "#rrggbb"
};

// One setting of the show as a command-line option. Exactly one of the two
// member pointers is set. Colours are given and defaulted as 0xRRGGBB; the
// record keeps them as swatches (0x00BBGGRR).
struct SettingOption {
    const char* name;   // without the dash: "count"
    const char* label;  // what the settings program and --help call it
    OptionKind kind;
    int32_t settings::SettingsRecord::*i32;
    int16_t settings::SettingsRecord::*i16;
    int32_t min, max;      // Number: accepted range; Flag: 0..1; Colour: 0..0xFFFFFF
    int32_t hackDefault;   // what the hack uses without --settings
    bool appliesOnLinux;   // false: accepted so that shared command lines work, no effect
    const char* lowLabel;  // slider ends in the settings program (Number only)
    const char* highLabel;
};

constexpr int kSettingOptionCount = 14;
extern const std::array<SettingOption, kSettingOptionCount> kSettingOptions;

// The record the hack starts from without --settings: every option's hackDefault.
settings::SettingsRecord HackDefaults();

// A setting's value as the option sees it (a colour as 0xRRGGBB), and back.
int32_t OptionValue(const SettingOption& option, const settings::SettingsRecord& record);
void SetOptionValue(const SettingOption& option, settings::SettingsRecord& record, int32_t value);

// "#rrggbb" (case-insensitive) as 0xRRGGBB; nothing for any other text.
std::optional<int32_t> ParseColour(std::string_view text);
std::string FormatColour(int32_t rgb);  // "#rrggbb"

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
    // Settings given as options, in command-line order, applied over the base
    // record (the hack's defaults, or the --settings file's values).
    std::vector<std::pair<const SettingOption*, int32_t>> settings;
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
// `bytes` is the file's content, or nothing with `readError` saying why it
// could not be read (then the record holds the first-run values).
SettingsFileLoad LoadSettingsFile(const std::string& path, const std::optional<std::string>& bytes,
                                  const std::string& readError);
// Reads a whole file of at most maxBytes; nothing and a reason otherwise.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes,
                                         std::string& error);

// The --help text, from the option table.
std::string UsageText();

// xscreensaver's preference files: whether the user lets hacks show the
// desktop. `userFile` is ~/.xscreensaver (it wins when it names the key);
// `appDefaults` is the system's XScreenSaver resource file. Off when neither
// says, as Debian ships it.
std::optional<bool> FindBoolResource(std::string_view text, std::string_view key);
bool GrabDesktopImages(const std::optional<std::string>& userFile,
                       const std::optional<std::string>& appDefaults);

}  // namespace kivo::x11
