// kivo-comets' options: the settings table (settings/settings_table.h) drives
// the parser, the defaults and --help (and a test holds kivo-comets.xml to it).
#include "renderer/x11/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "settings/install_folder.h"

namespace kivo::x11 {

using settings::kSettings;
using settings::SettingInfo;
using settings::SettingsRecord;

namespace {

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

const SettingInfo* FindSetting(std::string_view option) {
    for (const SettingInfo& s : kSettings) {
        if (option == s.hack.option) return &s;
    }
    return nullptr;
}

// The list's entries are plain ASCII.
std::string Narrow(std::wstring_view text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Opens `path` for reading only if it is a regular file: a FIFO would block
// the open or the read, a device might never end. -1 and why otherwise.
int OpenRegularFile(const std::string& path, std::string& error) {
    // O_NONBLOCK: opening a FIFO with no writer returns at once instead of waiting.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::string("cannot be opened: ") + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
        close(fd);
        return -1;
    }
    return fd;
}

// Reads up to `limit` bytes from `fd` and closes it; false and why on a failed read.
bool ReadUpTo(int fd, size_t limit, std::string& bytes, std::string& error) {
    bytes.clear();
    char chunk[1 << 16];
    bool ok = true;
    while (bytes.size() < limit) {
        const ssize_t got = read(fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("cannot be read: ") + std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    close(fd);  // read-only: nothing to lose if closing fails
    return ok;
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

OptionKind KindOf(const SettingInfo& s) {
    switch (s.control.kind) {
        case settings::ControlKind::CheckBox:
            return OptionKind::Flag;
        case settings::ControlKind::Swatch:
            return OptionKind::Colour;
        case settings::ControlKind::Slider:
        case settings::ControlKind::List:
            break;
    }
    return OptionKind::Number;
}

SettingsRecord HackDefaults() {
    SettingsRecord r;
    for (const SettingInfo& s : kSettings) s.member.Set(r, s.hack.hackDefault);
    return r;
}

std::optional<int32_t> ParseColour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    unsigned channels[3] = {};  // red, green, blue as written; unsigned takes no sign
    for (int k = 0; k < 3; ++k) {
        const char* hex = text.data() + 1 + 2 * k;
        const auto [ptr, ec] = std::from_chars(hex, hex + 2, channels[k], 16);
        if (ec != std::errc() || ptr != hex + 2) return std::nullopt;
    }
    return settings::PackedColour(static_cast<int>(channels[0]), static_cast<int>(channels[1]),
                                  static_cast<int>(channels[2]));
}

std::string FormatColour(int32_t packed) {
    const auto c = static_cast<uint32_t>(packed);
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c & 0xFFu, (c >> 8) & 0xFFu,
                  (c >> 16) & 0xFFu);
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
            const SettingInfo* o = FindSetting(negated ? arg.substr(3) : arg);
            if (!o || (negated && KindOf(*o) != OptionKind::Flag)) {
                return fail("unknown option " + shown + " (see --help)");
            }
            if (KindOf(*o) == OptionKind::Flag) {
                line.settings.emplace_back(o, negated ? 0 : 1);
                error = noValue();
            } else {
                const auto v = value();
                if (!v) return fail(shown + " needs a value");
                if (KindOf(*o) == OptionKind::Colour) {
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
    for (const auto& [setting, value] : line.settings) setting->member.Set(base, value);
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

std::optional<std::string> ReadSettingsFileBytes(const std::string& path, std::string& error) {
    const int fd = OpenRegularFile(path, error);
    if (fd < 0) return std::nullopt;
    std::string first;
    if (!ReadUpTo(fd, settings::kSettingsReadBytes + 1, first, error)) return std::nullopt;
    return std::string(settings::KeptSettingsBytes(first));
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes,
                                         std::string& error) {
    const int fd = OpenRegularFile(path, error);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    if (!ReadUpTo(fd, maxBytes + 1, bytes, error)) return std::nullopt;
    if (bytes.size() > maxBytes) {
        error = "is larger than " + std::to_string(maxBytes) + " bytes";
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
    s += "  --settings FILE    start from a Windows \"";
    s += windowsFile;
    s += "\" instead of the\n"
         "                     defaults below; a file that fails to load gives what\n"
         "                     the Windows dialog shows for it\n"
         "\n"
         "Settings (options given on the command line win over --settings). The\n"
         "defaults are this hack's own, livelier than the Windows first-run values\n"
         "shown in brackets:\n";
    // A value as --help shows it.
    auto shown = [](const SettingInfo& o, int32_t value) {
        switch (KindOf(o)) {
            case OptionKind::Flag:
                return std::string(value ? "on" : "off");
            case OptionKind::Colour:
                return FormatColour(value);
            case OptionKind::Number:
                break;
        }
        return std::to_string(value);
    };
    constexpr size_t kColumn = 30;  // where labels and help start
    const std::string indent(kColumn, ' ');
    for (const SettingInfo& o : kSettings) {
        std::string form = Dashed(o.hack.option);
        switch (KindOf(o)) {
            case OptionKind::Number:
                form += " N";
                break;
            case OptionKind::Flag:
                form += ", -no-" + std::string(o.hack.option);
                break;
            case OptionKind::Colour:
                form += " #RRGGBB";
                break;
        }
        // The label in a column of its own; a long option name gets a line to itself.
        std::string row = "  " + form;
        if (row.size() + 1 > kColumn) row += "\n";
        row.resize(row.size() < kColumn ? kColumn : row.size() + kColumn, ' ');
        row += o.hack.label;
        if (KindOf(o) == OptionKind::Number) {
            row += ", " + std::to_string(o.min) + " to " + std::to_string(o.max);
        }
        row += ": " + shown(o, o.hack.hackDefault) + " [" +
               shown(o, o.member.Get(settings::kDesignValues)) + "]";
        if (!o.hack.appliesOnLinux) row += "; no effect on Linux";
        s += row + "\n" + indent + o.hack.help + "\n";
        if (o.control.kind == settings::ControlKind::List) {
            // The list's entries by position, within 79 columns.
            std::string line = indent;
            for (size_t i = 0; i < settings::kResolutions.size(); ++i) {
                const std::string entry = std::to_string(i) + " " +
                                          Narrow(settings::kResolutions[i].text) +
                                          (i + 1 < settings::kResolutions.size() ? "," : "");
                if (line.size() > indent.size() && line.size() + 1 + entry.size() > 79) {
                    s += line + "\n";
                    line = indent;
                }
                line += (line.size() > indent.size() ? " " : "") + entry;
            }
            s += line + "\n";
        }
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
