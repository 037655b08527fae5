// Run-mode selection and the preview handle, from the host's command line.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace kivo::app {
namespace {

struct ModeCase {
    const wchar_t* arguments;
    RunMode mode;
};

// The cases show that only the letter after a leading slash matters, in either case: "c" selects
// Configure and "p" selects Preview, whatever follows. Anything else selects ScreenSaver: an empty
// line, "/s", a dash, no slash, a lone slash or a tab in front.
TEST(CommandLine, EveryLineSelectsOneMode) {
    const ModeCase cases[] = {
        {L"", RunMode::ScreenSaver},
        {L"   ", RunMode::ScreenSaver},
        {L"/c", RunMode::Configure},
        {L"/C", RunMode::Configure},
        {L"  /c  ", RunMode::Configure},
        {L"/c:1234", RunMode::Configure},
        {L"/C:5", RunMode::Configure},
        {L"/s", RunMode::ScreenSaver},
        {L"/S", RunMode::ScreenSaver},
        {L"/SAVE", RunMode::ScreenSaver},
        {L"/S extra words", RunMode::ScreenSaver},
        {L"-s", RunMode::ScreenSaver},
        {L"-c", RunMode::ScreenSaver},
        {L"s", RunMode::ScreenSaver},
        {L"c", RunMode::ScreenSaver},
        {L"-p 1234", RunMode::ScreenSaver},
        {L"/p 1234", RunMode::Preview},
        {L"/P", RunMode::Preview},
        {L"/PREVIEW", RunMode::Preview},
        {L"\t/c", RunMode::ScreenSaver},  // only spaces are trimmed
        {L"/", RunMode::ScreenSaver},
    };
    for (const ModeCase& c : cases) {
        // The arguments are quoted in the trace, so an empty or all-space line can still be told
        // apart in a failure.
        SCOPED_TRACE(testing::Message() << "arguments: \"" << c.arguments << "\"");
        // Each line passes through NormaliseCommandLine before SelectRunMode, in the same order as
        // the handle test below.
        EXPECT_EQ(SelectRunMode(NormaliseCommandLine(c.arguments)), c.mode);
    }
}

// Duplicate names would collapse in the set, so a size of 3 proves three distinct names, and the
// count check proves none is empty.
TEST(CommandLine, EveryModeHasANameOfItsOwn) {
    const std::set<std::wstring_view> names = {RunModeName(RunMode::Configure),
                                               RunModeName(RunMode::ScreenSaver),
                                               RunModeName(RunMode::Preview)};
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(names.count(L""), 0u);
}

struct HandleCase {
    const wchar_t* arguments;
    ParentHandle::Error error;
    int32_t value;
};

// The handle is the last run of digits: "/P 12 34" gives 34 and "/P -5" gives 5. Leading zeros are
// dropped, and anything above 2147483647 is Overflow. A line with no digits, or one ending in
// "0x1A", is TypeMismatch.
TEST(CommandLine, ParentHandleIsTheDigitTail) {
    using E = ParentHandle::Error;
    const HandleCase cases[] = {
        {L"/P 1234", E::None, 1234},
        {L"/p 1234", E::None, 1234},
        {L"/P:1234", E::None, 1234},
        {L"/P1234", E::None, 1234},
        {L"/P 00042", E::None, 42},
        {L"/P 12 34", E::None, 34},
        {L"/P -5", E::None, 5},
        {L"/P 2147483647", E::None, 2147483647},
        {L"/P 000000000002147483647", E::None, 2147483647},
        {L"/P 2147483648", E::Overflow, 0},
        {L"/P 99999999999999999999999", E::Overflow, 0},
        {L"/P", E::TypeMismatch, 0},
        {L"/P 0x1A", E::TypeMismatch, 0},
        {L"/PREVIEW", E::TypeMismatch, 0},
        {L"  /P 77  ", E::None, 77},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "arguments: \"" << c.arguments << "\"");
        const ParentHandle h = ParentHandleFromCommandLine(NormaliseCommandLine(c.arguments));
        EXPECT_EQ(h.error, c.error);
        // On an error, only the kind of error is compared.
        if (c.error == E::None) {
            EXPECT_EQ(h.value, c.value);
        }
    }
}

// ArgumentPart drops a quoted program path up to its closing quote, or an unquoted one up to its
// first space, along with the spaces after it. An unterminated quote leaves nothing.
TEST(CommandLine, ArgumentPartSkipsTheProgramPath) {
    EXPECT_EQ(ArgumentPart(L"\"C:\\Windows\\Kivo Duvizu2.scr\" /S"), L"/S");
    EXPECT_EQ(ArgumentPart(L"\"C:\\Windows\\Kivo Duvizu2.scr\""), L"");
    EXPECT_EQ(ArgumentPart(L"C:\\WINDOWS\\KIVODU~1.SCR /p 65798"), L"/p 65798");
    EXPECT_EQ(ArgumentPart(L"kivo.scr"), L"");
    EXPECT_EQ(ArgumentPart(L"\"unterminated /c"), L"");
}

}  // namespace
}  // namespace kivo::app
