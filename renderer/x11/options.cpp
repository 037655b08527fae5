// kivo-comets' options: one table of the show's settings drives the parser,
// the defaults and --help (and a test holds kivo-comets.xml to it).
#include "renderer/x11/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <limits>

#include "settings/install_folder.h"

namespace kivo::x11 {

using settings::SettingsRecord;

// The hack's own defaults are livelier than the Windows first-run values (one
// small comet, no fires): in a list beside two hundred other hacks it should
// show what it does at once.
const std::array<SettingOption, kSettingOptionCount> kSettingOptions = {{
    {"count", "Number of comets", OptionKind::Number, &SettingsRecord::DozodCount, nullptr, 1, 50,
     12, true, "Few", "Many"},
    {"trail-color", "Trail colour", OptionKind::Colour, &SettingsRecord::TrailColor, nullptr, 0,
     0xFFFFFF, 0xFFA028, true, nullptr, nullptr},
    {"marks", "Marks stay for (seconds)", OptionKind::Number, &SettingsRecord::MarksSeconds,
     nullptr, 0, 360, 60, true, "None", "Six minutes"},
    {"fires", "Fires burn for (seconds)", OptionKind::Number, &SettingsRecord::FireSeconds, nullptr,
     0, 30, 10, true, "None", "Thirty seconds"},
    {"shake", "Screen shake", OptionKind::Flag, nullptr, &SettingsRecord::ScreenShake, 0, 1, 0,
     true, nullptr, nullptr},
    {"sound", "Sound (Windows only)", OptionKind::Flag, nullptr, &SettingsRecord::Sound, 0, 1, 0,
     false, nullptr, nullptr},
    {"speed", "Comet speed", OptionKind::Number, &SettingsRecord::DovuvOpeed, nullptr, 1, 10, 5,
     true, "Slow", "Fast"},
    {"constant-speed", "Constant speed", OptionKind::Flag, nullptr, &SettingsRecord::ConstantSpeed,
     0, 1, 0, true, nullptr, nullptr},
    {"size", "Comet sizes", OptionKind::Number, &SettingsRecord::DovuvOize, nullptr, 1, 5, 3, true,
     "Small", "Large"},
    {"same-size", "Same size", OptionKind::Flag, nullptr, &SettingsRecord::SameSize, 0, 1, 0, true,
     nullptr, nullptr},
    {"comet-color", "Comet colour", OptionKind::Colour, &SettingsRecord::DozodColor, nullptr, 0,
     0xFFFFFF, 0xFFDC78, true, nullptr, nullptr},
    {"random-colors", "Random colours", OptionKind::Flag, nullptr, &SettingsRecord::RandomColors, 0,
     1, 1, true, nullptr, nullptr},
    {"force-resolution", "Force a resolution (Windows only)", OptionKind::Flag, nullptr,
     &SettingsRecord::ForceResolution, 0, 1, 0, false, nullptr, nullptr},
    {"resolution", "Resolution to force (Windows only)", OptionKind::Number, nullptr,
     &SettingsRecord::ResolutionIndex, -1, 4, -1, false, "None", "1600x1200"},
}};

namespace {

// A swatch (0x00BBGGRR) and 0xRRGGBB are each other's byte mirror.
constexpr int32_t MirrorBytes(int32_t c) {
    const uint32_t u = static_cast<uint32_t>(c);
    return static_cast<int32_t>(((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF));
}

std::string Dashed(std::string_view name) {
    std::string s(1, '-');
    s.append(name);  // not "-" + std::string(name): GCC 12 -O3 sees a false overlap there
    return s;
}

std::optional<int64_t> ParseWhole(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

// A window id as xscreensaver writes it ("0x1a00007") or in decimal.
std::optional<unsigned long> ParseWindowId(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, base);
    if (text.empty() || ec != std::errc() || ptr != end || v == 0) return std::nullopt;
    return v;
}

const SettingOption* FindSetting(std::string_view name) {
    for (const SettingOption& o : kSettingOptions) {
        if (name == o.name) return &o;
    }
    return nullptr;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

SettingsRecord HackDefaults() {
    SettingsRecord r;
    for (const SettingOption& o : kSettingOptions) SetOptionValue(o, r, o.hackDefault);
    return r;
}

int32_t OptionValue(const SettingOption& o, const SettingsRecord& r) {
    const int32_t raw = o.i32 ? r.*(o.i32) : r.*(o.i16);
    return o.kind == OptionKind::Colour ? MirrorBytes(raw) : raw;
}

void SetOptionValue(const SettingOption& o, SettingsRecord& r, int32_t value) {
    if (o.kind == OptionKind::Colour) value = MirrorBytes(value);
    if (o.i32) {
        r.*(o.i32) = value;
    } else {
        r.*(o.i16) = static_cast<int16_t>(value);
    }
}

std::optional<int32_t> ParseColour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    int32_t v = 0;
    for (char c : text.substr(1)) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        const int digit = std::isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        v = v * 16 + digit;
    }
    return v;
}

std::string FormatColour(int32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(rgb) & 0xFFFFFFu);
    return text;
}

ParseResult ParseCommandLine(const std::vector<std::string_view>& args) {
    ParseResult result;
    CommandLine& line = result.line;
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            return fail("unexpected argument \"" + std::string(arg) + "\" (see --help)");
        }
        std::optional<std::string_view> inlineValue;
        if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const std::string shown(arg);  // as typed, for messages
        arg.remove_prefix(arg[1] == '-' ? 2 : 1);
        // The option's value: after "=", or the next argument.
        auto value = [&]() -> std::optional<std::string_view> {
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        auto noValue = [&]() {
            return inlineValue ? std::optional<std::string>(shown + " takes no value")
                               : std::nullopt;
        };

        std::optional<std::string> error;
        if (arg == "help" || arg == "h") {
            line.help = true;
            error = noValue();
        } else if (arg == "root") {
            line.mode = WindowMode::Root;
            error = noValue();
        } else if (arg == "window") {
            line.mode = WindowMode::OwnWindow;
            error = noValue();
        } else if (arg == "fps" || arg == "no-fps") {
            line.fps = arg == "fps";
            error = noValue();
        } else if (arg == "shm" || arg == "no-shm") {
            line.useShm = arg == "shm";
            error = noValue();
        } else if (arg == "verbose") {
            line.verbose = true;
            error = noValue();
        } else if (arg == "install") {
            line.install = true;
            error = noValue();
        } else if (arg == "window-id" || arg == "delay" || arg == "visual" || arg == "display" ||
                   arg == "settings") {
            const auto v = value();
            if (!v) return fail(shown + " needs a value");
            if (arg == "window-id") {
                const auto id = ParseWindowId(*v);
                if (!id)
                    return fail(shown + " needs a window id such as 0x1a00007, not \"" +
                                std::string(*v) + "\"");
                line.mode = WindowMode::WindowId;
                line.windowId = *id;
            } else if (arg == "delay") {
                const auto d = ParseWhole(*v);
                if (!d || *d < 0 || *d > 10'000'000) {
                    return fail(shown + " needs microseconds from 0 to 10000000, not \"" +
                                std::string(*v) + "\"");
                }
                line.delayMicros = static_cast<int>(*d);
            } else if (arg == "visual") {
                line.visual = std::string(*v);
            } else if (arg == "display") {
                line.display = std::string(*v);
            } else {
                if (v->empty()) return fail(shown + " needs a file name");
                line.settingsPath = std::string(*v);
            }
        } else {
            const bool negated = arg.substr(0, 3) == "no-";
            const SettingOption* o = FindSetting(negated ? arg.substr(3) : arg);
            if (!o || (negated && o->kind != OptionKind::Flag)) {
                return fail("unknown option " + shown + " (see --help)");
            }
            if (o->kind == OptionKind::Flag) {
                line.settings.emplace_back(o, negated ? 0 : 1);
                error = noValue();
            } else {
                const auto v = value();
                if (!v) return fail(shown + " needs a value");
                if (o->kind == OptionKind::Colour) {
                    const auto c = ParseColour(*v);
                    if (!c) {
                        return fail(shown + " needs a colour as #rrggbb, not \"" + std::string(*v) +
                                    "\"");
                    }
                    line.settings.emplace_back(o, *c);
                } else {
                    const auto n = ParseWhole(*v);
                    if (!n || *n < o->min || *n > o->max) {
                        return fail(shown + " needs a whole number from " + std::to_string(o->min) +
                                    " to " + std::to_string(o->max) + ", not \"" + std::string(*v) +
                                    "\"");
                    }
                    line.settings.emplace_back(o, static_cast<int32_t>(*n));
                }
            }
        }
        if (error) return fail(*error);
    }
    return result;
}

SettingsRecord ApplySettingOptions(const CommandLine& line, SettingsRecord base) {
    for (const auto& [option, value] : line.settings) SetOptionValue(*option, base, value);
    return base;
}

SettingsFileLoad LoadSettingsFile(const std::string& path, const std::optional<std::string>& bytes,
                                  const std::string& readError) {
    SettingsFileLoad load;
    const std::string prefix = std::string(kProgramName) + ": settings file \"" + path + "\": ";
    if (!bytes) {
        // As the dialog does when it cannot open the file: first-run values.
        load.message = prefix + readError + "; using the first-run values";
        return load;
    }
    const settings::LoadResult r = settings::ReadSettings(*bytes);
    load.record = r.record;
    load.ok = r.status == settings::LoadStatus::Ok;
    if (!load.ok) {
        load.message = prefix + r.why + "; " + std::to_string(r.appliedSteps) + " of " +
                       std::to_string(settings::kApplyStepCount) +
                       " settings taken from the file, first-run values for the rest";
    }
    return load;
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes,
                                         std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be opened";
        return std::nullopt;
    }
    std::string bytes;
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        const auto got = static_cast<size_t>(in.gcount());
        if (bytes.size() + got > maxBytes) {
            error = "is larger than " + std::to_string(maxBytes) + " bytes";
            return std::nullopt;
        }
        bytes.append(chunk, got);
    }
    if (in.bad()) {
        error = "could not be read";
        return std::nullopt;
    }
    return bytes;
}

std::string UsageText() {
    std::string s = std::string("usage: ") + kProgramName +
                    " [-root | -window | -window-id ID] [-fps] [-delay USEC]\n"
                    "                   [--settings FILE] [setting options...]\n"
                    "\n"
                    "Burning comets cross the desktop, crash into it and leave fires and\n"
                    "scorch marks behind. A hack for xscreensaver.\n"
                    "\n"
                    "  -root              draw on $XSCREENSAVER_WINDOW, or the root window\n"
                    "  -window            draw in a window of its own (the default)\n"
                    "  -window-id ID      draw in the window ID (0x... or decimal)\n"
                    "  -fps               show the frame rate on the picture\n"
                    "  -delay USEC        pause between frames in microseconds (30000)\n"
                    "  -install, -visual NAME\n"
                    "                     accepted; the hack draws with the window's visual\n"
                    "  -display NAME      the X display to use\n"
                    "  -no-shm            send frames over the connection, not shared memory\n"
                    "  -verbose           say what is happening on standard error\n";
    // The Windows settings file's name, ASCII, as the install folder has it.
    const std::string windowsFile(settings::kSettingsFile.begin(), settings::kSettingsFile.end());
    s += "  --settings FILE    start from a Windows \"" + windowsFile +
         "\" instead of the\n"
         "                     defaults below; a file that fails to load gives what\n"
         "                     the Windows dialog shows for it\n"
         "\n"
         "Settings (options given on the command line win over --settings). The\n"
         "defaults are this hack's own, livelier than the Windows first-run values\n"
         "shown in brackets:\n";
    const SettingsRecord firstRun;
    for (const SettingOption& o : kSettingOptions) {
        std::string form;
        std::string def;
        std::string windows;
        switch (o.kind) {
            case OptionKind::Number:
                form = Dashed(o.name) + " N";
                def = std::to_string(o.hackDefault);
                windows = std::to_string(OptionValue(o, firstRun));
                break;
            case OptionKind::Flag:
                form = Dashed(o.name) + ", -no-" + o.name;
                def = o.hackDefault ? "on" : "off";
                windows = OptionValue(o, firstRun) ? "on" : "off";
                break;
            case OptionKind::Colour:
                form = Dashed(o.name) + " #RRGGBB";
                def = FormatColour(o.hackDefault);
                windows = FormatColour(OptionValue(o, firstRun));
                break;
        }
        // The label in a column of its own; a long option name gets a line to itself.
        constexpr size_t kColumn = 30;
        std::string row = "  " + form;
        if (row.size() + 1 > kColumn) row += "\n";
        row.resize(row.size() < kColumn ? kColumn : row.size() + kColumn, ' ');
        row += o.label;
        if (o.kind == OptionKind::Number) {
            row += ", " + std::to_string(o.min) + " to " + std::to_string(o.max);
        }
        row += ": " + def + " [" + windows + "]";
        if (!o.appliesOnLinux) row += "; no effect on Linux";
        s += row + "\n";
    }
    s += "\n"
         "Sound and the forced resolution belong to the Windows programs: the hack\n"
         "accepts them, so that one command line serves both, and ignores them.\n"
         "The desktop shows behind the comets when xscreensaver grabbed it and\n"
         "grabDesktopImages is on in ~/.xscreensaver; otherwise a night sky does.\n";
    return s;
}

std::optional<bool> FindBoolResource(std::string_view text, std::string_view key) {
    std::optional<bool> found;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view lineText = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        lineText = Trim(lineText);
        if (lineText.empty() || lineText[0] == '!' || lineText[0] == '#') continue;
        const size_t colon = lineText.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = Trim(lineText.substr(0, colon));
        // A resource line may be qualified: "*key", "XScreenSaver.key", "XScreenSaver*key".
        if (const size_t sep = name.find_last_of(".*"); sep != std::string_view::npos) {
            const std::string_view qualifier = name.substr(0, sep);
            if (!qualifier.empty() && qualifier != "XScreenSaver" && qualifier != "xscreensaver") {
                continue;
            }
            name = name.substr(sep + 1);
        }
        if (name != key) continue;
        const std::string v = Lower(Trim(lineText.substr(colon + 1)));
        if (v == "true" || v == "on" || v == "yes" || v == "1") {
            found = true;
        } else if (v == "false" || v == "off" || v == "no" || v == "0") {
            found = false;
        }
        // Anything else leaves the key unset, as a resource that does not convert.
    }
    return found;
}

bool GrabDesktopImages(const std::optional<std::string>& userFile,
                       const std::optional<std::string>& appDefaults) {
    constexpr std::string_view kKey = "grabDesktopImages";
    if (userFile) {
        if (const auto v = FindBoolResource(*userFile, kKey)) return *v;
    }
    if (appDefaults) {
        if (const auto v = FindBoolResource(*appDefaults, kKey)) return *v;
    }
    return false;
}

}  // namespace kivo::x11
