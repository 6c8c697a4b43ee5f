// The text and number functions, locale-proof.
#include "platform/TextNumber.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <limits>
#include <string>

#include "platform/Errors.h"
#include "Scratch.h"

using namespace platform;

namespace {

// Pins down how text becomes numbers and numbers become text. Val and ReadNumber take the longest
// number at the start of a text and ignore the rest, giving 0 when there is none; ToInt32 then
// narrows a double without wrapping. Str and Hex go the other way, and some of their results are
// fed back through Val to show that the value survives. One test switches the process's locale to
// prove that the decimal separator stays a point, and must restore it before it ends.
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ValCase {
    const char* text;
    double expected;
};

class ValTable : public ::testing::TestWithParam<ValCase> {};

TEST_P(ValTable, Reads) {
    const ValCase& c = GetParam();
    const double v = Val(c.text);
    // Infinity is compared exactly because EXPECT_DOUBLE_EQ allows a few units of rounding and
    // would accept the largest finite double in its place.
    if (std::isinf(c.expected)) {
        EXPECT_EQ(v, c.expected) << '"' << c.text << '"';
    } else {
        EXPECT_DOUBLE_EQ(v, c.expected) << '"' << c.text << '"';
    }
}

// After 0x, an e is a digit and not an exponent: 0x1e5 is 256 + 224 + 5 = 485. Hexadecimal values
// from 2^64 up read as infinity, but leading zeros do not count towards that limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValTable,
    ::testing::Values(
        // no number
        ValCase{"", 0}, ValCase{"   ", 0}, ValCase{"abc", 0}, ValCase{"-", 0}, ValCase{"+", 0},
        ValCase{".", 0}, ValCase{"e5", 0}, ValCase{"inf", 0}, ValCase{"-inf", 0},
        ValCase{"infinity", 0}, ValCase{"nan", 0}, ValCase{"NaN", 0}, ValCase{"--5", 0},
        ValCase{"+-5", 0}, ValCase{"\n5", 0}, ValCase{"x10", 0},
        // decimal
        ValCase{"0", 0}, ValCase{"42", 42}, ValCase{"-7309", -7309}, ValCase{"+12", 12},
        ValCase{"2.5", 2.5}, ValCase{"-0.125", -0.125}, ValCase{".5", 0.5}, ValCase{"5.", 5},
        ValCase{"1e3", 1000}, ValCase{"1E3", 1000}, ValCase{"2.5e-1", 0.25},
        ValCase{"1e+2", 100}, ValCase{"007", 7},
        // blanks and tabs lead; anything else stops the number
        ValCase{" \t 12", 12}, ValCase{"\t-3", -3}, ValCase{"12abc", 12},
        ValCase{"3.5.6", 3.5}, ValCase{"1e", 1}, ValCase{"1e+", 1}, ValCase{"4 5", 4},
        ValCase{"12 ", 12}, ValCase{"- 5", 0}, ValCase{"1,5", 1},
        // hexadecimal
        ValCase{"0x4A0", 1184}, ValCase{"0X4a0", 1184}, ValCase{"0x04a0", 1184},
        ValCase{"  0xff", 255}, ValCase{"-0x10", -16}, ValCase{"+0x10", 16},
        ValCase{"0x1Fzz", 31}, ValCase{"0x", 0}, ValCase{"0xg", 0},
        ValCase{"0xFFFFFFFF", 4294967295.0}, ValCase{"0xFFFFFFFFFFFFFFFF", 18446744073709551615.0},
        ValCase{"0x10000000000000000", kInf}, ValCase{"0x00000000000000000001", 1},
        ValCase{"0x1e5", 485},
        // decimal beyond the double range
        ValCase{"1e400", kInf}, ValCase{"-1e400", -kInf}, ValCase{"1e-400", 0},
        ValCase{"0.0000001e-320", 0}));

// Sets a locale whose decimal separator is a comma: an installed one, or one compiled into the
// scratch folder when the system has the locale sources.
bool SetCommaLocale(const std::filesystem::path& scratch) {
    // A successful setlocale call already changes the process's locale, so the caller has to save
    // the old one beforehand.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    }
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (scratch / "de_DE.UTF-8").string() +
                                "' >/dev/null 2>&1";
    // A nonzero exit status alone is not taken as failure: if the locale folder exists all the
    // same, it is still tried.
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(scratch / "de_DE.UTF-8")) {
        return false;
    }
    ::setenv("LOCPATH", scratch.c_str(), 1);
    // LOCPATH has to be set before this call, since the C library looks there for the locale just
    // compiled.
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// Where the number Val reads ends: what a caller replaces when it rewrites the number alone.
TEST(Val, ReadNumberTellsWhereTheNumberEnds) {
    // The end is an offset from the start of the text, so leading blanks count: in " \t-7 rest"
    // two blanks and two characters give 4. With no number it is 0, even after a sign or 0x. An
    // unfinished exponent is left out, so "1e" ends at 1, while digits that overflow to infinity
    // are still consumed.
    const struct {
        const char* text;
        double value;
        std::size_t end;
    } cases[] = {
        {"", 0, 0},         {"abc", 0, 0},          {"0x", 0, 0},         {"-", 0, 0},
        {"42", 42, 2},      {" \t-7 rest", -7, 4},  {"0x1F0 (x)", 496, 5}, {"2.5e1x", 25, 5},
        {"1e", 1, 1},       {"0x1FFFFFFFFFFFFFFFFF", kInf, 20},         {".5.", 0.5, 2},
    };
    for (const auto& c : cases) {
        const ReadNumberResult r = ReadNumber(c.text);
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.end, c.end) << c.text;
        EXPECT_EQ(Val(c.text), c.value) << c.text;
    }
}

TEST(Val, DecimalPointIsAPointUnderAnyLocale) {
    platform_test::Scratch scratch;
    // The name is copied because later setlocale calls may overwrite the string returned here.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const bool set = SetCommaLocale(scratch.Path()) && *std::localeconv()->decimal_point == ',';
    // All readings are taken before the locale is restored and checked only afterwards, because
    // the skip below returns from the test and would otherwise leave the comma locale in force.
    const double v = Val("2.5");
    const double w = Val("2,5");
    const double x = Val("1.5e1");
    std::setlocale(LC_ALL, saved.c_str());
    ::unsetenv("LOCPATH");
    if (!set) GTEST_SKIP() << "no locale with a decimal comma could be set";
    EXPECT_EQ(v, 2.5);
    EXPECT_EQ(w, 2.0);
    EXPECT_EQ(x, 15.0);
}

struct ToIntCase {
    double value;
    int32_t expected;
};

class ToInt32Table : public ::testing::TestWithParam<ToIntCase> {};

TEST_P(ToInt32Table, ConvertsTowardZeroAndSaturates) {
    EXPECT_EQ(ToInt32(GetParam().value), GetParam().expected) << GetParam().value;
}

// Values out of range stop at the nearest limit: 4294967295 gives 2147483647 and not the -1 that
// wrapping would give. NaN gives 0. The lowest value is written as -2147483647 - 1 because
// 2147483648 does not fit an int before the minus sign is applied.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToInt32Table,
    ::testing::Values(ToIntCase{0, 0}, ToIntCase{2.9, 2}, ToIntCase{-2.9, -2}, ToIntCase{0.5, 0},
                      ToIntCase{-0.5, 0}, ToIntCase{-7309, -7309},
                      ToIntCase{2147483647.0, 2147483647}, ToIntCase{2147483647.9, 2147483647},
                      ToIntCase{2147483648.0, 2147483647}, ToIntCase{1e30, 2147483647},
                      ToIntCase{kInf, 2147483647}, ToIntCase{-2147483648.0, -2147483647 - 1},
                      ToIntCase{-2147483648.9, -2147483647 - 1}, ToIntCase{-1e30, -2147483647 - 1},
                      ToIntCase{-kInf, -2147483647 - 1},
                      ToIntCase{std::numeric_limits<double>::quiet_NaN(), 0},
                      ToIntCase{4294967295.0, 2147483647}));

TEST(Str, Integers) {
    EXPECT_EQ(Str(0), "0");
    EXPECT_EQ(Str(-7000), "-7000");
    EXPECT_EQ(Str(2147483647), "2147483647");
    EXPECT_EQ(Str(-2147483647 - 1), "-2147483648");
}

struct StrDoubleCase {
    double value;
    const char* text;
};

class StrDouble : public ::testing::TestWithParam<StrDoubleCase> {};

TEST_P(StrDouble, Formats) { EXPECT_EQ(Str(GetParam().value), GetParam().text); }

// Negative zero loses its sign, and a whole number beyond the 32-bit range is still written in
// plain digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrDouble,
    ::testing::Values(StrDoubleCase{0.0, "0"}, StrDoubleCase{-0.0, "0"}, StrDoubleCase{5.0, "5"},
                      StrDoubleCase{-3.0, "-3"}, StrDoubleCase{4294967295.0, "4294967295"},
                      StrDoubleCase{2.5, "2.5"}, StrDoubleCase{-0.125, "-0.125"},
                      StrDoubleCase{1e30, "1e+30"}));

TEST(Str, WholeDoublesReadBackThroughVal) {
    for (double v : {0.0, 1.0, 5.0, 1184.0, 123456789.0, 4294967296.0}) {
        EXPECT_EQ(Val(Str(v)), v) << v;
    }
}

TEST(Hex, Integers) {
    EXPECT_EQ(Hex(0), "0");
    EXPECT_EQ(Hex(0x4A0), "4A0");
    EXPECT_EQ(Hex(0x00ABCDEF), "ABCDEF");
    // A negative integer is shown as its 32-bit two's complement.
    EXPECT_EQ(Hex(-1), "FFFFFFFF");
    EXPECT_EQ(Hex(-2147483647 - 1), "80000000");
}

TEST(Hex, WholeDoubles) {
    EXPECT_EQ(Hex(0.0), "0");
    EXPECT_EQ(Hex(12392.0), "3068");
    EXPECT_EQ(Hex(4294967295.0), "FFFFFFFF");
    // Doubles are not cut to 32 bits: 2^32 needs nine digits.
    EXPECT_EQ(Hex(4294967296.0), "100000000");
    EXPECT_EQ(Hex(18446744073709549568.0), "FFFFFFFFFFFFF800");  // largest double below 2^64
    for (double v : {1.0, 1184.0, 3068.0, 4294967295.0}) {
        EXPECT_EQ(Val("0x" + Hex(v)), v) << v;
    }
}

TEST(Hex, RefusesWhatIsNotAWholeNumberInRange) {
    // -1.0 is refused although the integer -1 is accepted above. 18446744073709551616 is 2^64, the
    // first double too large for 64 bits.
    for (double v : {-1.0, 0.5, 18446744073709551616.0, 1e30, kInf,
                     std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(Hex(v), OutOfBoundsError) << v;
    }
}

// Messages give numbers one way: a negative one as the 32-bit two's complement the file holds.
TEST(HexText, OneFormForMessages) {
    EXPECT_EQ(HexText(0), "0x0");
    EXPECT_EQ(HexText(0x4A0), "0x4A0");
    EXPECT_EQ(HexText(-1), "0xFFFFFFFF");
    EXPECT_EQ(HexText(INT32_MIN), "0x80000000");
    // A positive 64-bit value keeps all its digits; only negative ones take the 32-bit form.
    EXPECT_EQ(HexText(int64_t{0x100000000}), "0x100000000");
    EXPECT_EQ(Quoted("map.scnr.meta"), "\"map.scnr.meta\"");
}

TEST(Ceil, RoundsUp) {
    EXPECT_EQ(Ceil(3.25), 4.0);
    // Rounding goes towards positive infinity, not away from zero, so -3.75 becomes -3.
    EXPECT_EQ(Ceil(-3.75), -3.0);
    EXPECT_EQ(Ceil(4.0), 4.0);
    EXPECT_EQ(Ceil(13.0 / 4.0), 4.0);
}

}  // namespace
