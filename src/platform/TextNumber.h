#pragma once
// The framework's text and number functions, locale-independent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Numeric parse: leading blanks and tabs, a sign, then "0x"/"0X" and hexadecimal digits, or a
// decimal number with fraction and exponent. Stops at the first character that does not fit.
// No number, "inf" and "nan" give 0; a hexadecimal run too long for 64 bits gives +infinity
// (-infinity after a minus sign), as does a decimal beyond the double range. Never follows the
// locale: "2.5" is 2.5 everywhere.
double Val(std::string_view text);

// Val's value and where the number it read ends in the text (0 when it read none).
struct ReadNumberResult {
    double value;
    std::size_t end;
};
ReadNumberResult ReadNumber(std::string_view text);

// Double to 32-bit integer: toward zero, saturating at the 32-bit limits; NaN gives 0.
int32_t ToInt32(double value);

// Decimal text of a number; whole doubles print without a fraction (up to 1e17; beyond, and for
// fractions, the shortest text that reads back as the same double, e.g. "2.5", "1e+30").
std::string Str(int32_t value);
std::string Str(double value);

// Upper-case hexadecimal without leading zeros; a negative 32-bit integer prints its two's
// complement ("FFFFFFFF" for -1). The double form takes a whole number from 0 to 2^64 - 1 and
// raises OutOfBoundsError for anything else (a fraction, a negative number, NaN, infinity).
std::string Hex(int32_t value);
std::string Hex(double value);

double Ceil(double value);

// The hexadecimal text messages give a number: "0x" and upper-case digits. A negative number
// shows as the 32-bit two's complement the file holds ("0xFFFFFFFF" for -1).
std::string HexText(int64_t value);

// A name as messages quote it: "map.scnr.meta" between double quotes.
std::string Quoted(std::string_view name);

}  // namespace platform
