// Exact decimals: parsing, scaling by a small factor, and a rounded sum that
// stays linear in the digits however far apart the exponents lie.
#include "settings/exact_decimal.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kivo::settings {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digit positions that decide the rounded result: the tenths digit (with the
// sign of what lies below it) up to 10^11, which no 32-bit value reaches.
constexpr int64_t kWindowLow = -1;
constexpr int64_t kWindowHigh = 11;
// Zero-only gaps between groups of digits are shortened to this length. That
// keeps every sign, every carry or borrow across the gap and whether a group
// lies at or beyond 10^11, so the rounded sum is unchanged, while the work
// stays linear in the number of digits however far apart the exponents are.
constexpr int64_t kGap = 2;

}  // namespace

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

}  // namespace kivo::settings
