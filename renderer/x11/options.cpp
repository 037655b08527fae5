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
#include <iterator>

#include "settings/install_folder.h"

namespace kivo::x11 {

using settings::kSettings;
using settings::SettingInfo;
using settings::SettingsRecord;

namespace {

// Prefixes the single dash that --help and error messages show, so the option "count" becomes
// "-count".
std::string Dashed(std::string_view name) {
    std::string s(1, '-');
    s.append(name);  // not "-" + std::string(name): GCC 12 -O3 sees a false overlap there
    return s;
}

// Returns a number only when the whole text is one: from_chars takes no leading '+', so one is
// dropped first. "+12" gives 12 and "-3" gives -3, while "+", "", "12x" and a value too large for
// int64_t give nothing.
std::optional<int64_t> ParseWhole(std::string_view text) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

// Linear search of the settings table by option name without its dashes; the first entry that
// matches is returned, and null means no setting has that name.
const SettingInfo* FindSetting(std::string_view option) {
    for (const SettingInfo& s : kSettings) {
        if (option == s.hack.option) return &s;
    }
    return nullptr;
}

// The list's entries are plain ASCII.
std::string Narrow(std::wstring_view text) {
    std::string out;
    // Each character below 0x80 is kept as its byte and any other becomes '?', one byte per
    // character.
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Opens `path` for reading only if it is a regular file: a FIFO would block
// the open or the read, a device might never end. -1 and why otherwise.
int OpenRegularFile(const std::string& path, std::string& error) {
    // O_NONBLOCK: opening a FIFO with no writer returns at once instead of waiting.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Both failure paths leave `error` as the reason and own no descriptor.
    if (fd < 0) {
        error = std::string("cannot be opened: ") + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // The type is tested on the opened descriptor, not the path, so the checked file is the one
    // that will be read.
    if (fstat(fd, &st) != 0) {
        error = std::string("cannot be read: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        // A folder gets its own wording because it is the commonest wrong path; FIFOs, devices and
        // sockets share the other message.
        error = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
        close(fd);
        return -1;
    }
    // O_NONBLOCK stays set, which does not change reads of a regular file.
    return fd;
}

// Reads up to `limit` bytes from `fd` and closes it; false and why on a failed read.
bool ReadUpTo(int fd, size_t limit, std::string& bytes, std::string& error) {
    bytes.clear();
    // 64 KiB on the stack per call; each read is capped by the room left, so `bytes` never grows
    // past `limit`.
    char chunk[1 << 16];
    bool ok = true;
    while (bytes.size() < limit) {
        const ssize_t got = read(fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
        // A read cut short by a signal is retried rather than treated as a failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::string("cannot be read: ") + std::strerror(errno);
            ok = false;
            break;
        }
        // End of file ends the loop early with ok still true, so a short file is not an error.
        if (got == 0) break;
        bytes.append(chunk, static_cast<size_t>(got));
    }
    // Every path closes `fd`, success or failure, so callers never close it themselves.
    close(fd);  // read-only: nothing to lose if closing fails
    return ok;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    // '\r' is stripped too, so files with CRLF line ends match; newlines never reach here because
    // lines are split on '\n' first.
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
    // Sliders and lists both yield Number: a list's value is its entry's position, parsed and
    // range-checked like any slider.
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
    // Starts from a default-constructed record and overwrites each table setting with the hack's
    // own default, not the Windows first-run value in kDesignValues.
    for (const SettingInfo& s : kSettings) s.member.Set(r, s.hack.hackDefault);
    return r;
}

std::optional<int32_t> ParseColour(std::string_view text) {
    // Only "#rgb" and "#rrggbb" pass; the length is checked before text[0] is read, so empty text
    // is safe here.
    if ((text.size() != 7 && text.size() != 4) || text[0] != '#') return std::nullopt;
    const size_t digits = (text.size() - 1) / 3;  // a channel's hex digits: 1 or 2
    unsigned channels[3] = {};  // red, green, blue as written; unsigned takes no sign
    for (size_t k = 0; k < 3; ++k) {
        const char* hex = text.data() + 1 + digits * k;
        // Each channel must be exactly its digits in hex; an unsigned target makes from_chars
        // reject a '-' sign.
        const auto [ptr, ec] = std::from_chars(hex, hex + digits, channels[k], 16);
        if (ec != std::errc() || ptr != hex + digits) return std::nullopt;
        // A one-digit channel is shifted, not doubled, as X reads #rgb: "#f80" gives 0xf0, 0x80,
        // 0x00, that is #f08000.
        if (digits == 1) channels[k] <<= 4;
    }
    return settings::PackedColour(static_cast<int>(channels[0]), static_cast<int>(channels[1]),
                                  static_cast<int>(channels[2]));
}

int32_t PackedFromX(unsigned short red, unsigned short green, unsigned short blue) {
    // X colour channels are 16 bits; keeping the high byte maps 0xffff to 0xff and 0x8080 to 0x80.
    return settings::PackedColour(red >> 8, green >> 8, blue >> 8);
}

std::optional<unsigned long> ParseWindowId(std::string_view text) {
    int base = 10;
    // Hex only with at least one digit after "0x"; a bare "0x" is read in base 10, stops at the
    // 'x' and is rejected because the text is not fully consumed.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, base);
    // Zero and ids above kMaxWindowId are refused even when they parse, as are signs and trailing
    // characters.
    if (text.empty() || ec != std::errc() || ptr != end || v == 0 || v > kMaxWindowId) {
        return std::nullopt;
    }
    return static_cast<unsigned long>(v);
}

EnvironmentWindow ParseEnvironmentWindow(const char* text) {
    EnvironmentWindow out;
    // An unset or empty variable is no error: both id and error stay empty, and the caller falls
    // back to the root window.
    if (!text || !*text) return out;
    out.id = ParseWindowId(text);
    if (!out.id) {
        out.error = std::string("XSCREENSAVER_WINDOW is \"") + text +
                    "\", not a window id such as 0x1a00007 (from 0x1 to 0x1fffffff)";
    }
    return out;
}

std::string UnknownColourMessage(const SettingInfo& setting, const std::string& name) {
    return Dashed(setting.hack.option) + ": \"" + name +
           "\" is no colour the X server knows (a name such as \"orange\", or #rgb or "
           "#rrggbb)";
}

std::string ResolveColourNames(
    CommandLine& line, const std::function<std::optional<int32_t>(const std::string&)>& lookUp) {
    for (SettingValue& v : line.settings) {
        if (v.colourName.empty()) continue;
        const std::optional<int32_t> c = lookUp(v.colourName);
        if (!c) return UnknownColourMessage(*v.setting, v.colourName);
        // Clearing the name marks the entry resolved; ApplySettingOptions applies only entries
        // with an empty name.
        v.value = *c;
        v.colourName.clear();
    }
    return {};
}

std::string ExpandHome(const std::string& path, const std::string& home) {
    // Only "~" and "~/..." are expanded; "~user/x" and paths with a tilde elsewhere come back
    // unchanged.
    if (path == "~") return home;
    if (path.rfind("~/", 0) == 0) {
        // "~/x" with home "/" is "/x", not "//x".
        std::string out = home;
        while (!out.empty() && out.back() == '/') out.pop_back();
        // substr(1) keeps the slash: "~/x" with home "/home/a/" gives "/home/a/x".
        return out + path.substr(1);
    }
    return path;
}

std::string FormatColour(int32_t packed) {
    // Red is read from the low byte and blue from the third, so a packed value with red 0xf0 and
    // green 0x80 prints as "#f08000".
    const auto c = static_cast<uint32_t>(packed);
    // Eight bytes hold '#', six hex digits and the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c & 0xFFu, (c >> 8) & 0xFFu,
                  (c >> 16) & 0xFFu);
    return text;
}

ParseResult ParseCommandLine(const std::vector<std::string_view>& args) {
    // Parses in one pass and stops at the first error; `result.line` keeps whatever was parsed
    // before it. Setting values are only recorded here, and colour names are resolved later by
    // ResolveColourNames.
    ParseResult result;
    CommandLine& line = result.line;
    // Hands back a copy of the result with the message set, so each failure is a single return
    // statement.
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Anything not starting with '-' is refused, including a lone "-", so there are no
        // positional arguments.
        if (arg.size() < 2 || arg[0] != '-') {
            return fail("unexpected argument \"" + std::string(arg) + "\" (see --help)");
        }
        std::optional<std::string_view> inlineValue;
        // Splits at the first '=' only: "--trail-color=#f80" gives the option "--trail-color" and
        // the value "#f80".
        if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        const std::string shown(arg);  // as typed, for messages
        // One or two leading dashes are accepted alike, so "-count" and "--count" name the same
        // option.
        arg.remove_prefix(arg[1] == '-' ? 2 : 1);
        // The option's value: after "=", or the next argument.
        auto value = [&]() -> std::optional<std::string_view> {
            if (inlineValue) return inlineValue;
            // The next argument is taken even if it starts with a dash, so "-display -root" sets
            // the display to "-root". Advancing `i` here keeps the outer loop from reading it
            // again.
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        auto noValue = [&]() {
            // A switch written with "=" is refused: "-fps=1" gives "-fps takes no value".
            return inlineValue ? std::optional<std::string>(shown + " takes no value")
                               : std::nullopt;
        };

        std::optional<std::string> error;
        if (arg == "help" || arg == "h") {
            line.help = true;
            error = noValue();
        } else if (arg == "man") {
            line.man = true;
            error = noValue();
        } else if (arg == "root") {
            // The three window modes share `line.mode`, so the last of -root, -window and
            // -window-id wins.
            line.mode = WindowMode::Root;
            error = noValue();
        } else if (arg == "window") {
            line.mode = WindowMode::OwnWindow;
            error = noValue();
        } else if (arg == "fps" || arg == "no-fps") {
            // Both spellings share one branch; the last one given sets the field.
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
                if (!id) {
                    return fail(shown + " needs a window id such as 0x1a00007 (from 0x1 to " +
                                "0x1fffffff), not \"" + std::string(*v) + "\"");
                }
                line.mode = WindowMode::WindowId;
                line.windowId = *id;
            } else if (arg == "delay") {
                const auto d = ParseWhole(*v);
                // The range is checked on the 64-bit value before the cast, so the int conversion
                // cannot overflow.
                if (!d || *d < 0 || *d > 10'000'000) {
                    return fail(shown + " needs microseconds from 0 to 10000000, not \"" +
                                std::string(*v) + "\"");
                }
                line.delayMicros = static_cast<int>(*d);
            } else if (arg == "visual") {
                // The visual name is only stored; the help text says the hack draws with the
                // window's own visual.
                line.visual = std::string(*v);
            } else if (arg == "display") {
                line.display = std::string(*v);
            } else {
                // "--settings=" or an empty next argument is refused rather than read as a path.
                if (v->empty()) return fail(shown + " needs a file name");
                line.settingsPath = std::string(*v);
            }
        } else {
            const bool negated = arg.substr(0, 3) == "no-";
            const SettingInfo* o = FindSetting(negated ? arg.substr(3) : arg);
            // "no-" is accepted only in front of a flag; "-no-count" is reported as an unknown
            // option.
            if (!o || (negated && KindOf(*o) != OptionKind::Flag)) {
                return fail("unknown option " + shown + " (see --help)");
            }
            if (KindOf(*o) == OptionKind::Flag) {
                // Flags are recorded as 0 or 1 in command-line order, repeats included;
                // ApplySettingOptions applies them in that order, so the last one wins.
                line.settings.push_back({o, negated ? 0 : 1, {}});
                error = noValue();
            } else {
                const auto v = value();
                if (!v) return fail(shown + " needs a value");
                if (KindOf(*o) == OptionKind::Colour) {
                    // "#..." is checked here; a name waits for the X server's
                    // colour database, once the display is open.
                    const bool printable = std::all_of(v->begin(), v->end(), [](char c) {
                        // Control characters and DEL are refused, but bytes from 0x80 up pass, so
                        // a UTF-8 name reaches the X server unchanged.
                        return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
                    });
                    const auto c = ParseColour(*v);
                    // Empty text and a malformed "#..." fail now; any other printable text is kept
                    // as a possible colour name.
                    if (v->empty() || !printable || (v->front() == '#' && !c)) {
                        return fail(shown + " needs a colour: a name such as \"orange\", or " +
                                    "#rgb or #rrggbb, not \"" + std::string(*v) + "\"");
                    }
                    // A hex colour is stored with its packed value and no name. A name is stored
                    // with a placeholder 0 and the text, which marks it for ResolveColourNames.
                    line.settings.push_back({o, c.value_or(0), c ? "" : std::string(*v)});
                } else {
                    const auto n = ParseWhole(*v);
                    // Bounds come from the setting's own table entry; a list's bounds cover its
                    // positions.
                    if (!n || *n < o->min || *n > o->max) {
                        return fail(shown + " needs a whole number from " + std::to_string(o->min) +
                                    " to " + std::to_string(o->max) + ", not \"" + std::string(*v) +
                                    "\"");
                    }
                    line.settings.push_back({o, static_cast<int32_t>(*n), {}});
                }
            }
        }
        if (error) return fail(*error);
    }
    return result;
}

// `base` is a copy, typically from the settings file or HackDefaults, so the caller's record is
// not changed. Any entry still holding an unresolved colour name is skipped.
SettingsRecord ApplySettingOptions(const CommandLine& line, SettingsRecord base) {
    for (const SettingValue& v : line.settings) {
        if (v.colourName.empty()) v.setting->member.Set(base, v.value);
    }
    return base;
}

SettingsFileLoad LoadSettingsFile(const std::string& path, const std::optional<std::string>& bytes,
                                  const std::string& readError) {
    SettingsFileLoad load;
    const std::string prefix = std::string(kProgramName) + ": settings file \"" + path + "\": ";
    // No bytes means reading failed; `readError` gives the reason, and record and ok stay as
    // SettingsFileLoad initialises them.
    if (!bytes) {
        // As the dialog does when it cannot open the file: first-run values.
        load.message = prefix + readError + "; using the first-run values";
        return load;
    }
    const settings::LoadResult r = settings::ReadSettings(*bytes);
    // The record is kept even on failure, since ReadSettings reports how many of its apply steps
    // it completed before stopping.
    load.record = r.record;
    load.ok = r.status == settings::LoadStatus::Ok;
    if (!load.ok) {
        // The message says how far loading got, as in "5 of 9 settings taken from the file", when
        // not every step applied.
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
    // One byte beyond settings::kSettingsReadBytes is read, so KeptSettingsBytes can see that the
    // file is longer than that. Unlike ReadWholeFile, a longer file is not an error here.
    if (!ReadUpTo(fd, settings::kSettingsReadBytes + 1, first, error)) return std::nullopt;
    return std::string(settings::KeptSettingsBytes(first));
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes,
                                         std::string& error) {
    const int fd = OpenRegularFile(path, error);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    // Reading one byte past the limit tells "exactly maxBytes" from "more": with maxBytes 100, 100
    // bytes pass and 101 fail.
    if (!ReadUpTo(fd, maxBytes + 1, bytes, error)) return std::nullopt;
    if (bytes.size() > maxBytes) {
        error = "is larger than " + std::to_string(maxBytes) + " bytes";
        return std::nullopt;
    }
    return bytes;
}

namespace {

// The options every hack takes, as --help and the manual page show them.
struct GenericOption {
    // Several options share a row separated by commas; an upper-case word is the value, which
    // RoffForm sets in italics.
    const char* form;  // "-window-id ID"
    const char* what;
};
// Rows print in this order in both --help and the manual page.
constexpr GenericOption kGenericOptions[] = {
    {"-root", "draw on $XSCREENSAVER_WINDOW, or the root window"},
    {"-window", "draw in a window of its own (the default)"},
    {"-window-id ID", "draw in the window ID (0x... or decimal)"},
    {"-fps", "show the frame rate on the picture"},
    {"-delay USEC", "pause between frames in microseconds (30000)"},
    {"-install, -visual NAME", "accepted; the hack draws with the window's visual"},
    {"-display NAME", "the X display to use"},
    {"-no-shm", "send frames over the connection, not shared memory"},
    {"-verbose", "say what is happening on standard error"},
    {"--settings FILE",
     "start from a Windows \"{settings file}\" instead of the defaults below (a leading ~/ "
     "is the home folder); a file that fails to load gives what the Windows dialog shows for "
     "it"},
};

// What an option does, with the Windows settings file named as the install folder
// names it.
std::string WhatItDoes(const GenericOption& g) {
    std::string what = g.what;
    constexpr std::string_view kPlace = "{settings file}";
    // Only the first "{settings file}" is replaced with the file name from the install folder.
    const size_t at = what.find(kPlace);
    if (at != std::string::npos) {
        what.replace(at, kPlace.size(),
                     std::string(settings::kSettingsFile.begin(), settings::kSettingsFile.end()));
    }
    return what;
}

// A setting's option as written: "-count N", "-shake, -no-shake", "-trail-color COLOUR".
std::string SettingForm(const SettingInfo& o) {
    std::string form = Dashed(o.hack.option);
    // The form follows the kind, so flags show their "-no-" spelling and lists show " N" like
    // sliders.
    switch (KindOf(o)) {
        case OptionKind::Number:
            form += " N";
            break;
        case OptionKind::Flag:
            form += ", -no-" + std::string(o.hack.option);
            break;
        case OptionKind::Colour:
            form += " COLOUR";
            break;
    }
    return form;
}

// A value as --help and the manual page show it.
std::string Shown(const SettingInfo& o, int32_t value) {
    switch (KindOf(o)) {
        case OptionKind::Flag:
            // Any non-zero flag value prints as "on".
            return value ? "on" : "off";
        case OptionKind::Colour:
            return FormatColour(value);
        case OptionKind::Number:
            break;
    }
    return std::to_string(value);
}

// "Number of comets, 1 to 50: 12 [1]", the label with the range, the hack's
// default and the Windows first-run value.
std::string SettingSummary(const SettingInfo& o) {
    // The bracketed value is the Windows first-run one from kDesignValues; the value before it is
    // the hack's own default.
    std::string row = o.hack.label;
    if (KindOf(o) == OptionKind::Number) {
        row += ", " + std::to_string(o.min) + " to " + std::to_string(o.max);
    }
    row += ": " + Shown(o, o.hack.hackDefault) + " [" +
           Shown(o, o.member.Get(settings::kDesignValues)) + "]";
    // Settings the Linux hack ignores still get a row, marked as having no effect.
    if (!o.hack.appliesOnLinux) row += "; no effect on Linux";
    return row;
}

// The list's entries by position: "0 640x480", ...
std::vector<std::string> ListEntries() {
    std::vector<std::string> entries;
    for (size_t i = 0; i < settings::kResolutions.size(); ++i) {
        // The leading number is the value a list setting takes on the command line.
        entries.push_back(std::to_string(i) + " " + Narrow(settings::kResolutions[i].text));
    }
    return entries;
}

// Words filled into lines of at most `width` columns, each starting with `indent`.
std::string Filled(std::string_view text, const std::string& indent, size_t width) {
    // Greedy filling: a word that does not fit starts a new line, but a word longer than the width
    // is never split. Each line, even for empty text, ends with '\n'.
    std::string out, line = indent;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // A line holding only the indent always takes the next word. Example: with width 10 and no
        // indent, "aaa bbb ccc" gives "aaa bbb" (7), because adding " ccc" would make 11.
        if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = indent;
        }
        if (line.size() > indent.size()) line += ' ';
        line.append(word);
    }
    return out + line + "\n";
}

// Text for roff: a leading dot or quote would be a request, "-" a hyphen, "\" an escape.
std::string Roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        // In roff a plain '-' may print as a hyphen; "\-" is the minus that option names need.
        if (c == '-') {
            out += "\\-";
        } else if (c == '\\') {
            out += "\\e";
        } else {
            out += c;
        }
    }
    // "\&" is a zero-width mark that stops a leading '.' or '\'' from being read as a request;
    // only the start of the whole text is checked.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// "-window-id ID" in roff: the option bold, its value italic.
std::string RoffForm(std::string_view form) {
    std::string out;
    while (!form.empty()) {
        const size_t space = form.find(' ');
        std::string_view word = form.substr(0, space);
        form = space == std::string_view::npos ? std::string_view() : form.substr(space + 1);
        const bool comma = !word.empty() && word.back() == ',';
        if (comma) word.remove_suffix(1);
        if (!out.empty()) out += ' ';
        // "-install, -visual NAME" becomes "\fB\-install\fR, \fB\-visual\fR \fINAME\fR": dashed
        // words bold, the others italic, with the comma kept outside the font change.
        out += (word[0] == '-' ? "\\fB" : "\\fI") + Roff(word) + "\\fR" + (comma ? "," : "");
    }
    return out;
}

// Shared by the usage text, filled to 72 columns, and the manual page's DESCRIPTION.
constexpr const char* kDescription =
    "Burning comets cross the desktop, crash into it and leave fires and scorch marks behind. "
    "A hack for xscreensaver.";
// Each note is one paragraph: filled lines in --help, one ".PP" paragraph each in the manual page.
constexpr const char* kLinuxNotes[] = {
    "Sound and the forced resolution belong to the Windows programs: the hack accepts them, so "
    "that one command line serves both, and ignores them.",
    "The desktop shows behind the comets when xscreensaver grabbed it and grabDesktopImages is "
    "on in ~/.xscreensaver; otherwise a night sky does. On several monitors xscreensaver runs "
    "one hack per monitor, and each shows its own part of the desktop.",
    "A COLOUR is a name the X server knows (\"orange\", \"light sky blue\", see showrgb(1)), or "
    "#rgb or #rrggbb as the X colour parser reads them (#f80 is #f08000).",
};

}  // namespace

std::string UsageText() {
    std::string s = std::string("usage: ") + kProgramName +
                    " [-root | -window | -window-id ID] [-fps] [-delay USEC]\n"
                    "                   [--settings FILE] [setting options...]\n"
                    "\n" +
                    Filled(kDescription, "", 72) + "\n";
    // Descriptions start at column 21; the form and its padding fill those columns.
    constexpr size_t kGenericColumn = 21;
    for (const GenericOption& g : kGenericOptions) {
        std::string row = "  " + std::string(g.form);
        // A form of 20 or more characters cannot leave a gap, so a newline follows it and 21
        // spaces are added after. Example: "  -install, -visual NAME" is 24 long and puts its
        // description on the next line.
        if (row.size() + 1 > kGenericColumn) row += "\n";
        row.resize(row.size() < kGenericColumn ? kGenericColumn : row.size() + kGenericColumn, ' ');
        // Filling with the full indent and then dropping the first 21 characters lets the row's
        // padding stand in for the first line's indent.
        std::string what = Filled(WhatItDoes(g), std::string(kGenericColumn, ' '), 79);
        s += row + what.substr(kGenericColumn);
    }
    s += "\n"
         "Settings (options given on the command line win over --settings). The\n"
         "defaults are this hack's own, livelier than the Windows first-run values\n"
         "shown in brackets:\n";
    constexpr size_t kColumn = 30;  // where labels and help start
    const std::string indent(kColumn, ' ');
    for (const SettingInfo& o : kSettings) {
        // The label in a column of its own; a long option name gets a line to itself.
        std::string row = "  " + SettingForm(o);
        // Same layout with column 30; the help line is printed under it as is, without filling.
        if (row.size() + 1 > kColumn) row += "\n";
        row.resize(row.size() < kColumn ? kColumn : row.size() + kColumn, ' ');
        s += row + SettingSummary(o) + "\n" + indent + o.hack.help + "\n";
        if (o.control.kind == settings::ControlKind::List) {
            // Each entry kept on one line: its space is held by '\x1f' while filling.
            std::string entries;
            const std::vector<std::string> list = ListEntries();
            for (size_t i = 0; i < list.size(); ++i) {
                std::string entry = list[i];
                // Replacing the space inside "0 640x480" with 0x1F makes Filled treat each entry
                // as one word; the spaces come back after filling.
                std::replace(entry.begin(), entry.end(), ' ', '\x1f');
                entries += entry + (i + 1 < list.size() ? ", " : "");
            }
            std::string filled = Filled(entries, indent, 79);
            std::replace(filled.begin(), filled.end(), '\x1f', ' ');
            s += filled;
        }
    }
    s += "\n";
    for (const char* note : kLinuxNotes) s += Filled(note, "", 72);
    return s;
}

std::string ManPageText() {
    // Fixed roff for the head, synopsis and description; "\-" and "\fB/\fI" are roff escapes for
    // the minus sign and fonts.
    std::string s =
        ".TH KIVO\\-COMETS 6 \"\" \"Kivo Comets\" \"XScreenSaver\"\n"
        ".SH NAME\n"
        "kivo\\-comets \\- burning comets over the desktop, a hack for xscreensaver\n"
        ".SH SYNOPSIS\n"
        ".B kivo\\-comets\n"
        "[\\fB\\-root\\fR | \\fB\\-window\\fR | \\fB\\-window\\-id\\fR \\fIID\\fR] "
        "[\\fB\\-fps\\fR] [\\fB\\-delay\\fR \\fIUSEC\\fR]\n"
        "[\\fB\\-\\-settings\\fR \\fIFILE\\fR] [\\fIsetting options\\fR...]\n"
        ".SH DESCRIPTION\n" +
        Roff(kDescription) +
        "\n"
        ".PP\n"
        "xscreensaver runs it from its list of programs (\\fIkivo\\-comets \\-\\-root\\fR); "
        "\\fBkivo\\-comets\\-install\\fR adds it to your \\fI~/.xscreensaver\\fR, and "
        "\\fBxscreensaver\\-settings\\fR(1) shows its settings as \"Kivo Comets\".\n"
        "Every option takes one or two leading dashes; a value is the next argument or "
        "follows \"=\".\n"
        ".SH OPTIONS\n";
    for (const GenericOption& g : kGenericOptions) {
        // Each option is a tagged paragraph: the form as the tag, then its text.
        s += ".TP\n" + RoffForm(g.form) + "\n" + Roff(WhatItDoes(g)) + "\n";
    }
    s += ".SH SETTINGS\n"
         "Options given on the command line win over \\fB\\-\\-settings\\fR. The defaults are "
         "this hack's own, livelier than the Windows first\\-run values shown in brackets.\n";
    for (const SettingInfo& o : kSettings) {
        std::string help = o.hack.help;
        // The help text begins lower case for --help; the manual page capitalises its first letter
        // and ends it with a period.
        help[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(help[0])));
        s += ".TP\n" + RoffForm(SettingForm(o)) + "\n" + Roff(SettingSummary(o)) + ".\n" +
             Roff(help) + ".\n";
        if (o.control.kind == settings::ControlKind::List) {
            std::string entries;
            const std::vector<std::string> list = ListEntries();
            for (size_t i = 0; i < list.size(); ++i) {
                // No 0x1F trick here, since roff fills the paragraph itself; the last entry ends
                // with a period.
                entries += list[i] + (i + 1 < list.size() ? ", " : ".");
            }
            s += "Positions: " + Roff(entries) + "\n";
        }
    }
    s += ".SH NOTES\n";
    for (size_t i = 0; i < std::size(kLinuxNotes); ++i) {
        // ".PP" goes between notes only, since ".SH" already begins the first paragraph.
        s += (i ? ".PP\n" : "") + Roff(kLinuxNotes[i]) + "\n";
    }
    s += ".SH ENVIRONMENT\n"
         ".TP\n"
         ".B XSCREENSAVER_WINDOW\n"
         "The window that \\fB\\-root\\fR draws on, as xscreensaver sets it. A value that is "
         "not a window id is an error.\n"
         ".SH FILES\n"
         ".TP\n"
         ".I ~/.xscreensaver\n"
         "grabDesktopImages: whether the desktop shows behind the comets.\n"
         ".SH EXIT STATUS\n"
         "0 when its window is gone or it is told to stop; 1 when it cannot draw (no "
         "display, a window it cannot use, a visual it cannot draw on); 2 for a command line "
         "it cannot take, an unknown colour name or a bad XSCREENSAVER_WINDOW included.\n"
         ".SH SEE ALSO\n"
         ".BR xscreensaver (1),\n"
         ".BR xscreensaver\\-settings (1),\n"
         ".BR showrgb (1)\n";
    return s;
}

// Reads X resource text such as ~/.xscreensaver or an app-defaults file. Each "name: value" line
// for `key` overwrites the result, so the last line with a recognised value wins. Comment lines
// start with '!' or '#'.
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
            // An empty qualifier, as in "*key", is taken as belonging to xscreensaver.
            if (!qualifier.empty() && qualifier != "XScreenSaver" && qualifier != "xscreensaver") {
                continue;
            }
            name = name.substr(sep + 1);
        }
        // The key is matched case-sensitively, but its value is lowered first, so "True" and "ON"
        // are recognised.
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
        // The user's file is searched first; if it lacks the key or has no recognised value, the
        // app defaults decide.
        if (const auto v = FindBoolResource(*userFile, kKey)) return *v;
    }
    if (appDefaults) {
        if (const auto v = FindBoolResource(*appDefaults, kKey)) return *v;
    }
    // With neither source giving a value, the desktop is not grabbed, so the night sky shows.
    return false;
}

}  // namespace kivo::x11
