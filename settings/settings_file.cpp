// Writer and reader of the settings file. The reader is a single forward pass over
// the bytes; numbers are kept as exact decimals (settings/exact_decimal.h) so
// that rounding and colour arithmetic never depend on binary floating point.
// The field table in the header gives the order, the members and the ranges.
#include "settings/settings_file.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "settings/exact_decimal.h"

namespace kivo::settings {
namespace {

// The table is the single source of field order, members, controls, ranges
// and design values; these checks keep it whole.

// How many members an aggregate has, without naming them: the most
// initializers it takes, each converting to whatever its member is.
template <size_t>
struct AnyMember {
    template <class T>
    constexpr operator T() const {
        return T{};
    }
};
template <class T, size_t... I>
constexpr bool TakesInitializers(std::index_sequence<I...>) {
    return requires { T{AnyMember<I>{}...}; };
}
template <class T, size_t N = 0>
constexpr size_t MemberCount() {
    if constexpr (TakesInitializers<T>(std::make_index_sequence<N + 1>{})) {
        return MemberCount<T, N + 1>();
    } else {
        return N;
    }
}

// Every member of the record has exactly one row: as many rows as members,
// and no two rows share one.
static_assert(MemberCount<SettingsRecord>() == kSettings.size());
static_assert([] {
    for (int s = 0; s < kSettingCount; ++s) {
        for (int t = s + 1; t < kSettingCount; ++t) {
            if (kSettings[s].member == kSettings[t].member) return false;
        }
    }
    return true;
}());

// A colour is a 32-bit member on a swatch, named by three fields; every other
// row names one field.
static_assert([] {
    for (const SettingInfo& s : kSettings) {
        if (IsColour(s) && s.member.wide == nullptr) return false;
        for (int k = 0; k < 3; ++k) {
            if ((s.fieldNames[k] != nullptr) != (k < FieldCountOf(s))) return false;
        }
    }
    return true;
}());

// Ranges: a colour's fields are bytes, a check box has three states, the list
// starts at "none", and every design value lies within its range.
static_assert([] {
    for (const FieldInfo& f : kFields) {
        if (f.min > f.designValue || f.designValue > f.max) return false;
        if (f.control.kind == ControlKind::Swatch && (f.min != 0 || f.max != 255)) return false;
        if (f.control.kind == ControlKind::CheckBox && (f.min != 0 || f.max != 2)) return false;
        if (f.control.kind == ControlKind::List && f.min != -1) return false;
    }
    return true;
}());

// The record's default member values are the table's design values.
static_assert(kDesignValues == SettingsRecord{});

bool IsColourStep(const ApplyStep& step) { return step.fieldCount > 1; }

// ---------------------------------------------------------------------------
// Fields.

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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

}  // namespace

std::string WriteSettings(const SettingsRecord& record) {
    std::string line;
    line.reserve(96);
    for (const ApplyStep& step : kApplySteps) {
        const int32_t value = kFields[step.firstField].member.Get(record);
        for (int k = 0; k < step.fieldCount; ++k) {
            if (!line.empty()) line += ',';
            // A colour is written byte by byte from red up; its top byte is not stored.
            const int32_t field =
                IsColourStep(step)
                    ? static_cast<int32_t>((static_cast<uint32_t>(value) >> (8 * k)) & 0xFF)
                    : value;
            line += std::to_string(field);
        }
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
    for (int s = 0; s < kApplyStepCount; ++s) {
        const ApplyStep& step = kApplySteps[s];
        Failure failure;
        const std::optional<int32_t> value =
            IsColourStep(step) ? ConvertColour(fields, step.firstField, &failure)
                               : ConvertSingle(fields[step.firstField], step.firstField, &failure);
        if (!value) {
            result.status = LoadStatus::BadField;
            result.failedField = failure.field;
            result.why = std::move(failure.why);
            return result;
        }
        kFields[step.firstField].member.Set(result.record, *value);
        result.appliedSteps = s + 1;
    }
    return result;
}

std::string_view WholeFieldsOf(std::string_view head) {
    size_t end = head.size();
    while (end > 0 && !IsSeparator(head[end - 1])) --end;
    return head.substr(0, end);
}

std::string_view KeptSettingsBytes(std::string_view firstBytes) {
    if (firstBytes.size() <= kSettingsReadBytes) return firstBytes;
    return WholeFieldsOf(firstBytes.substr(0, kSettingsReadBytes));
}

}  // namespace kivo::settings
