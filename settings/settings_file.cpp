// Writer and reader of "dovuvo.dat". The reader is a single forward pass over
// the bytes; numbers are kept as exact decimals so that rounding and colour
// arithmetic never depend on binary floating point.
#include "settings/settings_file.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace kivo::settings {

constexpr std::array<FieldInfo, kFieldCount> kFields = {{
    {"DozodCount", FieldType::Int32, 1, 50, 1, ApplyStep::DozodCount},
    {"TrailRed", FieldType::Int32, 0, 255, 255, ApplyStep::TrailColor},
    {"TrailGreen", FieldType::Double, 0, 255, 128, ApplyStep::TrailColor},
    {"TrailBlue", FieldType::Double, 0, 255, 0, ApplyStep::TrailColor},
    {"MarksSeconds", FieldType::Int32, 0, 360, 1, ApplyStep::MarksSeconds},
    {"FireSeconds", FieldType::Int32, 0, 30, 0, ApplyStep::FireSeconds},
    {"ScreenShake", FieldType::Int16, 0, 2, 0, ApplyStep::ScreenShake},
    {"Sound", FieldType::Int16, 0, 2, 0, ApplyStep::Sound},
    {"DovuvOpeed", FieldType::Int32, 1, 10, 1, ApplyStep::DovuvOpeed},
    {"ConstantSpeed", FieldType::Int16, 0, 2, 0, ApplyStep::ConstantSpeed},
    {"DovuvOize", FieldType::Int32, 1, 5, 1, ApplyStep::DovuvOize},
    {"SameSize", FieldType::Int16, 0, 2, 0, ApplyStep::SameSize},
    {"DozodRed", FieldType::Int32, 0, 255, 255, ApplyStep::DozodColor},
    {"DozodGreen", FieldType::Double, 0, 255, 128, ApplyStep::DozodColor},
    {"DozodBlue", FieldType::Double, 0, 255, 0, ApplyStep::DozodColor},
    {"RandomColors", FieldType::Int16, 0, 2, 0, ApplyStep::RandomColors},
    {"ForceResolution", FieldType::Int16, 0, 2, 0, ApplyStep::ForceResolution},
    {"ResolutionIndex", FieldType::Int16, -1, 4, -1, ApplyStep::ResolutionIndex},
}};

namespace {

constexpr bool IsColourStep(ApplyStep step) {
    return step == ApplyStep::TrailColor || step == ApplyStep::DozodColor;
}

// The record member an apply step sets; colours take the packed value.
constexpr void SetStep(SettingsRecord& r, ApplyStep step, int32_t v) {
    switch (step) {
        case ApplyStep::DozodCount:
            r.DozodCount = v;
            break;
        case ApplyStep::TrailColor:
            r.TrailColor = v;
            break;
        case ApplyStep::MarksSeconds:
            r.MarksSeconds = v;
            break;
        case ApplyStep::FireSeconds:
            r.FireSeconds = v;
            break;
        case ApplyStep::ScreenShake:
            r.ScreenShake = static_cast<int16_t>(v);
            break;
        case ApplyStep::Sound:
            r.Sound = static_cast<int16_t>(v);
            break;
        case ApplyStep::DovuvOpeed:
            r.DovuvOpeed = v;
            break;
        case ApplyStep::ConstantSpeed:
            r.ConstantSpeed = static_cast<int16_t>(v);
            break;
        case ApplyStep::DovuvOize:
            r.DovuvOize = v;
            break;
        case ApplyStep::SameSize:
            r.SameSize = static_cast<int16_t>(v);
            break;
        case ApplyStep::DozodColor:
            r.DozodColor = v;
            break;
        case ApplyStep::RandomColors:
            r.RandomColors = static_cast<int16_t>(v);
            break;
        case ApplyStep::ForceResolution:
            r.ForceResolution = static_cast<int16_t>(v);
            break;
        case ApplyStep::ResolutionIndex:
            r.ResolutionIndex = static_cast<int16_t>(v);
            break;
    }
}

constexpr int32_t GetStep(const SettingsRecord& r, ApplyStep step) {
    switch (step) {
        case ApplyStep::DozodCount:
            return r.DozodCount;
        case ApplyStep::TrailColor:
            return r.TrailColor;
        case ApplyStep::MarksSeconds:
            return r.MarksSeconds;
        case ApplyStep::FireSeconds:
            return r.FireSeconds;
        case ApplyStep::ScreenShake:
            return r.ScreenShake;
        case ApplyStep::Sound:
            return r.Sound;
        case ApplyStep::DovuvOpeed:
            return r.DovuvOpeed;
        case ApplyStep::ConstantSpeed:
            return r.ConstantSpeed;
        case ApplyStep::DovuvOize:
            return r.DovuvOize;
        case ApplyStep::SameSize:
            return r.SameSize;
        case ApplyStep::DozodColor:
            return r.DozodColor;
        case ApplyStep::RandomColors:
            return r.RandomColors;
        case ApplyStep::ForceResolution:
            return r.ForceResolution;
        case ApplyStep::ResolutionIndex:
            return r.ResolutionIndex;
    }
    return 0;
}

// The table's design values, assembled the way a load would assemble them.
constexpr SettingsRecord RecordFromDesignValues() {
    SettingsRecord r;
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldInfo& f = kFields[i];
        if (IsColourStep(f.step)) {
            SetStep(r, f.step,
                    f.designValue + 256 * kFields[i + 1].designValue +
                        65536 * kFields[i + 2].designValue);
            i += 2;
        } else {
            SetStep(r, f.step, f.designValue);
        }
    }
    return r;
}

// The table is the single source of field order and design values: the
// struct's defaults must agree with it, and every step must own a contiguous
// run of fields (three for a colour, one otherwise) in apply order.
constexpr bool TableIsConsistent() {
    int field = 0;
    for (int s = 0; s < kApplyStepCount; ++s) {
        const auto step = static_cast<ApplyStep>(s);
        const int width = IsColourStep(step) ? 3 : 1;
        for (int k = 0; k < width; ++k, ++field) {
            if (field >= kFieldCount || kFields[field].step != step) return false;
        }
    }
    return field == kFieldCount;
}
static_assert(TableIsConsistent());
static_assert(RecordFromDesignValues() == SettingsRecord{});

// ---------------------------------------------------------------------------
// Exact decimals.

// digits * 10^exponent, digits most significant first without leading or
// trailing zeros; empty digits is zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
};

enum class NumberStatus { Ok, NotANumber, ExponentOutOfRange };

constexpr int64_t kMaxExponent = 1'000'000'000'000'000;  // 10^15

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the whole of `s` as: [+-] digits [. digits] [(e|E) [+-] digits].
// With no `out` it only tells whether `s` is a number.
NumberStatus ParseNumber(std::string_view s, Decimal* out) {
    const size_t n = s.size();
    size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t intBegin = i;
    while (i < n && IsDigit(s[i])) ++i;
    const size_t intEnd = i;
    size_t fracBegin = i, fracEnd = i;
    if (i < n && s[i] == '.') {
        fracBegin = ++i;
        while (i < n && IsDigit(s[i])) ++i;
        fracEnd = i;
    }
    if (intBegin == intEnd && fracBegin == fracEnd) return NumberStatus::NotANumber;
    int64_t exponent = 0;
    bool exponentTooBig = false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        if (i == n || !IsDigit(s[i])) return NumberStatus::NotANumber;
        for (; i < n && IsDigit(s[i]); ++i) {
            if (exponent > kMaxExponent) {
                exponentTooBig = true;  // keep scanning: the rest must still be digits
            } else {
                exponent = exponent * 10 + (s[i] - '0');
            }
        }
        exponentTooBig = exponentTooBig || exponent > kMaxExponent;
        if (expNegative) exponent = -exponent;
    }
    if (i != n) return NumberStatus::NotANumber;
    if (exponentTooBig) return NumberStatus::ExponentOutOfRange;
    if (out == nullptr) return NumberStatus::Ok;

    // The mantissa's digits are the integer digits followed by the fraction's.
    const std::string_view intDigits = s.substr(intBegin, intEnd - intBegin);
    const std::string_view fracDigits = s.substr(fracBegin, fracEnd - fracBegin);
    auto at = [&](size_t k) {
        return k < intDigits.size() ? intDigits[k] : fracDigits[k - intDigits.size()];
    };
    const size_t total = intDigits.size() + fracDigits.size();
    size_t first = 0;
    while (first < total && at(first) == '0') ++first;
    size_t last = total;
    while (last > first && at(last - 1) == '0') --last;

    out->negative = negative;
    out->digits.clear();
    out->exponent = 0;
    if (first == last) return NumberStatus::Ok;  // zero
    out->digits.reserve(last - first);
    const size_t split = intDigits.size();
    if (first < split) out->digits.append(intDigits.substr(first, std::min(last, split) - first));
    if (last > split) {
        const size_t from = std::max(first, split) - split;
        out->digits.append(fracDigits.substr(from, last - split - from));
    }
    out->exponent =
        exponent - static_cast<int64_t>(fracDigits.size()) + static_cast<int64_t>(total - last);
    return NumberStatus::Ok;
}

// d * factor, exactly.
void MultiplyBy(Decimal& d, uint32_t factor) {
    if (d.digits.empty()) return;
    std::string reversed;
    reversed.reserve(d.digits.size() + 6);
    uint64_t carry = 0;
    for (size_t k = d.digits.size(); k-- > 0;) {
        carry += static_cast<uint64_t>(d.digits[k] - '0') * factor;
        reversed.push_back(static_cast<char>('0' + carry % 10));
        carry /= 10;
    }
    for (; carry != 0; carry /= 10) reversed.push_back(static_cast<char>('0' + carry % 10));
    size_t zeros = 0;
    while (reversed[zeros] == '0') ++zeros;  // factor > 0 and d != 0: a non-zero digit exists
    d.digits.assign(reversed.rbegin(), reversed.rend() - static_cast<std::ptrdiff_t>(zeros));
    d.exponent += static_cast<int64_t>(zeros);
}

// Digit positions that decide the rounded result: the tenths digit (with the
// sign of what lies below it) up to 10^11, which no 32-bit value reaches.
constexpr int64_t kWindowLow = -1;
constexpr int64_t kWindowHigh = 11;
// Zero-only gaps between groups of digits are shortened to this length. That
// keeps every sign, every carry or borrow across the gap and whether a group
// lies at or beyond 10^11, so the rounded sum is unchanged, while the work
// stays linear in the number of digits however far apart the exponents are.
constexpr int64_t kGap = 2;

// The exact sum of `terms`, rounded to an integer with halves to even; empty
// when its magnitude is 10^11 or more.
std::optional<int64_t> RoundedSum(std::span<const Decimal> terms) {
    // A lone number that reaches 10^11 has nothing to cancel against.
    if (terms.size() == 1 && !terms[0].digits.empty() &&
        terms[0].exponent + static_cast<int64_t>(terms[0].digits.size()) - 1 >= kWindowHigh) {
        return std::nullopt;
    }
    struct Span {
        int64_t low, high;  // digit positions, inclusive
        int64_t shift = 0;
    };
    std::vector<Span> spans;
    spans.push_back({kWindowLow, kWindowHigh});
    for (const Decimal& t : terms) {
        if (!t.digits.empty()) {
            spans.push_back({t.exponent, t.exponent + static_cast<int64_t>(t.digits.size()) - 1});
        }
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.low < b.low; });
    std::vector<Span> groups;
    for (const Span& s : spans) {
        if (!groups.empty() && s.low - groups.back().high - 1 <= kGap) {
            groups.back().high = std::max(groups.back().high, s.high);
        } else {
            groups.push_back(s);
        }
    }
    // The group holding the window stays put; the others move towards it.
    size_t home = 0;
    while (!(groups[home].low <= kWindowLow && kWindowHigh <= groups[home].high)) ++home;
    for (size_t g = home + 1; g < groups.size(); ++g) {
        groups[g].shift = groups[g - 1].shift - (groups[g].low - groups[g - 1].high - 1 - kGap);
    }
    for (size_t g = home; g-- > 0;) {
        groups[g].shift = groups[g + 1].shift + (groups[g + 1].low - groups[g].high - 1 - kGap);
    }
    auto shiftOf = [&](int64_t position) {
        for (const Span& g : groups) {
            if (g.low <= position && position <= g.high) return g.shift;
        }
        return int64_t{0};  // unreachable: every term lies in a group
    };

    const int64_t low = groups.front().low + groups.front().shift;
    const int64_t high = groups.back().high + groups.back().shift + 2;  // room for carries
    std::vector<int8_t> columns(static_cast<size_t>(high - low + 1), 0);
    for (const Decimal& t : terms) {
        if (t.digits.empty()) continue;
        const int64_t bottom = t.exponent + shiftOf(t.exponent) - low;
        const size_t len = t.digits.size();
        for (size_t k = 0; k < len; ++k) {
            const int digit = t.digits[len - 1 - k] - '0';
            columns[static_cast<size_t>(bottom) + k] +=
                static_cast<int8_t>(t.negative ? -digit : digit);
        }
    }
    // Column sums lie within -27..27, so carries stay small.
    auto normalise = [&columns]() {
        int carry = 0;
        for (int8_t& c : columns) {
            int v = c + carry;
            carry = 0;
            for (; v < 0; v += 10) --carry;
            for (; v > 9; v -= 10) ++carry;
            c = static_cast<int8_t>(v);
        }
        return carry;
    };
    bool negative = false;
    if (normalise() < 0) {  // ten's complement: negate and normalise again
        negative = true;
        for (int8_t& c : columns) c = static_cast<int8_t>(-c);
        normalise();
    }
    // The window group always spans kWindowLow..kWindowHigh, so these are in bounds.
    auto at = [&](int64_t position) { return columns.begin() + (position - low); };
    const auto nonZero = [](int8_t c) { return c != 0; };
    if (std::any_of(at(kWindowHigh), columns.end(), nonZero)) return std::nullopt;
    int64_t whole = 0;
    for (int64_t p = kWindowHigh - 1; p >= 0; --p) whole = whole * 10 + *at(p);
    const int tenths = *at(-1);
    const bool below = std::any_of(columns.begin(), at(-1), nonZero);
    if (tenths > 5 || (tenths == 5 && (below || whole % 2 != 0))) ++whole;
    return negative ? -whole : whole;
}

// ---------------------------------------------------------------------------
// Fields.

enum class FieldKind { Empty, Number, Text };
struct Field {
    FieldKind kind = FieldKind::Empty;
    std::string_view text;  // the number or text as read (quotes removed)
};

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsSeparator(char c) { return c == ',' || IsLineEnd(c); }

// Reads the 18 fields; returns how many were complete (18 on success).
int ReadFields(std::string_view data, std::array<Field, kFieldCount>& fields) {
    const size_t n = data.size();
    size_t pos = 0;
    auto skipSeparator = [&]() {  // at a separator or at the end of the data
        if (pos >= n) return;
        if (data[pos] == '\r' && pos + 1 < n && data[pos + 1] == '\n') ++pos;
        ++pos;
    };
    auto findSeparator = [&](size_t from) {
        while (from < n && !IsSeparator(data[from])) ++from;
        return from;
    };
    for (int i = 0; i < kFieldCount; ++i) {
        while (pos < n && IsBlank(data[pos])) ++pos;
        if (pos == n) return i;
        Field& f = fields[i];
        if (IsSeparator(data[pos])) {
            f = {FieldKind::Empty, {}};
        } else if (data[pos] == '"') {
            const size_t close = std::min(data.find('"', pos + 1), n);
            f = {FieldKind::Text, data.substr(pos + 1, close - pos - 1)};
            pos = findSeparator(std::min(close + 1, n));
        } else {
            const size_t end = findSeparator(pos);
            const std::string_view raw = TrimBlanks(data.substr(pos, end - pos));
            const bool number = ParseNumber(raw, nullptr) != NumberStatus::NotANumber;
            f = {number ? FieldKind::Number : FieldKind::Text, raw};
            pos = end;
        }
        skipSeparator();
    }
    return kFieldCount;
}

// A short printable form of a field's text for messages.
std::string Shown(const Field& f) {
    if (f.kind == FieldKind::Empty) return "an empty field";
    constexpr size_t kMaxShown = 24;
    std::string out;
    if (f.kind == FieldKind::Text) out += '"';
    for (size_t k = 0; k < f.text.size() && k < kMaxShown; ++k) {
        const unsigned char c = static_cast<unsigned char>(f.text[k]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (f.text.size() > kMaxShown) out += "...";
    if (f.kind == FieldKind::Text) out += '"';
    return out;
}

std::string FieldLabel(int field) {
    return "field " + std::to_string(field + 1) + " (" + kFields[field].name + ")";
}

struct Failure {
    int field;
    std::string why;
};

// The field's exact value, or why it has none.
std::optional<Decimal> ValueOf(const Field& f, int index, Failure* failure) {
    Decimal d;
    if (f.kind == FieldKind::Empty) return d;
    switch (ParseNumber(TrimBlanks(f.text), &d)) {
        case NumberStatus::Ok:
            return d;
        case NumberStatus::NotANumber:
            *failure = {index, FieldLabel(index) + ": " + Shown(f) + " is not a number"};
            break;
        case NumberStatus::ExponentOutOfRange:
            *failure = {index,
                        FieldLabel(index) + ": the exponent of " + Shown(f) + " is out of range"};
            break;
    }
    return std::nullopt;
}

std::string RangeText(int64_t lo, int64_t hi) {
    return std::to_string(lo) + ".." + std::to_string(hi);
}

// "400" when the field reads exactly so, otherwise "\"399.6\" (400)".
std::string ValueText(const Field& f, int64_t value) {
    const std::string plain = std::to_string(value);
    if (f.kind == FieldKind::Number && f.text == plain) return plain;
    return Shown(f) + " (" + plain + ")";
}

// A slider, check box or list field: the integer the control would take.
std::optional<int32_t> ConvertSingle(const Field& f, int index, Failure* failure) {
    const FieldInfo& info = kFields[index];
    const std::optional<Decimal> d = ValueOf(f, index, failure);
    if (!d) return std::nullopt;
    const bool is16 = info.type == FieldType::Int16;
    const int64_t typeMin = is16 ? INT16_MIN : INT32_MIN;
    const int64_t typeMax = is16 ? INT16_MAX : INT32_MAX;
    const std::optional<int64_t> v = RoundedSum(std::span(&*d, 1));
    const char* typeName = is16 ? "16-bit" : "32-bit";
    if (!v || *v < typeMin || *v > typeMax) {
        *failure = {index, FieldLabel(index) + ": " + Shown(f) + " is outside the " + typeName +
                               " range " + RangeText(typeMin, typeMax)};
        return std::nullopt;
    }
    if (*v < info.min || *v > info.max) {
        *failure = {index, FieldLabel(index) + ": " + ValueText(f, *v) + " is outside " +
                               RangeText(info.min, info.max)};
        return std::nullopt;
    }
    return static_cast<int32_t>(*v);
}

// Red, green and blue fields starting at `index`: red + 256 green + 65536 blue.
std::optional<int32_t> ConvertColour(const std::array<Field, kFieldCount>& fields, int index,
                                     Failure* failure) {
    std::array<Decimal, 3> parts;
    constexpr uint32_t kWeights[3] = {1, 256, 65536};
    for (int k = 0; k < 3; ++k) {
        std::optional<Decimal> d = ValueOf(fields[index + k], index + k, failure);
        if (!d) return std::nullopt;
        parts[k] = std::move(*d);
        MultiplyBy(parts[k], kWeights[k]);
    }
    const std::optional<int64_t> v = RoundedSum(parts);
    if (!v || *v < INT32_MIN || *v > INT32_MAX) {
        *failure = {index, "fields " + std::to_string(index + 1) + "-" + std::to_string(index + 3) +
                               " (" + kFields[index].name + ", " + kFields[index + 1].name + ", " +
                               kFields[index + 2].name + "): " + Shown(fields[index]) + ", " +
                               Shown(fields[index + 1]) + ", " + Shown(fields[index + 2]) +
                               " make a colour outside the 32-bit range"};
        return std::nullopt;
    }
    return static_cast<int32_t>(*v);
}

// The value a field holds on save: a colour is split into its three bytes.
int32_t SavedValue(const SettingsRecord& r, int index) {
    const FieldInfo& f = kFields[index];
    if (!IsColourStep(f.step)) return GetStep(r, f.step);
    const uint32_t c = static_cast<uint32_t>(GetStep(r, f.step));
    int byte = 0;
    while (index - byte - 1 >= 0 && kFields[index - byte - 1].step == f.step) ++byte;
    return static_cast<int32_t>((c >> (8 * byte)) & 0xFF);
}

}  // namespace

std::string WriteSettings(const SettingsRecord& record) {
    std::string line;
    line.reserve(96);
    for (int i = 0; i < kFieldCount; ++i) {
        if (i > 0) line += ',';
        line += std::to_string(SavedValue(record, i));
    }
    line += "\r\n";
    return line;
}

LoadResult ReadSettings(std::string_view bytes) {
    LoadResult result;
    std::array<Field, kFieldCount> fields;
    const int count = ReadFields(bytes, fields);
    if (count < kFieldCount) {
        result.status = LoadStatus::TooFewFields;
        result.failedField = count;
        result.why =
            "only " + std::to_string(count) + " of " + std::to_string(kFieldCount) + " fields";
        return result;
    }
    int index = 0;
    for (int s = 0; s < kApplyStepCount; ++s) {
        const auto step = static_cast<ApplyStep>(s);
        Failure failure;
        const std::optional<int32_t> value = IsColourStep(step)
                                                 ? ConvertColour(fields, index, &failure)
                                                 : ConvertSingle(fields[index], index, &failure);
        if (!value) {
            result.status = LoadStatus::BadField;
            result.failedField = failure.field;
            result.why = std::move(failure.why);
            return result;
        }
        SetStep(result.record, step, *value);
        result.appliedSteps = s + 1;
        index += IsColourStep(step) ? 3 : 1;
    }
    return result;
}

}  // namespace kivo::settings
