// Text and number functions: Val, the conversion to 32 bits, Str, Hex, and the message texts.
#include "platform/TextNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/Errors.h"

namespace platform {

namespace {

// Converts between text and numbers without consulting the locale, on top of from_chars and
// to_chars. Parsing runs through ReadNumber, which handles the blanks, sign and prefix itself and
// asks OutOfRangeDecimal which way a decimal left the double range. Hexadecimal output goes
// through ToUpperHex after each caller has chosen the unsigned bits to show.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A decimal run that from_chars reports out of range: decide from its decimal exponent whether
// it overflowed (infinity) or underflowed (zero).
double OutOfRangeDecimal(std::string_view run) {
    std::size_t i = 0;
    long long leadingExponent = 0;  // position of the first non-zero digit relative to the point
    bool seenNonZero = false;
    bool afterPoint = false;
    long long intDigits = 0;
    long long fracZeros = 0;
    for (; i < run.size(); ++i) {
        const char c = run[i];
        if (c == '.') {
            afterPoint = true;
        } else if (IsDigit(c)) {
            // Leading zeros are not significant; those after the point are counted, because they
            // push the first significant digit further down.
            if (!seenNonZero && c == '0') {
                if (afterPoint) ++fracZeros;
                continue;
            }
            seenNonZero = true;
            if (!afterPoint) ++intDigits;
        } else {
            break;
        }
    }
    if (!seenNonZero) return 0.0;
    // Power of ten of the first non-zero digit: "123" gives 2, "0.005" gives -3.
    leadingExponent = intDigits > 0 ? intDigits - 1 : -(fracZeros + 1);
    long long exponent = 0;
    if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
        for (; i < run.size() && IsDigit(run[i]); ++i) {
            // The cap stops a very long exponent from overflowing the integer, while leaving it
            // large enough to decide the sign of the sum.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (run[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // "1e999" sums to 999 and gives infinity; "0.001e-400" sums to -403 and gives zero.
    return leadingExponent + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

std::string ToUpperHex(uint64_t value) {
    char buf[24];
    // 64 bits need at most 16 digits, so the buffer always suffices. to_chars writes lower-case
    // letters, hence the loop below.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, 16);
    for (char* p = buf; p != res.ptr; ++p) {
        if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return std::string(buf, res.ptr);
}

}  // namespace

double Val(std::string_view text) { return ReadNumber(text).value; }

// The end position counts from the start of text, blanks and sign included: "  -0x1F;" gives -31
// and 7.
ReadNumberResult ReadNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::string_view rest = text.substr(i);
    const auto sign = [&](double magnitude) { return negative ? -magnitude : magnitude; };

    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        const std::string_view digits = rest.substr(2);
        // A bare prefix counts as no number at all: "0x" reports end 0 instead of reading the
        // leading "0" alone.
        if (digits.empty() || !IsHexDigit(digits[0])) return {sign(0.0), 0};
        uint64_t value = 0;
        const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        const std::size_t end = static_cast<std::size_t>(res.ptr - text.data());
        // Seventeen digits "F" do not fit 64 bits. from_chars still moves past the whole run, so
        // end covers every digit.
        if (res.ec == std::errc::result_out_of_range) {
            return {sign(std::numeric_limits<double>::infinity()), end};
        }
        return {sign(static_cast<double>(value)), end};
    }
    // from_chars would also take "inf", "nan" and a second sign: only a digit or a point
    // followed by a digit starts a number here.
    const bool starts = !rest.empty() &&
                        (IsDigit(rest[0]) || (rest[0] == '.' && rest.size() > 1 && IsDigit(rest[1])));
    if (!starts) return {0.0, 0};
    double value = 0.0;
    const auto res = std::from_chars(rest.data(), rest.data() + rest.size(), value,
                                     std::chars_format::general);
    const std::size_t end = static_cast<std::size_t>(res.ptr - text.data());
    if (res.ec == std::errc::result_out_of_range) {
        // On a range error from_chars leaves value untouched and does not tell overflow from
        // underflow, so the consumed text decides.
        return {sign(OutOfRangeDecimal(rest.substr(0, static_cast<std::size_t>(res.ptr - rest.data())))), end};
    }
    if (res.ec != std::errc()) return {0.0, 0};
    return {sign(value), end};
}

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined. NaN goes first, as it would fail both comparisons and reach the cast.
int32_t ToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);  // truncates toward zero
}

std::string Str(int32_t value) { return std::to_string(value); }

std::string Str(double value) {
    if (value == 0.0) return "0";  // also -0
    char buf[64];
    std::to_chars_result res{};
    // Shortest form alone would turn 100000 into "1e+05"; fixed notation with no decimals keeps it
    // "100000". From 1e17 on, the shortest form is used.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e17) {
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
    } else {
        res = std::to_chars(buf, buf + sizeof buf, value);  // shortest round trip
    }
    return std::string(buf, res.ptr);
}

// Going through uint32_t keeps -1 at eight digits; widening it directly to 64 bits would give
// sixteen.
std::string Hex(int32_t value) { return ToUpperHex(static_cast<uint32_t>(value)); }

// The range test is negated so that NaN, which fails every comparison, is refused too. The upper
// bound is exclusive, which keeps the final cast defined.
std::string Hex(double value) {
    // 2^64 is the first double beyond the 64-bit range.
    if (!(value >= 0.0 && value < 18446744073709551616.0) || value != std::trunc(value)) {
        throw OutOfBoundsError("a hexadecimal text needs a whole number from 0 to 2^64 - 1, and " + Str(value) +
                               " is not one");
    }
    return ToUpperHex(static_cast<uint64_t>(value));
}

double Ceil(double value) { return std::ceil(value); }

std::string HexText(int64_t value) {
    // Only negatives that fit 32 bits are narrowed: -1 gives "0xFFFFFFFF", while -2147483649 keeps
    // all 64 bits as "0xFFFFFFFF7FFFFFFF".
    const uint64_t bits = value >= std::numeric_limits<int32_t>::min() && value < 0
                              ? static_cast<uint32_t>(value)
                              : static_cast<uint64_t>(value);
    return "0x" + ToUpperHex(bits);
}

std::string Quoted(std::string_view name) {
    std::string quoted(1, '"');  // appended piecewise: GCC 12 at -O3 misreads "x" + string
    quoted += name;
    quoted += '"';
    return quoted;
}

}  // namespace platform
