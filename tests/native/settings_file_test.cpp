// The settings line: exact bytes written, and how every kind of field reads.
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kivo::settings {
namespace {

// The line that a default record writes: 18 comma-separated fields and CRLF, 46 bytes in all. Each
// colour takes three of the fields, 2-4 and 13-15.
const std::string kDefaultLine = "1,255,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0,-1\r\n";

// 18 fields; `overrides` replaces fields by 0-based index.
std::string Line(std::vector<std::pair<int, std::string>> overrides = {},
                 const std::string& ending = "\r\n") {
    // The same default values as kDefaultLine, held as separate fields so that single entries can
    // be replaced.
    std::vector<std::string> fields = {"1", "255", "128", "0",   "1",   "0", "0", "0", "1",
                                       "0", "1",   "0",   "255", "128", "0", "0", "0", "-1"};
    // An override is pasted in as raw text. An override such as "-1,77,junk" therefore adds fields
    // to the line rather than staying one field.
    for (auto& [i, text] : overrides) fields[i] = text;
    std::string line;
    // A comma goes before every field but the first, so fields a, b, c give "a,b,c".
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i];
    // An empty `ending` gives a line with nothing after its last field.
    return line + ending;
}

TEST(SettingsWrite, DefaultRecordGivesTheWorkedExample) {
    const std::string line = WriteSettings(SettingsRecord{});
    EXPECT_EQ(line, kDefaultLine);
    EXPECT_EQ(line.size(), 46u);
}

TEST(SettingsWrite, TableDrivesDefaultsAndOrder) {
    // A record built from the table's design values writes the worked example,
    // and every field's range holds its design value.
    std::string fromTable;
    // Joins every table row's design value with commas. Since the result must equal kDefaultLine,
    // the table has one row per written field, colour parts included, in file order.
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldInfo& f = kFields[i];
        SCOPED_TRACE(f.name);
        EXPECT_LE(f.min, f.designValue);
        EXPECT_LE(f.designValue, f.max);
        // Two appends, not "," + std::to_string(...): GCC 12 -O3 -Wrestrict false positive.
        fromTable.append(i ? "," : "").append(std::to_string(f.designValue));
    }
    EXPECT_EQ(fromTable + "\r\n", kDefaultLine);
}

// Each record is written, read back and written again. Reading must take every step, and the
// second write must give the same bytes as the first.
TEST(SettingsWrite, RoundTripsByteForByte) {
    SettingsRecord low;
    low.DozodCount = 1;
    low.TrailColor = 0;
    low.MarksSeconds = 0;
    low.FireSeconds = 0;
    low.DovuvOpeed = 1;
    low.DovuvOize = 1;
    low.DozodColor = 0;
    // -1 is the lowest index allowed; the read errors below give the range -1..4.
    low.ResolutionIndex = -1;

    SettingsRecord high;
    high.DozodCount = 50;
    // 0x00FFFFFF is the largest colour whose three parts all write as 255.
    high.TrailColor = 0x00FFFFFF;
    high.MarksSeconds = 360;
    high.FireSeconds = 30;
    high.ScreenShake = 2;
    high.Sound = 2;
    high.DovuvOpeed = 10;
    high.ConstantSpeed = 2;
    high.DovuvOize = 5;
    high.SameSize = 2;
    high.DozodColor = 0x00FFFFFF;
    high.RandomColors = 2;
    high.ForceResolution = 2;
    high.ResolutionIndex = 4;

    SettingsRecord mixed;
    mixed.DozodCount = 17;
    // A colour is written low byte first: 0x00123456 gives red 0x56 = 86, green 0x34 = 52, blue
    // 0x12 = 18.
    mixed.TrailColor = 0x00123456;
    mixed.MarksSeconds = 200;
    mixed.FireSeconds = 7;
    mixed.ScreenShake = 1;
    mixed.ConstantSpeed = 1;
    // Blue 1 alone: fields 13-15 become 0,0,1.
    mixed.DozodColor = 0x00010000;
    mixed.ForceResolution = 1;
    mixed.ResolutionIndex = 0;

    const struct {
        const char* name;
        SettingsRecord record;
        std::string line;
    } cases[] = {
        {"defaults", SettingsRecord{}, kDefaultLine},
        {"low ends", low, "1,0,0,0,0,0,0,0,1,0,1,0,0,0,0,0,0,-1\r\n"},
        {"high ends", high, "50,255,255,255,360,30,2,2,10,2,5,2,255,255,255,2,2,4\r\n"},
        {"mixed", mixed, "17,86,52,18,200,7,1,0,1,1,1,0,0,0,1,0,1,0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = WriteSettings(c.record);
        EXPECT_EQ(line, c.line);
        const LoadResult back = ReadSettings(line);
        ASSERT_EQ(back.status, LoadStatus::Ok) << back.why;
        EXPECT_EQ(back.record, c.record);
        // Steps are fewer than fields because each colour's three fields form one step: 18 fields
        // give 14 steps.
        EXPECT_EQ(back.appliedSteps, kApplyStepCount);
        EXPECT_EQ(back.failedField, -1);
        EXPECT_TRUE(back.why.empty());
        EXPECT_EQ(WriteSettings(back.record), line);
    }
}

// Only the low three bytes of a colour are written. 0xFF0080FF writes 255,128,0, and 0x7F010203
// writes 3,2,1, so reading back gives the colours without their top byte.
TEST(SettingsWrite, ColourTopByteIsDropped) {
    SettingsRecord r;
    r.TrailColor = static_cast<int32_t>(0xFF0080FFu);  // negative as a 32-bit value
    r.DozodColor = 0x7F010203;
    const std::string line = WriteSettings(r);
    EXPECT_EQ(line, Line({{1, "255"}, {2, "128"}, {3, "0"}, {12, "3"}, {13, "2"}, {14, "1"}}));
    const LoadResult back = ReadSettings(line);
    ASSERT_EQ(back.status, LoadStatus::Ok) << back.why;
    EXPECT_EQ(back.record.TrailColor, 0x000080FF);
    EXPECT_EQ(back.record.DozodColor, 0x00010203);
}

// What a field reads as, checked through the record. `steps` is how many
// apply steps took the file's value; `failed` is the failing 0-based field.
struct ReadCase {
    const char* name;
    std::string bytes;
    LoadStatus status;
    // For an Ok read this is 14. On a bad field it is the steps applied before the failing one.
    int steps;
    // -1 when nothing failed. For too few fields it is the count of fields found, which is also
    // the 0-based index of the first missing field.
    int failed;
    SettingsRecord expected;  // compared only when status is Ok
    // The empty default is found at position 0 of any reason, so rows without a piece pass this
    // check.
    const char* whyHas = "";  // a piece of the reason text
};

// Starts from a default record and applies `change`. A lambda with no capture converts to this
// function pointer.
SettingsRecord With(void (*change)(SettingsRecord&)) {
    SettingsRecord r;
    change(r);
    return r;
}

const SettingsRecord kDefaults;

TEST(SettingsRead, FieldsAndConversions) {
    const std::string lf = Line({}, "\n");
    // The rows come in order: reads that still give the defaults, then conversions, then
    // too-few-field cases, then bad fields. Colours are summed before rounding: -1 + 0.5 * 256 + 1
    // * 65536 gives 65536 + 128 - 1. A comma inside "2,5" adds a field, so "5" becomes TrailRed,
    // each later field moves one place on, and DovuvOpeed gets 0.
    const ReadCase cases[] = {
        {"worked example", kDefaultLine, LoadStatus::Ok, 14, -1, kDefaults},
        {"no line end after the last field", Line({}, ""), LoadStatus::Ok, 14, -1, kDefaults},
        {"LF only", lf, LoadStatus::Ok, 14, -1, kDefaults},
        {"one field per line, mixed line ends",
         "1\r\n255\n128\r0\r\n1\n0\n0\n0\n1\n0\n1\n0\n255\n128\n0\n0\n0\n-1\n", LoadStatus::Ok, 14,
         -1, kDefaults},
        {"blanks before and after fields",
         " \t1 ,  255\t,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0,  -1  \r\n", LoadStatus::Ok, 14, -1,
         kDefaults},
        {"19 fields: the rest is ignored", Line({{17, "-1,77,junk"}}), LoadStatus::Ok, 14, -1,
         kDefaults},
        {"anything after the 18th field", Line({}) + "\"unclosed\r\ngarbage\x01\xff",
         LoadStatus::Ok, 14, -1, kDefaults},
        {"empty fields read as 0", Line({{5, ""}, {6, ""}, {17, ""}}), LoadStatus::Ok, 14, -1,
         With([](SettingsRecord& r) { r.ResolutionIndex = 0; })},
        {"blank line is an empty field", "1,255,128,0,1\r\n\r\n0,0,1,0,1,0,255,128,0,0,0,-1\r\n",
         LoadStatus::Ok, 14, -1, kDefaults},
        {"halves go to even", Line({{0, "2.5"}, {4, "3.5"}, {5, "-0.5"}, {8, "4.5000"}}),
         LoadStatus::Ok, 14, -1, With([](SettingsRecord& r) {
             // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -0.5 gives 0 and 4.5000
             // gives 4.
             r.DozodCount = 2;
             r.MarksSeconds = 4;
             r.FireSeconds = 0;
             r.DovuvOpeed = 4;
         })},
        {"a tie broken by a far digit", Line({{0, "2.5000000000000000000000001"}}), LoadStatus::Ok,
         14, -1, With([](SettingsRecord& r) { r.DozodCount = 3; })},
        {"exponents and signs", Line({{0, "1.2e1"}, {4, "+3E2"}, {5, "250e-1"}, {8, ".5e1"}}),
         LoadStatus::Ok, 14, -1, With([](SettingsRecord& r) {
             // 1.2e1 is 12, +3E2 is 300, 250e-1 is 25 and .5e1 is 5.
             r.DozodCount = 12;
             r.MarksSeconds = 300;
             r.FireSeconds = 25;
             r.DovuvOpeed = 5;
         })},
        {"quoted text that is a number", Line({{0, "\"12\""}, {4, "\" 7 \"junk"}, {6, "\"2\""}}),
         LoadStatus::Ok, 14, -1, With([](SettingsRecord& r) {
             // Quoted text is read as its number. The blanks inside " 7 " are trimmed, and the
             // junk after the closing quote is dropped.
             r.DozodCount = 12;
             r.MarksSeconds = 7;
             r.ScreenShake = 2;
         })},
        {"quoted text spanning a comma and a line", Line({{0, "\"1,\r\n0\""}}),
         LoadStatus::BadField, 0, 0, kDefaults,
         "field 1 (DozodCount): \"1,\\x0D\\x0A0\" is not a number"},
        {"colour 0,256,0 is blue 1", Line({{1, "0"}, {2, "256"}, {3, "0"}}), LoadStatus::Ok, 14, -1,
         With([](SettingsRecord& r) { r.TrailColor = 0x00010000; })},
        {"colour components beyond a byte", Line({{12, "-1"}, {13, "0.5"}, {14, "1"}}),
         LoadStatus::Ok, 14, -1, With([](SettingsRecord& r) { r.DozodColor = 65536 + 128 - 1; })},
        {"colour fractions survive to the rounding", Line({{1, "0.3"}, {2, "0.001"}, {3, "0"}}),
         LoadStatus::Ok, 14, -1,
         With([](SettingsRecord& r) { r.TrailColor = 1; })},  // 0.3 + 0.256 = 0.556
        {"colour with a top byte", Line({{1, "0"}, {2, "0"}, {3, "32767"}}), LoadStatus::Ok, 14, -1,
         With([](SettingsRecord& r) { r.TrailColor = 32767 * 65536; })},
        {"huge colour parts that cancel", Line({{1, "1e30"}, {2, "-3.90625e27"}, {3, "5e-1"}}),
         LoadStatus::Ok, 14, -1, With([](SettingsRecord& r) { r.TrailColor = 32768; })},
        // 2.4 + 2 * 9e-10: two tiny parts must not add up to a tenth.
        {"tiny parts far below the point",
         Line({{1, "2.4"}, {2, "3.515625e-12"}, {3, "1.373291015625e-14"}}), LoadStatus::Ok, 14, -1,
         With([](SettingsRecord& r) { r.TrailColor = 2; })},
        {"far apart exponents that cancel",
         Line({{12, "1e900000000000000"}, {13, "-0.00390625e900000000000000"}, {14, "2e-900"}}),
         LoadStatus::Ok, 14, -1, With([](SettingsRecord& r) { r.DozodColor = 0; })},
        {"int32 colour edges",
         Line({{1, "2147483647"}, {2, "0"}, {3, "0"}, {12, "-2147483648"}, {13, ""}, {14, ""}}),
         LoadStatus::Ok, 14, -1, With([](SettingsRecord& r) {
             // A colour sum may fill all of int32: 2147483647 in red alone, and -2147483648 in red
             // with empty green and blue.
             r.TrailColor = INT32_MAX;
             r.DozodColor = INT32_MIN;
         })},

        {"17 fields", "1,255,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0\r\n", LoadStatus::TooFewFields, 0,
         17, kDefaults, "only 17 of 18 fields"},
        {"17 fields and a trailing comma", "1,255,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0,",
         LoadStatus::TooFewFields, 0, 17, kDefaults, "only 17 of 18 fields"},
        {"17 fields and trailing blanks", "1,255,128,0,1,0,0,0,1,0,1,0,255,128,0,0,0, \t",
         LoadStatus::TooFewFields, 0, 17, kDefaults},
        {"empty data", "", LoadStatus::TooFewFields, 0, 0, kDefaults, "only 0 of 18 fields"},
        {"unclosed quote swallows the rest", Line({{3, "\"0"}}), LoadStatus::TooFewFields, 0, 4,
         kDefaults},
        {"too few fields wins over a bad field", "x,255,128,0", LoadStatus::TooFewFields, 0, 4,
         kDefaults},

        {"fifth value 400", Line({{0, "7"}, {1, "1"}, {4, "400"}, {5, "5"}}), LoadStatus::BadField,
         2, 4, kDefaults, "field 5 (MarksSeconds): 400 is outside 0..360"},
        {"a tie at the range end goes to even", Line({{4, "360.5"}}), LoadStatus::Ok, 14, -1,
         With([](SettingsRecord& r) { r.MarksSeconds = 360; })},
        {"rounded out of range", Line({{4, "360.6"}}), LoadStatus::BadField, 2, 4, kDefaults,
         "field 5 (MarksSeconds): 360.6 (361) is outside 0..360"},
        {"slider below its range", Line({{0, "0.5"}}), LoadStatus::BadField, 0, 0, kDefaults,
         "field 1 (DozodCount): 0.5 (0) is outside 1..50"},
        {"check box state 3", Line({{7, "3"}}), LoadStatus::BadField, 5, 7, kDefaults,
         "field 8 (Sound): 3 is outside 0..2"},
        {"list index -2", Line({{17, "-2"}}), LoadStatus::BadField, 13, 17, kDefaults,
         "field 18 (ResolutionIndex): -2 is outside -1..4"},
        {"plain text", Line({{5, "abc"}}), LoadStatus::BadField, 3, 5, kDefaults,
         "field 6 (FireSeconds): \"abc\" is not a number"},
        {"blank inside a number", Line({{0, "1 2"}}), LoadStatus::BadField, 0, 0, kDefaults,
         "\"1 2\" is not a number"},
        // "5" lands in TrailRed and every later field moves one place on.
        {"decimal comma splits the field", Line({{0, "2,5"}}), LoadStatus::BadField, 6, 8,
         kDefaults, "field 9 (DovuvOpeed): 0 is outside 1..10"},
        {"quoted empty text", Line({{6, "\"\""}}), LoadStatus::BadField, 4, 6, kDefaults,
         "\"\" is not a number"},
        {"hex is text", Line({{0, "0x10"}}), LoadStatus::BadField, 0, 0, kDefaults,
         "is not a number"},
        {"16-bit just above", Line({{6, "32767.5"}}), LoadStatus::BadField, 4, 6, kDefaults,
         "outside the 16-bit range -32768..32767"},
        {"16-bit just below", Line({{9, "-32768.6"}}), LoadStatus::BadField, 7, 9, kDefaults,
         "outside the 16-bit range"},
        {"16-bit in range but not a state", Line({{9, "-32768.5"}}), LoadStatus::BadField, 7, 9,
         kDefaults, "(-32768) is outside 0..2"},
        {"32-bit just above", Line({{4, "2147483648"}}), LoadStatus::BadField, 2, 4, kDefaults,
         "outside the 32-bit range -2147483648..2147483647"},
        {"32-bit just below", Line({{10, "-2147483649"}}), LoadStatus::BadField, 8, 10, kDefaults,
         "outside the 32-bit range"},
        {"32-bit max is only a bad position", Line({{10, "2147483647"}}), LoadStatus::BadField, 8,
         10, kDefaults, "2147483647 is outside 1..5"},
        {"huge exponent", Line({{0, "1e999999"}}), LoadStatus::BadField, 0, 0, kDefaults,
         "outside the 32-bit range"},
        {"exponent beyond the reader's limit", Line({{0, "1e-99999999999999999999"}}),
         LoadStatus::BadField, 0, 0, kDefaults, "exponent of 1e-99999999999999999999 is out"},
        {"colour just above int32", Line({{1, "2147483647.5"}, {2, "0"}, {3, "0"}}),
         LoadStatus::BadField, 1, 1, kDefaults,
         "fields 2-4 (TrailRed, TrailGreen, TrailBlue): 2147483647.5, 0, 0 make a colour outside"},
        {"colour just below int32", Line({{12, "0"}, {13, "-8388608"}, {14, "-0.00001"}}),
         LoadStatus::BadField, 10, 12, kDefaults, "fields 13-15"},
        {"colour component that is text", Line({{13, "green"}}), LoadStatus::BadField, 10, 13,
         kDefaults, "field 14 (DozodGreen): \"green\" is not a number"},
        {"non-printable text is escaped", Line({{0, std::string("\x01\xff", 2)}}),
         LoadStatus::BadField, 0, 0, kDefaults, "\"\\x01\\xFF\" is not a number"},
    };
    // Every row runs the same checks. The expected record is compared only for Ok rows; what a
    // failure leaves in the record is checked by the next test.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadResult r = ReadSettings(c.bytes);
        EXPECT_EQ(r.status, c.status) << r.why;
        EXPECT_EQ(r.appliedSteps, c.steps);
        EXPECT_EQ(r.failedField, c.failed);
        EXPECT_NE(r.why.find(c.whyHas), std::string::npos) << r.why;
        // The reason is empty exactly when the read is Ok, so every failure explains itself.
        EXPECT_EQ(r.why.empty(), c.status == LoadStatus::Ok) << r.why;
        if (c.status == LoadStatus::Ok) {
            EXPECT_EQ(r.record, c.expected);
        }
    }
}

// After a failure, the steps before it hold the file's values and the rest the
// design-time values.
TEST(SettingsRead, FailureKeepsEarlierStepsOnly) {
    // MarksSeconds 400 fails at the third step. Only DozodCount 7 and TrailColor 1 + 2 * 256 + 3 *
    // 65536 = 0x00030201 are taken, and the later 3 for ResolutionIndex is not.
    const LoadResult r = ReadSettings(
        Line({{0, "7"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "400"}, {5, "5"}, {17, "3"}}));
    ASSERT_EQ(r.status, LoadStatus::BadField);
    SettingsRecord expected;
    expected.DozodCount = 7;
    expected.TrailColor = 0x00030201;
    EXPECT_EQ(r.record, expected);

    // ResolutionIndex 5 lies outside -1..4, so the last step fails after 13. ForceResolution has
    // already taken 2, while ResolutionIndex keeps its design value -1.
    const LoadResult last = ReadSettings(Line({{0, "7"}, {16, "2"}, {17, "5"}}));
    ASSERT_EQ(last.status, LoadStatus::BadField);
    EXPECT_EQ(last.appliedSteps, 13);
    EXPECT_EQ(last.record.DozodCount, 7);
    EXPECT_EQ(last.record.ForceResolution, 2);
    EXPECT_EQ(last.record.ResolutionIndex, -1);

    // Too few fields applies no step at all, so even the first field's 7 is not taken.
    const LoadResult few = ReadSettings("7,1,2,3");
    EXPECT_EQ(few.record, SettingsRecord{});
}

// Junk of 10 MB must be rejected without quadratic scans or big per-field
// allocations. No timing assertion here: the benchmark-style figure is taken
// by hand (see the report); a quadratic reader would simply time this test out.
TEST(SettingsRead, LargeJunkIsRejected) {
    // 10 << 20 is 10,485,760 bytes.
    constexpr size_t kSize = 10u << 20;
    const struct {
        const char* name;
        std::string bytes;
        LoadStatus status;
    } cases[] = {
        {"one endless number", std::string(kSize, '7') + Line().substr(1), LoadStatus::BadField},
        {"one endless field", std::string(kSize, '7'), LoadStatus::TooFewFields},
        {"endless blanks", std::string(kSize, ' '), LoadStatus::TooFewFields},
        {"digits then a far exponent",
         std::string(kSize / 2, '1') + "." + std::string(kSize / 2, '3') + "e-5000000,0,0" +
             std::string(kSize / 4, ','),
         LoadStatus::BadField},
        {"one endless quote", "\"" + std::string(kSize, 'x'), LoadStatus::TooFewFields},
        {"many tiny lines",
         [] {
             // Each line end is a field separator, so this string holds far more than 18 empty
             // fields.
             std::string s;
             while (s.size() < kSize) s += "\r\n";
             return s;
         }(),
         LoadStatus::BadField},  // 18 empty fields: the first slider rejects 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadSettings(c.bytes).status, c.status);
    }
    // Colour parts of millions of digits still sum exactly: with green the
    // repunit 11...1 (n ones), 256 * green is 28 4...4 16, and red cancels
    // all of it but 7.
    constexpr size_t n = kSize / 4;
    // Green is n ones, so 256 * green is 28, then n - 2 fours, then 16. With n = 3: 111 * 256 =
    // 28416, red is -28409, and the sum is 7. Blue 0 leaves TrailColor 7.
    const std::string red = "-28" + std::string(n - 2, '4') + "09";
    const std::string green(n, '1');
    const LoadResult colour =
        ReadSettings("1," + red + "," + green + ",0,1,0,0,0,1,0,1,0,255,128,0,0,0,-1\r\n");
    ASSERT_EQ(colour.status, LoadStatus::Ok) << colour.why;
    EXPECT_EQ(colour.record.TrailColor, 7);
    // Here green is followed directly by "0", which makes it ten times larger. The sum leaves
    // int32, and the failure is reported at field index 1, the colour's first field.
    const LoadResult off =
        ReadSettings("1," + red + "," + green + "0,0,1,0,0,0,1,0,1,0,255,128,0,0,0,-1");
    EXPECT_EQ(off.status, LoadStatus::BadField);
    EXPECT_EQ(off.failedField, 1);
}

// Only the first bytes of a long file are read; the reader gets their whole
// fields. Whatever the fields and wherever the cut falls, the result is the
// whole file's, or too few fields when the 18th field is not whole before
// the cut: never a value from a field cut short.
TEST(SettingsRead, TheFirstBytesOfALongFileReadAsTheWholeFileOrAsTooFew) {
    // The number of bytes kept from the start of a long file.
    constexpr size_t kHead = 4096;
    const std::string lines[] = {
        kDefaultLine,
        Line({{0, "37"}, {4, "359"}, {17, "4"}}),
        Line({{0, "12"}, {1, "\"200\""}, {4, "1e2"}, {17, "3"}}, "\n"),
        "50\r\n0\r\n255\r\n255\r\n360\r\n30\r\n2\r\n2\r\n10\r\n2\r\n5\r\n2\r\n255\r\n0\r\n255\r\n2"
        "\r\n0\r\n-1\r\n",
        Line({{4, "400"}}),  // a bad field
    };
    // Whatever follows: junk, more fields, a quote that never ends.
    const std::string tails[] = {std::string(2 * kHead, 'x'), std::string(2 * kHead, ','),
                                 std::string(1, '"').append(2 * kHead, '7')};
    // Counts both outcomes, so the final checks prove that the cut landed both before and after
    // the line's end.
    int sameAsWhole = 0, tooFew = 0;
    for (const std::string& line : lines) {
        for (const std::string& tail : tails) {
            // Blanks ahead of the line (skipped by the reader) move its end
            // across the cut.
            for (size_t lead = kHead - line.size() - 8; lead <= kHead + 2; ++lead) {
                const std::string file = std::string(lead, lead % 2 ? ' ' : '\t') + line + tail;
                ASSERT_GT(file.size(), kHead);
                // Trims the head back to its last separator, so no field is cut short.
                const std::string_view kept =
                    WholeFieldsOf(std::string_view(file).substr(0, kHead));
                ASSERT_LE(kept.size(), kHead);
                const LoadResult whole = ReadSettings(file);
                const LoadResult head = ReadSettings(kept);
                SCOPED_TRACE(testing::Message() << "lead " << lead << ", line " << line);
                // The line with its line end inside the head reads as it does whole.
                const bool inside = lead + line.size() <= kHead;
                // A line that crosses the cut may read as too few fields. Any other result must
                // match the whole file field for field.
                if (!inside && head.status == LoadStatus::TooFewFields) {
                    ++tooFew;
                    continue;
                }
                ++sameAsWhole;
                EXPECT_EQ(head.status, whole.status);
                EXPECT_EQ(head.record, whole.record);
                EXPECT_EQ(head.appliedSteps, whole.appliedSteps);
                EXPECT_EQ(head.failedField, whole.failedField);
                EXPECT_EQ(head.why, whole.why);
            }
        }
    }
    // Both branches must have run at least once.
    EXPECT_GT(sameAsWhole, 0);
    EXPECT_GT(tooFew, 0);
    // The cut keeps the last separator and nothing after it.
    EXPECT_EQ(WholeFieldsOf("1,2,3"), "1,2,");
    EXPECT_EQ(WholeFieldsOf("1,2\r"), "1,2\r");
    EXPECT_EQ(WholeFieldsOf("12345"), "");
    EXPECT_EQ(WholeFieldsOf(""), "");
}

}  // namespace
}  // namespace kivo::settings
