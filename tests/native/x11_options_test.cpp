// kivo-comets' command line: xscreensaver's conventions, one option per
// setting, --settings with the settings reader's fixtures, the XML that
// xscreensaver's settings program reads, and the desktop-grab preference.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "renderer/x11/options.h"
#include "renderer/x11/screenshot_area.h"
#include "settings/settings_file.h"

namespace kivo::x11 {
namespace {

using settings::SettingsRecord;

std::vector<std::string_view> Split(const std::string& text) {
    static std::vector<std::string> storage;  // the views must outlive the call
    storage.clear();
    std::istringstream in(text);
    for (std::string word; in >> word;) storage.push_back(word);
    return {storage.begin(), storage.end()};
}

ParseResult Parse(const std::string& text) { return ParseCommandLine(Split(text)); }

SettingsRecord RecordOf(const std::string& text) {
    const ParseResult r = Parse(text);
    EXPECT_TRUE(r.ok()) << r.error;
    return ApplySettingOptions(r.line, HackDefaults());
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(X11Options, DefaultsAreLivelyAndDifferFromTheWindowsFirstRun) {
    const SettingsRecord r = HackDefaults();
    EXPECT_EQ(r.DozodCount, 12);
    EXPECT_EQ(r.MarksSeconds, 60);
    EXPECT_EQ(r.FireSeconds, 10);
    EXPECT_EQ(r.DovuvOpeed, 5);
    EXPECT_EQ(r.DovuvOize, 3);
    EXPECT_EQ(r.RandomColors, 1);
    EXPECT_EQ(r.TrailColor, 0x0028A0FF);  // #ffa028 as a swatch, red lowest
    EXPECT_EQ(r.DozodColor, 0x0078DCFF);  // #ffdc78
    EXPECT_EQ(r.Sound, 0);
    EXPECT_EQ(r.ResolutionIndex, -1);
    EXPECT_NE(r, SettingsRecord{});
    // Nothing on the command line: the hack's defaults, in a window of its own.
    const ParseResult empty = Parse("");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.line.mode, WindowMode::OwnWindow);
    EXPECT_EQ(ApplySettingOptions(empty.line, HackDefaults()), r);
}

TEST(X11Options, EverySettingOptionSetsItsField) {
    struct Case {
        const char* line;
        int32_t SettingsRecord::*i32;
        int16_t SettingsRecord::*i16;
        int32_t expected;
    };
    const Case cases[] = {
        {"-count 20", &SettingsRecord::DozodCount, nullptr, 20},
        {"--count=7", &SettingsRecord::DozodCount, nullptr, 7},
        {"-count 1", &SettingsRecord::DozodCount, nullptr, 1},
        {"-count 50", &SettingsRecord::DozodCount, nullptr, 50},
        {"-count +3", &SettingsRecord::DozodCount, nullptr, 3},
        {"-count 3 -count 4", &SettingsRecord::DozodCount, nullptr, 4},  // the last one wins
        {"-trail-color #FF0000", &SettingsRecord::TrailColor, nullptr, 0x000000FF},
        {"-trail-color #0000ff", &SettingsRecord::TrailColor, nullptr, 0x00FF0000},
        {"--comet-color #102030", &SettingsRecord::DozodColor, nullptr, 0x00302010},
        {"-marks 0", &SettingsRecord::MarksSeconds, nullptr, 0},
        {"-marks 360", &SettingsRecord::MarksSeconds, nullptr, 360},
        {"-fires 30", &SettingsRecord::FireSeconds, nullptr, 30},
        {"-fires 0", &SettingsRecord::FireSeconds, nullptr, 0},
        {"-speed 10", &SettingsRecord::DovuvOpeed, nullptr, 10},
        {"-size 1", &SettingsRecord::DovuvOize, nullptr, 1},
        {"-shake", nullptr, &SettingsRecord::ScreenShake, 1},
        {"-shake -no-shake", nullptr, &SettingsRecord::ScreenShake, 0},
        {"--constant-speed", nullptr, &SettingsRecord::ConstantSpeed, 1},
        {"-same-size", nullptr, &SettingsRecord::SameSize, 1},
        {"-no-random-colors", nullptr, &SettingsRecord::RandomColors, 0},
        // Windows-only settings are accepted, so that one line serves both.
        {"-sound", nullptr, &SettingsRecord::Sound, 1},
        {"-force-resolution", nullptr, &SettingsRecord::ForceResolution, 1},
        {"-resolution 4", nullptr, &SettingsRecord::ResolutionIndex, 4},
        {"-resolution -1", nullptr, &SettingsRecord::ResolutionIndex, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SettingsRecord r = RecordOf(c.line);
        EXPECT_EQ(c.i32 ? r.*(c.i32) : r.*(c.i16), c.expected);
        // Nothing else moves.
        SettingsRecord expected = HackDefaults();
        if (c.i32) {
            expected.*(c.i32) = c.expected;
        } else {
            expected.*(c.i16) = static_cast<int16_t>(c.expected);
        }
        EXPECT_EQ(r, expected);
    }
}

TEST(X11Options, XscreensaverConventions) {
    struct Case {
        const char* line;
        WindowMode mode;
        unsigned long id;
    };
    const Case cases[] = {
        {"-root", WindowMode::Root, 0},
        {"--root", WindowMode::Root, 0},
        {"-window", WindowMode::OwnWindow, 0},
        {"-root -window", WindowMode::OwnWindow, 0},
        {"-window-id 0x1a00007", WindowMode::WindowId, 0x1a00007},
        {"-window-id 0X1A00007", WindowMode::WindowId, 0x1a00007},
        {"--window-id 12345", WindowMode::WindowId, 12345},
        {"-install -visual default -root", WindowMode::Root, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ParseResult r = Parse(c.line);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.line.mode, c.mode);
        EXPECT_EQ(r.line.windowId, c.id);
    }
    const ParseResult all = Parse(
        "-fps -delay 30000 -install -visual TrueColor -display :5 -no-shm "
        "-verbose --settings /tmp/x.dat");
    ASSERT_TRUE(all.ok()) << all.error;
    EXPECT_TRUE(all.line.fps);
    EXPECT_EQ(all.line.delayMicros, 30000);
    EXPECT_TRUE(all.line.install);
    EXPECT_EQ(all.line.visual, "TrueColor");
    EXPECT_EQ(all.line.display, ":5");
    EXPECT_FALSE(all.line.useShm);
    EXPECT_TRUE(all.line.verbose);
    EXPECT_EQ(all.line.settingsPath, "/tmp/x.dat");
    EXPECT_TRUE(Parse("-help").line.help);
    EXPECT_TRUE(Parse("--help").line.help);
    EXPECT_EQ(Parse("-delay 0").line.delayMicros, 0);
}

TEST(X11Options, BadLinesSayWhatIsWrong) {
    struct Case {
        const char* line;
        const char* says;
    };
    const Case cases[] = {
        {"-count 0", "-count needs a whole number from 1 to 50, not \"0\""},
        {"-count 51", "from 1 to 50"},
        {"-count 2.5", "not \"2.5\""},
        {"-count 12abc", "not \"12abc\""},
        {"-count", "-count needs a value"},
        {"-marks -1", "from 0 to 360"},
        {"-resolution 5", "from -1 to 4"},
        {"-trail-color #12",
         "-trail-color needs a colour: a name such as \"orange\", or #rgb "
         "or #rrggbb, not \"#12\""},
        {"-trail-color #12345", "#rgb or #rrggbb"},
        {"-comet-color #12345g", "#rgb or #rrggbb"},
        {"-comet-color #fffffffff", "#rgb or #rrggbb"},  // X reads it; not offered here
        {"-trail-color=", "needs a colour"},
        {"-trail-color", "-trail-color needs a value"},
        {"-no-count", "unknown option -no-count"},
        {"-shake=1", "-shake takes no value"},
        {"-frobnicate", "unknown option -frobnicate"},
        {"stray", "unexpected argument \"stray\""},
        {"-", "unexpected argument"},
        {"-window-id", "-window-id needs a value"},
        {"-window-id 0", "needs a window id"},
        {"-window-id 0xZZ", "needs a window id"},
        {"-window-id 0x10000050d", "from 0x1 to 0x1fffffff), not \"0x10000050d\""},
        {"-delay -1", "-delay needs microseconds"},
        {"-delay 10000001", "-delay needs microseconds"},
        {"-visual", "-visual needs a value"},
        {"--settings", "--settings needs a value"},
        {"--settings=", "needs a file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ParseResult r = Parse(c.line);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
}

TEST(X11Options, ColoursReadAndWriteAsHashRrggbb) {
    // Straight into what the record holds: red in the lowest byte.
    EXPECT_EQ(ParseColour("#ffa028"), 0x0028A0FF);
    EXPECT_EQ(ParseColour("#FFA028"), 0x0028A0FF);
    EXPECT_EQ(ParseColour("#000000"), 0);
    EXPECT_EQ(ParseColour("#0000ff"), 0x00FF0000);
    // "#rgb" as the X colour parser reads it: each digit the high half of its byte.
    EXPECT_EQ(ParseColour("#f80"), ParseColour("#f08000"));
    EXPECT_EQ(ParseColour("#FFF"), ParseColour("#f0f0f0"));
    EXPECT_EQ(ParseColour("#000"), 0);
    EXPECT_EQ(PackedFromX(0xFFFF, 0x8000, 0x00FF), *ParseColour("#ff8000"));
    for (const char* bad :
         {"", "#", "ffa028", "#ffa0288", "#ffa02", "#ffa02x", " #ffa028", "#+1a028", "#-1a028",
          "#ff a028", "#ff", "#ffff", "#+ff", "#f 0", "red"}) {
        EXPECT_FALSE(ParseColour(bad)) << bad;
    }
    EXPECT_EQ(FormatColour(0x0028A0FF), "#ffa028");
    EXPECT_EQ(FormatColour(0x00FF0000), "#0000ff");
    EXPECT_EQ(FormatColour(static_cast<int32_t>(0xFF0080FFu)), "#ff8000");  // no top byte
    // A swatch's colour comes back as the option gave it.
    for (const settings::SettingInfo& o : settings::kSettings) {
        if (KindOf(o) != OptionKind::Colour) continue;
        const ParseResult r = Parse(std::string("-") + o.hack.option + " #123456");
        ASSERT_TRUE(r.ok()) << r.error;
        const SettingsRecord record = ApplySettingOptions(r.line, HackDefaults());
        EXPECT_EQ(FormatColour(o.member.Get(record)), "#123456") << o.hack.option;
    }
}

// A colour that is no "#..." form is a name for the X server; it waits in the
// line until the display is open, and an unknown one is an error.
TEST(X11Options, ColourNamesWaitForTheXColourParser) {
    ParseResult r = Parse("-trail-color orange -comet-color #102030 -comet-color LightSkyBlue");
    ASSERT_TRUE(r.ok()) << r.error;
    // Unresolved, a name changes nothing.
    SettingsRecord before = HackDefaults();
    before.DozodColor = *ParseColour("#102030");
    EXPECT_EQ(ApplySettingOptions(r.line, HackDefaults()), before);
    std::vector<std::string> asked;
    const auto lookUp = [&](const std::string& name) -> std::optional<int32_t> {
        asked.push_back(name);
        if (name == "orange") return ParseColour("#ffa500");
        if (name == "LightSkyBlue") return ParseColour("#87cefa");
        return std::nullopt;
    };
    EXPECT_EQ(ResolveColourNames(r.line, lookUp), "");
    EXPECT_EQ(asked, (std::vector<std::string>{"orange", "LightSkyBlue"}));
    const SettingsRecord out = ApplySettingOptions(r.line, HackDefaults());
    EXPECT_EQ(out.TrailColor, *ParseColour("#ffa500"));
    EXPECT_EQ(out.DozodColor, *ParseColour("#87cefa"));  // the last one wins

    // A name with spaces is one argument, as the daemon passes it.
    r = ParseCommandLine({"-trail-color", "light sky blue"});
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.line.settings.size(), 1u);
    EXPECT_EQ(r.line.settings[0].colourName, "light sky blue");

    r = Parse("-count 3 -trail-color nosuchcolour");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(ResolveColourNames(r.line, lookUp),
              "-trail-color: \"nosuchcolour\" is no colour the X server knows (a name such as "
              "\"orange\", or #rgb or #rrggbb)");
    // Control characters are no name.
    EXPECT_FALSE(ParseCommandLine({"-trail-color", "red\n"}).ok());
}

TEST(X11Options, WindowIdsAsXHandsThemOut) {
    struct Case {
        const char* text;
        std::optional<unsigned long> id;
    };
    const Case cases[] = {
        {"0x1a00007", 0x1a00007},
        {"0X1A00007", 0x1a00007},
        {"12345", 12345},
        {"1", 1},
        {"0x1", 1},
        {"0x1fffffff", 0x1fffffff},  // the highest resource id
        {"536870911", 0x1fffffff},
        {"0x20000000", std::nullopt},  // a top bit set: no resource has it
        {"536870912", std::nullopt},
        {"0x10000050d", std::nullopt},  // never truncated to 0x50d
        {"0xffffffffffffffff", std::nullopt},
        {"0x1ffffffffffffffff", std::nullopt},  // beyond 64 bits
        {"0", std::nullopt},
        {"0x0", std::nullopt},
        {"0x", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"0x1a00007z", std::nullopt},
        {"1e3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWindowId(c.text), c.id);
        const ParseResult line = ParseCommandLine({"-window-id", c.text});
        EXPECT_EQ(line.ok(), c.id.has_value()) << line.error;
        if (c.id) {
            EXPECT_EQ(line.line.windowId, *c.id);
        }
        // XSCREENSAVER_WINDOW takes the same ids; anything else set is an error.
        const EnvironmentWindow env = ParseEnvironmentWindow(c.text);
        if (*c.text == '\0') {
            EXPECT_FALSE(env.id);
            EXPECT_EQ(env.error, "");
        } else {
            EXPECT_EQ(env.id, c.id);
            EXPECT_EQ(env.error.empty(), c.id.has_value()) << env.error;
        }
    }
    EXPECT_EQ(ParseEnvironmentWindow(nullptr).error, "");
    EXPECT_FALSE(ParseEnvironmentWindow(nullptr).id);
    EXPECT_EQ(ParseEnvironmentWindow("junk").error,
              "XSCREENSAVER_WINDOW is \"junk\", not a window id such as 0x1a00007 (from 0x1 to "
              "0x1fffffff)");
}

TEST(X11Options, SettingsPathsExpandALeadingTilde) {
    struct Case {
        const char* path;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"~/dovuvo.dat", "/home/ann", "/home/ann/dovuvo.dat"},
        {"~/a/b.dat", "/home/ann/", "/home/ann/a/b.dat"},
        {"~/x.dat", "/", "/x.dat"},
        {"~", "/home/ann", "/home/ann"},
        {"/tmp/~/x.dat", "/home/ann", "/tmp/~/x.dat"},
        {"x~/y", "/home/ann", "x~/y"},
        {"~bob/x.dat", "/home/ann", "~bob/x.dat"},  // another user's: left as given
        {"dovuvo.dat", "/home/ann", "dovuvo.dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandHome(c.path, c.home), c.expected) << c.path;
    }
    // The option keeps the path as given; the hack expands it when it reads.
    EXPECT_EQ(Parse("--settings ~/dovuvo.dat").line.settingsPath, "~/dovuvo.dat");
}

// The manual page says what --help says: every option --help names is in it.
TEST(X11Options, ManualPageNamesEveryHelpOption) {
    const std::string help = UsageText();
    std::string man = ManPageText();
    ASSERT_EQ(man.rfind(".TH KIVO\\-COMETS 6 ", 0), 0u);
    // As a reader sees it: roff's "\-" is a dash, font changes vanish.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\\-", "-"}, {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\e", "\\"}}) {
        for (size_t at = man.find(from); at != std::string::npos; at = man.find(from, at)) {
            man.replace(at, from.size(), to);
            at += to.size();
        }
    }
    // The options of --help: the dashed words at the start of its option rows.
    std::vector<std::string> options;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0) continue;
        std::istringstream words(line);
        for (std::string word; words >> word && word[0] == '-';) {
            if (word.back() == ',') word.pop_back();
            options.push_back(word);
        }
    }
    ASSERT_GT(options.size(), 20u);
    auto isOptionChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    };
    for (const std::string& o : options) {
        SCOPED_TRACE(o);
        bool found = false;
        for (size_t at = man.find(o); at != std::string::npos && !found; at = man.find(o, at + 1)) {
            const bool startsWord = at == 0 || !isOptionChar(man[at - 1]);
            const bool endsWord = at + o.size() >= man.size() || !isOptionChar(man[at + o.size()]);
            found = startsWord && endsWord;
        }
        EXPECT_TRUE(found) << "not in the manual page";
    }
    for (const settings::SettingInfo& o : settings::kSettings) {
        EXPECT_NE(man.find(o.hack.label), std::string::npos) << o.hack.label;
    }
    for (const char* also : {"XSCREENSAVER_WINDOW", "xscreensaver-settings", "grabDesktopImages",
                             "#rgb", "one hack per monitor", "EXIT STATUS"}) {
        EXPECT_NE(man.find(also), std::string::npos) << also;
    }
    // No line starts with a character roff would take as a request.
    std::istringstream roff(ManPageText());
    for (std::string line; std::getline(roff, line);) {
        if (line.empty()) continue;
        if (line[0] == '.') {
            EXPECT_TRUE(line.size() >= 3 && std::isupper(static_cast<unsigned char>(line[1])))
                << line;
        }
        EXPECT_NE(line[0], '\'') << line;
    }
}

// Which part of xscreensaver's screenshot a window shows: per axis, a pixmap
// of the window's length from 0, a longer one from the window's place on the
// root, a shorter one centred; nothing outside the pixmap.
TEST(X11Desktop, ScreenshotPlacement) {
    struct Case {
        const char* what;
        int winW, winH, rootX, rootY, pixW, pixH;
        image::Rect source;
        int toX, toY;
    };
    const Case cases[] = {
        {"window-sized on the first monitor", 1024, 768, 0, 0, 1024, 768, {0, 0, 1024, 768}, 0, 0},
        {"window-sized on the second monitor",
         1024,
         768,
         1024,
         0,
         1024,
         768,
         {0, 0, 1024, 768},
         0,
         0},
        {"whole screen, second monitor", 1024, 768, 1024, 0, 2048, 768, {1024, 0, 1024, 768}, 0, 0},
        {"whole screen, monitor below and right",
         800,
         600,
         1024,
         168,
         1824,
         768,
         {1024, 168, 800, 600},
         0,
         0},
        {"whole screen, window hangs off its end",
         800,
         600,
         1500,
         0,
         2048,
         768,
         {1500, 0, 548, 600},
         0,
         0},
        {"whole screen, window left of it", 800, 600, -100, 0, 2048, 768, {0, 0, 700, 600}, 100, 0},
        {"whole screen, window beyond it", 800, 600, 3000, 0, 2048, 768, {}, 0, 0},
        {"smaller: centred", 1024, 768, 1024, 0, 800, 600, {0, 0, 800, 600}, 112, 84},
        {"smaller by one: centred, rounded down", 101, 100, 0, 0, 100, 100, {0, 0, 100, 100}, 0, 0},
        {"wider, shorter", 1024, 768, 1024, 0, 2048, 600, {1024, 0, 1024, 600}, 0, 84},
        {"preview at its place, root-sized", 200, 150, 40, 30, 1024, 768, {40, 30, 200, 150}, 0, 0},
        {"empty pixmap", 200, 150, 0, 0, 0, 0, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenshotArea a = PlaceScreenshot(c.winW, c.winH, c.rootX, c.rootY, c.pixW, c.pixH);
        EXPECT_EQ(a.source, c.source);
        if (!c.source.empty()) {
            EXPECT_EQ(a.toX, c.toX);
            EXPECT_EQ(a.toY, c.toY);
            // It stays within both.
            EXPECT_GE(a.source.x, 0);
            EXPECT_LE(a.source.x + a.source.w, c.pixW);
            EXPECT_LE(a.toX + a.source.w, c.winW);
            EXPECT_LE(a.toY + a.source.h, c.winH);
        }
    }
}

TEST(X11Options, HelpNamesEveryOptionItsDefaultsAndWhatLinuxIgnores) {
    const std::string help = UsageText();
    for (const settings::SettingInfo& o : settings::kSettings) {
        SCOPED_TRACE(o.hack.option);
        // The row that starts with the option ("-resolution" is also in "-force-resolution").
        const std::string dashed = std::string("\n  -") + o.hack.option;
        size_t at = help.find(dashed);
        while (at != std::string::npos && help[at + dashed.size()] != ' ' &&
               help[at + dashed.size()] != ',') {
            at = help.find(dashed, at + 1);
        }
        ASSERT_NE(at, std::string::npos);
        ++at;
        size_t end = help.find('\n', at);
        if (help.substr(at, end - at).find(':') == std::string::npos) {
            end = help.find('\n', end + 1);  // a long name: the label is on the next line
        }
        const std::string row = help.substr(at, end - at);
        EXPECT_EQ(row.find("no effect on Linux") != std::string::npos, !o.hack.appliesOnLinux)
            << row;
        EXPECT_NE(row.find(o.hack.label), std::string::npos) << row;
        // The help line follows the label's.
        const size_t next = help.find('\n', end + 1);
        EXPECT_NE(help.substr(end + 1, next - end - 1).find(o.hack.help), std::string::npos);
    }
    EXPECT_NE(help.find("Number of comets, 1 to 50: 12 [1]"), std::string::npos);
    EXPECT_NE(help.find("Fires burn for (seconds), 0 to 30: 10 [0]"), std::string::npos);
    EXPECT_NE(help.find("Trail colour: #ffa028 [#ff8000]"), std::string::npos);
    EXPECT_NE(help.find("Comet colour: #ffdc78 [#ff8000]"), std::string::npos);
    EXPECT_NE(help.find("Random colours: on [off]"), std::string::npos);
    EXPECT_NE(help.find("livelier than the Windows first-run values"), std::string::npos);
    // The resolution is a position in the list the dialog shows.
    for (size_t i = 0; i < settings::kResolutions.size(); ++i) {
        std::string entry = std::to_string(i) + " ";
        for (wchar_t c : settings::kResolutions[i].text) entry += static_cast<char>(c);
        EXPECT_NE(help.find(entry), std::string::npos) << entry;
    }
    for (const char* generic : {"-root", "-window-id", "-fps", "-delay", "-install", "-visual",
                                "--settings", "Sound and the forced resolution"}) {
        EXPECT_NE(help.find(generic), std::string::npos) << generic;
    }
}

// --- The XML that xscreensaver's settings program reads ---------------------

struct XmlWidget {
    std::string tag;
    std::map<std::string, std::string> attributes;
};

// The widgets of the XML, each with its attributes: enough of XML for the
// flat elements xscreensaver's format has (no '>' inside attribute values).
std::vector<XmlWidget> XmlWidgets(const std::string& xml) {
    std::vector<XmlWidget> out;
    const std::vector<std::string> tags = {"number", "boolean", "option", "select",
                                           "string", "command", "file"};
    for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        const size_t close = xml.find('>', at);
        if (close == std::string::npos) break;
        const std::string element = xml.substr(at + 1, close - at - 1);
        const std::string tag = element.substr(0, element.find_first_of(" \t\r\n/"));
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) continue;
        XmlWidget w{tag, {}};
        for (size_t eq = element.find("=\""); eq != std::string::npos;
             eq = element.find("=\"", eq + 1)) {
            size_t nameStart = eq;
            while (nameStart > 0 && element[nameStart - 1] != ' ' &&
                   element[nameStart - 1] != '\n' && element[nameStart - 1] != '\t') {
                --nameStart;
            }
            const size_t valueEnd = element.find('"', eq + 2);
            w.attributes[element.substr(nameStart, eq - nameStart)] =
                element.substr(eq + 2, valueEnd - eq - 2);
            eq = valueEnd;
        }
        out.push_back(std::move(w));
    }
    return out;
}

// The command-line arguments one widget can write: each option of a select,
// a check box either way, a slider at its ends and default, a file's path.
std::vector<std::string> ArgumentsOf(const XmlWidget& w) {
    std::vector<std::string> args;
    for (const char* key : {"arg-set", "arg-unset"}) {
        if (w.attributes.count(key)) args.push_back(w.attributes.at(key));
    }
    if (w.attributes.count("arg")) {
        const std::string arg = w.attributes.at("arg");
        const size_t pct = arg.find('%');
        if (pct == std::string::npos) {
            args.push_back(arg);
        } else if (w.tag == "file") {
            for (const char* path : {"~/dovuvo.dat", "/home/ann/saved settings.dat"}) {
                args.push_back(std::string(arg).replace(pct, 1, path));
            }
        } else {
            for (const char* end : {"low", "high", "default"}) {
                args.push_back(std::string(arg).replace(pct, 1, w.attributes.at(end)));
            }
        }
    }
    return args;
}

// An argument as the daemon splits it; a file's path is one word.
ParseResult ParseArgument(const std::string& arg) {
    if (arg.rfind("--settings ", 0) == 0) {
        return ParseCommandLine({"--settings", std::string_view(arg).substr(11)});
    }
    return Parse(arg);
}

// The settings program shows only controls that do something on Linux, each
// as the table describes it, and everything it can write is read by the hack.
TEST(X11Options, XmlOffersWhatTheHackDoesOnLinux) {
    const std::string xml = ReadText("renderer/x11/kivo-comets.xml");
    const std::vector<XmlWidget> widgets = XmlWidgets(xml);
    ASSERT_FALSE(widgets.empty());
    // The settings program and the daemon know the hack by these.
    EXPECT_NE(
        xml.find(std::string("<screensaver name=\"") + kProgramName + "\" _label=\"Kivo Comets\">"),
        std::string::npos);
    EXPECT_NE(xml.find(R"(<command arg="--root"/>)"), std::string::npos);
    EXPECT_NE(xml.find("man 6 kivo-comets"), std::string::npos);

    // Every argument parses, and none sets what Linux ignores.
    std::map<const settings::SettingInfo*, int> written;
    for (const XmlWidget& w : widgets) {
        for (const std::string& a : ArgumentsOf(w)) {
            SCOPED_TRACE(a);
            const ParseResult r = ParseArgument(a);
            ASSERT_TRUE(r.ok()) << r.error;
            for (const SettingValue& v : r.line.settings) {
                EXPECT_TRUE(v.setting->hack.appliesOnLinux) << v.setting->hack.option;
                ++written[v.setting];
            }
        }
    }
    for (const settings::SettingInfo& o : settings::kSettings) {
        SCOPED_TRACE(o.hack.option);
        EXPECT_EQ(written.count(&o) != 0, o.hack.appliesOnLinux) << "written or not as it should";
        if (!o.hack.appliesOnLinux) {
            EXPECT_EQ(xml.find(o.hack.label), std::string::npos) << "a Windows-only control";
            EXPECT_EQ(xml.find("--" + std::string(o.hack.option) + " "), std::string::npos);
        }
    }

    std::map<std::string, const XmlWidget*> byId;
    for (const XmlWidget& w : widgets) {
        if (w.attributes.count("id")) byId[w.attributes.at("id")] = &w;
    }
    auto attribute = [](const XmlWidget& w, const char* key) {
        return w.attributes.count(key) ? w.attributes.at(key) : std::string("(none)");
    };
    // Sliders and check boxes as the table has them; the default writes nothing.
    for (const settings::SettingInfo& o : settings::kSettings) {
        if (!o.hack.appliesOnLinux || KindOf(o) == OptionKind::Colour ||
            o.member == settings::MemberRef(&SettingsRecord::RandomColors)) {
            continue;
        }
        const std::string name = o.hack.option;
        SCOPED_TRACE(name);
        ASSERT_TRUE(byId.count(name)) << "no widget with id " << name;
        const XmlWidget& w = *byId[name];
        if (KindOf(o) == OptionKind::Number) {
            EXPECT_EQ(w.tag, "number");
            EXPECT_EQ(attribute(w, "arg"), "--" + name + " %");
            EXPECT_EQ(attribute(w, "low"), std::to_string(o.min));
            EXPECT_EQ(attribute(w, "high"), std::to_string(o.max));
            EXPECT_EQ(attribute(w, "default"), std::to_string(o.hack.hackDefault));
            EXPECT_EQ(attribute(w, "_label"), o.hack.label);
            EXPECT_EQ(attribute(w, "_low-label"), o.hack.lowLabel);
            EXPECT_EQ(attribute(w, "_high-label"), o.hack.highLabel);
        } else {
            EXPECT_EQ(w.tag, "boolean");
            EXPECT_EQ(attribute(w, "_label"), o.hack.label);
            EXPECT_EQ(attribute(w, o.hack.hackDefault ? "arg-unset" : "arg-set"),
                      (o.hack.hackDefault ? "--no-" : "--") + name);
        }
    }

    // One choice between random colours (the hack's default, writing nothing)
    // and the chosen pair, then a menu for each colour of the pair.
    EXPECT_EQ(HackDefaults().RandomColors, 1);
    auto entries = [&](const std::string& id) {
        std::vector<XmlWidget> out;
        const size_t at = xml.find("<select id=\"" + id + "\"");
        EXPECT_NE(at, std::string::npos) << id;
        if (at == std::string::npos) return out;
        for (XmlWidget& e : XmlWidgets(xml.substr(at, xml.find("</select>", at) - at))) {
            if (e.tag == "option") out.push_back(std::move(e));
        }
        return out;
    };
    const std::vector<XmlWidget> mode = entries("random-colors");
    ASSERT_EQ(mode.size(), 2u);
    EXPECT_EQ(mode[0].attributes.count("arg-set"), 0u);
    EXPECT_NE(attribute(mode[0], "_label").find("random"), std::string::npos);
    EXPECT_EQ(attribute(mode[1], "arg-set"), "--no-random-colors");
    for (const settings::SettingInfo& o : settings::kSettings) {
        if (KindOf(o) != OptionKind::Colour) continue;
        SCOPED_TRACE(o.hack.option);
        const std::vector<XmlWidget> colours = entries(o.hack.option);
        ASSERT_GE(colours.size(), 2u);
        EXPECT_EQ(colours[0].attributes.count("arg-set"), 0u) << "the default writes nothing";
        for (const XmlWidget& e : colours) {
            EXPECT_EQ(attribute(e, "_label").rfind(std::string(o.hack.label) + ": ", 0), 0u)
                << attribute(e, "_label");
            if (e.attributes.count("arg-set")) {
                // An X colour name (refusals_test.sh checks that the server knows it).
                const ParseResult r = Parse(e.attributes.at("arg-set"));
                ASSERT_TRUE(r.ok()) << r.error;
                ASSERT_EQ(r.line.settings.size(), 1u);
                EXPECT_EQ(r.line.settings[0].setting, &o);
                EXPECT_FALSE(r.line.settings[0].colourName.empty());
            }
        }
    }

    // Each argument is one option, with at most one value, as the settings
    // program reads a saved command line back into its controls: anything
    // longer would not survive a save.
    for (const XmlWidget& w : widgets) {
        if (w.tag == "command") continue;
        for (const std::string& a : ArgumentsOf(w)) {
            SCOPED_TRACE(a);
            const std::vector<std::string_view> words = Split(a);
            ASSERT_FALSE(words.empty());
            EXPECT_EQ(words[0][0], '-');
            if (w.tag == "file") continue;  // the path is quoted as one word
            // Nothing that sends the daemon's command line through a shell, where
            // "#" would start a comment.
            EXPECT_EQ(a.find_first_of("*?$&!<>[];`'\\\"=#"), std::string::npos);
            ASSERT_LE(words.size(), 2u);
            if (words.size() == 2) {
                EXPECT_FALSE(words[1].size() > 1 && words[1][0] == '-' &&
                             std::isalpha(static_cast<unsigned char>(words[1][1])));
            }
        }
    }

    // --settings through the file widget, so that it survives a save.
    ASSERT_TRUE(byId.count("settings"));
    EXPECT_EQ(byId["settings"]->tag, "file");
    EXPECT_EQ(attribute(*byId["settings"], "arg"), "--settings %");
    // The frame-rate slider starts where the hack does without it.
    ASSERT_TRUE(byId.count("delay"));
    EXPECT_EQ(byId["delay"]->attributes.at("default"), std::to_string(CommandLine{}.delayMicros));
}

// --- --settings FILE, with the settings reader's fixtures -------------------

const std::string kFixtures = "tests/fuzz/corpus/settings_reader_fuzz/";

SettingsFileLoad LoadFixture(const std::string& name) {
    std::string error;
    const std::string path = kFixtures + name;
    const auto bytes = ReadSettingsFileBytes(path, error);
    return LoadSettingsFile(path, bytes, error);
}

TEST(X11SettingsFile, GoodFilesGiveTheirValues) {
    const SettingsFileLoad worked = LoadFixture("worked_example");
    EXPECT_TRUE(worked.ok);
    EXPECT_TRUE(worked.message.empty());
    EXPECT_EQ(worked.record, SettingsRecord{});  // the first-run line is the first-run record

    const SettingsFileLoad high = LoadFixture("high_ends");
    EXPECT_TRUE(high.ok);
    SettingsRecord top;
    top.DozodCount = 50;
    top.TrailColor = 0x00FFFFFF;
    top.MarksSeconds = 360;
    top.FireSeconds = 30;
    top.ScreenShake = 2;
    top.Sound = 2;
    top.DovuvOpeed = 10;
    top.ConstantSpeed = 2;
    top.DovuvOize = 5;
    top.SameSize = 2;
    top.DozodColor = 0x00FFFFFF;
    top.RandomColors = 2;
    top.ForceResolution = 2;
    top.ResolutionIndex = 4;
    EXPECT_EQ(high.record, top);
}

TEST(X11SettingsFile, FailingFilesGiveTheDialogsPartialResultAndSaySo) {
    struct Case {
        const char* fixture;
        const char* says;
    };
    const Case cases[] = {
        {"bad_fifth", "2 of 14 settings taken from the file"},
        {"seventeen", "only 17 of 18 fields; 0 of 14"},
        {"README", "0 of 14 settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const SettingsFileLoad load = LoadFixture(c.fixture);
        EXPECT_FALSE(load.ok);
        EXPECT_NE(load.message.find(std::string("kivo-comets: settings file \"") + kFixtures +
                                    c.fixture + "\": "),
                  std::string::npos)
            << load.message;
        EXPECT_NE(load.message.find(c.says), std::string::npos) << load.message;
        EXPECT_EQ(load.message.find('\n'), std::string::npos);
        // The same reader as the Windows programs: the same record.
        EXPECT_EQ(load.record, settings::ReadSettings(ReadText(kFixtures + c.fixture)).record);
    }
    // The fifth field (marks, 400) is out of range: count and trail colour
    // come from the file, everything from the marks on is first-run.
    const SettingsFileLoad bad = LoadFixture("bad_fifth");
    SettingsRecord expected;
    expected.DozodCount = 1;
    expected.TrailColor = 0x000080FF;
    EXPECT_EQ(bad.record, expected);
    EXPECT_EQ(LoadFixture("seventeen").record, SettingsRecord{});
}

TEST(X11SettingsFile, UnusualFormsReadAsTheReaderReadsThem) {
    for (const char* name : {"mixed_forms", "exact_colour"}) {
        SCOPED_TRACE(name);
        const SettingsFileLoad load = LoadFixture(name);
        const settings::LoadResult direct = settings::ReadSettings(ReadText(kFixtures + name));
        EXPECT_EQ(load.ok, direct.status == settings::LoadStatus::Ok);
        EXPECT_EQ(load.message.empty(), load.ok);
        EXPECT_EQ(load.record, direct.record);
    }
    EXPECT_EQ(LoadFixture("mixed_forms").record.DozodCount, 2);  // " 2.5\t": half to even
    EXPECT_TRUE(LoadFixture("exact_colour").ok);
}

// A folder of its own under the test's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = testing::TempDir() + "kivo-x11-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << std::strerror(errno);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteText(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

TEST(X11SettingsFile, UnreadableFilesGiveFirstRunValuesAndSayWhy) {
    std::string error;
    const std::string path = kFixtures + "no-such-file";
    const auto bytes = ReadSettingsFileBytes(path, error);
    EXPECT_FALSE(bytes);
    const SettingsFileLoad load = LoadSettingsFile(path, bytes, error);
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.record, SettingsRecord{});
    EXPECT_EQ(load.message,
              "kivo-comets: settings file \"" + path +
                  "\": cannot be opened: No such file or directory; using the first-run values");

    // A FIFO is refused at once, writer or not: reading it would wait for one.
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ReadSettingsFileBytes(fifo, error));
    EXPECT_EQ(error, "is not a regular file");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_FALSE(ReadWholeFile(fifo, 1 << 20, error));
    EXPECT_EQ(error, "is not a regular file");

    // A folder opens but is not a file.
    EXPECT_FALSE(ReadSettingsFileBytes(kFixtures, error));
    EXPECT_EQ(error, "is a folder, not a file");
    EXPECT_FALSE(ReadWholeFile(kFixtures, 1 << 20, error));

    // A file beyond ReadWholeFile's limit is not taken at all.
    EXPECT_FALSE(ReadWholeFile(kFixtures + "worked_example", 10, error));
    EXPECT_NE(error.find("larger than 10 bytes"), std::string::npos);
    EXPECT_TRUE(ReadWholeFile(kFixtures + "worked_example", 46, error));
}

// The hack reads the file as the Windows programs do: a long one by its
// whole fields within the first kSettingsReadBytes, however long it goes on.
TEST(X11SettingsFile, LongFilesReadAsTheWindowsProgramsReadThem) {
    TempDir dir;
    const std::string good = "20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1\r\n";
    const settings::SettingsRecord goodRecord = settings::ReadSettings(good).record;
    const size_t limit = settings::kSettingsReadBytes;
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
    };
    const Case cases[] = {
        // A valid line and 17 MB after it: only the first bytes are read.
        {"line and 17 MB", good + std::string(17u << 20, 'x'), true},
        {"line and 17 MB of commas", good + std::string(17u << 20, ','), true},
        // Exactly the limit: read whole, the 18th field may end the data.
        {"limit, 18th field at the end",
         std::string(limit - (good.size() - 2), ' ') + good.substr(0, good.size() - 2), true},
        // One byte more: the 18th field is cut off, never read short.
        {"limit + 1, 18th field cut",
         std::string(limit + 1 - (good.size() - 2), ' ') + good.substr(0, good.size() - 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("dovuvo.dat");
        WriteText(path, c.bytes);
        std::string error;
        const auto bytes = ReadSettingsFileBytes(path, error);
        ASSERT_TRUE(bytes) << error;
        const std::string first = c.bytes.substr(0, limit + 1);
        EXPECT_EQ(*bytes, settings::KeptSettingsBytes(first));
        const SettingsFileLoad load = LoadSettingsFile(path, bytes, error);
        EXPECT_EQ(load.ok, c.ok) << load.message;
        EXPECT_EQ(load.record, settings::ReadSettings(settings::KeptSettingsBytes(first)).record);
        if (c.ok) {
            EXPECT_EQ(load.record, goodRecord);
        }
    }
}

TEST(X11SettingsFile, OptionsOnTheCommandLineWinOverTheFile) {
    const ParseResult r = Parse("-count 30 --settings x -no-random-colors -trail-color #00ff00");
    ASSERT_TRUE(r.ok());
    const SettingsRecord fromFile = LoadFixture("high_ends").record;
    const SettingsRecord out = ApplySettingOptions(r.line, fromFile);
    EXPECT_EQ(out.DozodCount, 30);
    EXPECT_EQ(out.RandomColors, 0);
    EXPECT_EQ(out.TrailColor, 0x0000FF00);
    EXPECT_EQ(out.MarksSeconds, 360);  // untouched: the file's
    EXPECT_EQ(out.ScreenShake, 2);
}

// --- grabDesktopImages ------------------------------------------------------

TEST(X11Preferences, DesktopGrabFollowsTheUsersFileThenTheSystemDefaults) {
    const std::string debianDefaults = "*lock:\t\t\tFalse\n*grabDesktopImages:\tFalse\n";
    const std::string systemOn = "! a comment\n*grabDesktopImages:\tTrue\n";
    struct Case {
        std::optional<std::string> user;
        std::optional<std::string> system;
        bool expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, debianDefaults, false},
        {std::nullopt, systemOn, true},
        {"grabDesktopImages:\tTrue\n", debianDefaults, true},
        {"grabDesktopImages:  False\n", systemOn, false},
        {"grabDesktopImages: on\r\n", std::nullopt, true},
        {"grabDesktopImages:yes", std::nullopt, true},
        {"  grabDesktopImages :  TRUE  \n", std::nullopt, true},
        {"XScreenSaver.grabDesktopImages: True\n", std::nullopt, true},
        {"lock: False\nmode: one\n", systemOn, true},  // the user's file does not say
        {"! grabDesktopImages: True\n", std::nullopt, false},
        {"# grabDesktopImages: True\n", std::nullopt, false},
        {"grabDesktopImagesX: True\n", std::nullopt, false},
        {"Other.grabDesktopImages: True\n", std::nullopt, false},
        {"grabDesktopImages: maybe\n", systemOn, true},  // does not convert: not set
        {"grabDesktopImages: True\ngrabDesktopImages: False\n", std::nullopt, false},
        {"programs:\t\t\t\t\\\n  kivo-comets --root \\n\\\ngrabDesktopImages: True\n", std::nullopt,
         true},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << i++);
        EXPECT_EQ(GrabDesktopImages(c.user, c.system), c.expected);
    }
}

}  // namespace
}  // namespace kivo::x11
