// Decimal text of real immediates: the documented examples, the texts of the
// encodings the decoding cannot carry, and a sweep over many encodings that
// reads every text back and compares it with the encoding's true value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "fpu_harness.h"
#include "real_cases.h"
#include "src/disasm/fpu/real_format.h"

namespace {

RealFormat format_of(size_t byte_count)
{
    return byte_count == 4 ? RealFormat::Single : byte_count == 8 ? RealFormat::Double : RealFormat::Extended;
}

std::string text_of(const std::vector<uint8_t>& bytes)
{
    char out[REAL_TEXT_CAPACITY];
    size_t n = real_text(format_of(bytes.size()), bytes.data(), out);
    EXPECT_EQ(n, std::strlen(out));
    return out;
}


// The texts chosen for what the decoding alone would show wrongly or never
// finish: true values in the same forms.
const RealCase ChosenCases[] = {
    // Zero of each format, and negative zero.
    {"00000000", "#0.000000"},
    {"80000000", "#-0.000000"},
    {"0000000000000000", "#0.000000000000000"},
    {"8000000000000000", "#-0.000000000000000"},
    {"000000000000000000000000", "#0.000000000000000"},
    {"432100000000000000000000", "#0.000000000000000"},  // extended zero mantissa, any exponent
    // Infinities and NaNs.
    {"7F800000", "#INF"},
    {"FF800000", "#-INF"},
    {"7FC00000", "#NAN"},
    {"FF800001", "#NAN"},
    {"7FF0000000000000", "#INF"},
    {"FFF0000000000000", "#-INF"},
    {"7FF8000000000000", "#NAN"},
    {"7FFF00000000000000000000", "#INF"},
    {"FFFF00008000000000000000", "#-INF"},
    {"7FFF0000C000000000000000", "#NAN"},
    // Denormals.
    {"00000001", "#1.401298e-45"},
    {"00400000", "#0.587747e-38"},
    {"0000000000000001", "#4.940656458412465e-324"},
    {"000FFFFFFFFFFFFF", "#2.225073858507201e-308"},
    {"000000000000000000000001", "#1.822599765941237e-4951"},
    {"000000008000000000000000", "#1.681051571556047e-4932"},
    // Smallest and largest normals; beyond double range.
    {"00800000", "#1.175494e-38"},
    {"7F7FFFFF", "#3.402823e38"},
    {"0010000000000000", "#2.225073858507201e-308"},
    {"7FEFFFFFFFFFFFFF", "#1.797693134862316e308"},
    {"7FE0000000000000", "#8.988465674311580e307"},
    {"7FFE0000FFFFFFFFFFFFFFFF", "#1.189731495357232e4932"},
    {"C3FF00008000000000000000", "#-1.797693134862316e308"},
    // An unnormal: the stored leading bit clear, the exponent as it stands.
    {"40400000000000000000000100", "#4.000000000000000"},
    // Leading zeros after the point keep every significant digit.
    {"3AA1BE2B", "#.001234000"},
    {"BAA1BE2B", "#-.001234000"},
    {"3CB0000000000000", "#.0000000000000002220446049250313"},
    // An extended integer beyond the sixteen digits keeps its size.
    {"40400000AB54A98CEB1F0800", "#49382715604938270000"},
    // Halfway between two texts: the one whose last digit is even.
    {"4996B43C", "#1234568"},                   // 1234567.5
    {"4996B444", "#1234568"},                   // 1234568.5
    {"43118B54F22AEB02", "#1234567890123456"},  // 1234567890123456.5
    {"43118B54F22AEB06", "#1234567890123458"},  // 1234567890123457.5
};

TEST(RealFormat, DocumentedExamples)
{
    for (const RealCase& c : DocumentedCases)
        EXPECT_EQ(text_of(hex_bytes(c.bytes)), c.text) << c.bytes;
}

TEST(RealFormat, ChosenTexts)
{
    for (const RealCase& c : ChosenCases) {
        std::vector<uint8_t> bytes = hex_bytes(c.bytes);
        bytes.resize(bytes.size() >= 12 ? 12 : bytes.size());
        EXPECT_EQ(text_of(bytes), c.text) << c.bytes;
    }
}

// FMOVE.S, FMOVE.D and FMOVE.X with the immediate as source, through the
// whole disassembler, with the continuation rows of the 12- and 16-byte forms.
TEST(RealFormat, DocumentedExamplesAsFmoveImmediates)
{
    for (const RealCase& c : DocumentedCases) {
        FmoveImmediate f = fmove_immediate(0x2000, c);
        Disassembly d = disassemble_words(0x2000, f.words);
        EXPECT_EQ(d.text, f.expected);
        EXPECT_EQ(d.next, 0x2000 + 2 * f.words.size());
    }
}

// The text grammar: "#", an optional "-", then INF or NAN, or digits with at
// most one point and an optional exponent "e" or "e-" and digits.
bool well_formed(const std::string& t)
{
    if (t.empty() || t[0] != '#')
        return false;
    size_t i = 1;
    if (t == "#NAN")
        return true;
    if (i < t.size() && t[i] == '-')
        ++i;
    if (t.compare(i, std::string::npos, "INF") == 0)
        return true;
    size_t digits = 0, points = 0;
    for (; i < t.size() && t[i] != 'e'; ++i) {
        if (t[i] == '.')
            ++points;
        else if (t[i] >= '0' && t[i] <= '9')
            ++digits;
        else
            return false;
    }
    if (digits == 0 || points > 1)
        return false;
    if (i == t.size())
        return true;
    ++i;
    if (i < t.size() && t[i] == '-')
        ++i;
    size_t exponent_digits = 0;
    for (; i < t.size(); ++i, ++exponent_digits)
        if (t[i] < '0' || t[i] > '9')
            return false;
    return exponent_digits > 0;
}

// The true value of an encoding as sign and decimal logarithm, taken from its
// integer mantissa and binary exponent, so that no magnitude is out of reach.
struct TrueValue {
    bool special;  // infinity or NaN
    bool zero;
    bool negative;
    long double log10_magnitude;
};

TrueValue true_value(const std::vector<uint8_t>& b)
{
    uint64_t mantissa = 0;
    int exponent;
    bool negative = b[0] & 0x80;
    if (b.size() == 12) {
        int biased = (b[0] & 0x7F) << 8 | b[1];
        for (int i = 4; i < 12; ++i)
            mantissa = mantissa << 8 | b[i];
        if (biased == 0x7FFF)
            return {true, false, negative, 0};
        exponent = biased - 16383 - 63;
    } else {
        int bits = b.size() == 4 ? 8 : 11, fraction = b.size() == 4 ? 23 : 52;
        uint64_t raw = 0;
        for (uint8_t x : b)
            raw = raw << 8 | x;
        int biased = int((raw >> fraction) & ((1u << bits) - 1));
        mantissa = raw & ((uint64_t(1) << fraction) - 1);
        if (biased == (1 << bits) - 1)
            return {true, false, negative, 0};
        int bias = b.size() == 4 ? 127 : 1023;
        if (biased != 0)
            mantissa |= uint64_t(1) << fraction;
        exponent = (biased ? biased : 1) - bias - fraction;
    }
    if (mantissa == 0)
        return {false, true, negative, 0};
    return {false, false, negative,
            std::log10(static_cast<long double>(mantissa)) + exponent * std::log10(2.0L)};
}

// Reads a text back the same way ("#-.5e-3" style).
TrueValue read_back(const std::string& t)
{
    size_t i = 1;
    bool negative = t[i] == '-';
    if (negative)
        ++i;
    size_t e = t.find('e');
    std::string digits = t.substr(i, e == std::string::npos ? std::string::npos : e - i);
    long double mantissa = std::strtold(digits.c_str(), nullptr);
    long exponent = 0;
    if (e != std::string::npos)
        exponent = t[e + 1] == '-' ? -std::strtol(t.c_str() + e + 2, nullptr, 10)
                                   : std::strtol(t.c_str() + e + 1, nullptr, 10);
    if (mantissa == 0)
        return {false, true, negative, 0};
    return {false, false, negative, std::log10(mantissa) + exponent};
}

void check_encoding(const std::vector<uint8_t>& bytes)
{
    std::string t = text_of(bytes);
    ASSERT_TRUE(well_formed(t)) << t;
    TrueValue v = true_value(bytes);
    if (v.special) {
        EXPECT_TRUE(t == "#NAN" || t == (v.negative ? "#-INF" : "#INF")) << t;
        return;
    }
    TrueValue back = read_back(t);
    EXPECT_EQ(back.negative, v.negative) << t;
    EXPECT_EQ(back.zero, v.zero) << t;
    if (v.zero || back.zero)
        return;
    // Seven digits (six after a leading 0.) for single, sixteen for the others;
    // the powers of ten built by multiplication cost a few more.
    long double tolerance = bytes.size() == 4 ? 2e-6L : 1e-12L;
    long double relative = std::fabs(back.log10_magnitude - v.log10_magnitude) * std::log(10.0L);
    EXPECT_LT(relative, tolerance) << t;
}

std::vector<uint8_t> extended_bytes(int sign_exponent, uint64_t mantissa)
{
    std::vector<uint8_t> b = {uint8_t(sign_exponent >> 8), uint8_t(sign_exponent), 0, 0};
    for (int i = 7; i >= 0; --i)
        b.push_back(uint8_t(mantissa >> (8 * i)));
    return b;
}

TEST(RealFormat, EveryExtendedExponentEnds)
{
    const uint64_t mantissas[] = {0, 1, 0x8000000000000000, 0xFFFFFFFFFFFFFFFF, 0xC90FDAA22168C235,
                                  0x0000000100000000};
    for (int e = 0; e < 0x10000; ++e)
        for (uint64_t m : mantissas)
            check_encoding(extended_bytes(e, m));
}

TEST(RealFormat, EverySingleAndDoubleExponentEnds)
{
    std::mt19937_64 random(68881);
    for (uint32_t e = 0; e < 512; ++e)
        for (uint32_t f : {0u, 1u, 0x7FFFFFu, 0x400000u, uint32_t(random()) & 0x7FFFFF}) {
            uint32_t raw = e << 23 | f;
            check_encoding({uint8_t(raw >> 24), uint8_t(raw >> 16), uint8_t(raw >> 8), uint8_t(raw)});
        }
    for (uint64_t e = 0; e < 4096; ++e)
        for (uint64_t f : {uint64_t(0), uint64_t(1), (uint64_t(1) << 52) - 1, uint64_t(1) << 51,
                           random() & ((uint64_t(1) << 52) - 1)}) {
            uint64_t raw = e << 52 | f;
            std::vector<uint8_t> b;
            for (int i = 7; i >= 0; --i)
                b.push_back(uint8_t(raw >> (8 * i)));
            check_encoding(b);
        }
}

TEST(RealFormat, RandomEncodingsReadBackAsTheirValue)
{
    std::mt19937_64 random(1987);
    for (int n = 0; n < 100000; ++n) {
        uint64_t a = random(), b = random();
        for (size_t size : {4u, 8u, 12u}) {
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < size; ++i)
                bytes.push_back(uint8_t((i < 8 ? a >> (8 * i) : b >> (8 * (i - 8)))));
            check_encoding(bytes);
        }
    }
}

// Values near the ends of the fixed form: the form changes, the value not.
TEST(RealFormat, FixedFormBounds)
{
    for (float f : {9999998.0f, 9999999.0f, 1.01e-7f, 0.99e-7f, 1e-6f, 0.0123456f}) {
        uint32_t raw;
        std::memcpy(&raw, &f, 4);
        check_encoding({uint8_t(raw >> 24), uint8_t(raw >> 16), uint8_t(raw >> 8), uint8_t(raw)});
    }
    for (double x : {9999999999999998.0, 1e16, 1.5e-16, 0.9e-16, 1e-3, 123456789.0123}) {
        uint64_t raw;
        std::memcpy(&raw, &x, 8);
        std::vector<uint8_t> b;
        for (int i = 7; i >= 0; --i)
            b.push_back(uint8_t(raw >> (8 * i)));
        check_encoding(b);
    }
}

// The digits are the correctly rounded decimal of the exact value: the text,
// read back, lies within half a unit of its last digit from the value (a
// long double holds every value tested here exactly, and reads the text back
// to 19 digits). Fixed and exponent forms of every format, over random
// encodings in the long double's range.
long double exact_value(const std::vector<uint8_t>& b)
{
    uint64_t mantissa = 0;
    int exponent;
    if (b.size() == 12) {
        for (int i = 4; i < 12; ++i)
            mantissa = mantissa << 8 | b[i];
        exponent = ((b[0] & 0x7F) << 8 | b[1]) - 16383 - 63;
    } else {
        int fraction = b.size() == 4 ? 23 : 52, bias = b.size() == 4 ? 127 : 1023;
        uint64_t raw = 0;
        for (uint8_t x : b)
            raw = raw << 8 | x;
        int biased = int(raw >> fraction) & (b.size() == 4 ? 0xFF : 0x7FF);
        mantissa = raw & ((uint64_t(1) << fraction) - 1);
        if (biased)
            mantissa |= uint64_t(1) << fraction;
        exponent = (biased ? biased : 1) - bias - fraction;
    }
    long double v = std::ldexp(static_cast<long double>(mantissa), exponent);
    return b[0] & 0x80 ? -v : v;
}

// Half a unit of the text's last significant digit (of `digits`: an integer
// beyond them is filled up with zeros).
long double half_unit(const std::string& t, int digits)
{
    size_t e = t.find('e');
    std::string number = t.substr(0, e);
    size_t point = number.find('.');
    int decimals = point == std::string::npos ? 0 : int(number.size() - point - 1);
    int integer_digits = int(number.size()) - 1 - (number[1] == '-');
    if (point == std::string::npos && e == std::string::npos && integer_digits > digits)
        decimals = digits - integer_digits;
    long exponent = 0;
    if (e != std::string::npos)
        exponent = t[e + 1] == '-' ? -std::strtol(t.c_str() + e + 2, nullptr, 10) : std::strtol(t.c_str() + e + 1, nullptr, 10);
    return 0.5L * std::pow(10.0L, static_cast<long double>(exponent - decimals));
}

long double text_value(const std::string& t)
{
    size_t e = t.find('e');
    long double m = std::strtold(t.substr(1, e == std::string::npos ? std::string::npos : e - 1).c_str(), nullptr);
    long exponent = 0;
    if (e != std::string::npos)
        exponent = t[e + 1] == '-' ? -std::strtol(t.c_str() + e + 2, nullptr, 10) : std::strtol(t.c_str() + e + 1, nullptr, 10);
    return m * std::pow(10.0L, static_cast<long double>(exponent));
}

TEST(RealFormat, DigitsAreCorrectlyRounded)
{
    std::mt19937_64 random(68020);
    int checked = 0, exponent_forms = 0;
    for (int n = 0; n < 60000; ++n) {
        uint64_t a = random();
        for (size_t size : {4u, 8u, 12u}) {
            std::vector<uint8_t> bytes(size);
            for (size_t i = 0; i < size; ++i)
                bytes[i] = uint8_t(a >> (8 * (i % 8)) ^ (i >= 8 ? random() : 0));
            // Exponents near the fixed form's bounds and far from them, within
            // the range where the decimal exponent keeps the long double finite.
            if (size == 12) {
                int exponent = 0x3FFF + int(random() % 512) - 256;
                bytes[0] = uint8_t((bytes[0] & 0x80) | exponent >> 8);
                bytes[1] = uint8_t(exponent);
                bytes[4] |= 0x80;
            } else if (size == 8) {
                bytes[0] = uint8_t((bytes[0] & 0x80) | (0x38 + random() % 16));
            } else {
                bytes[0] = uint8_t((bytes[0] & 0x80) | (0x20 + random() % 64));
            }
            std::string t = text_of(bytes);
            ASSERT_TRUE(well_formed(t)) << t;
            long double v = exact_value(bytes), back = text_value(t);
            long double error = std::fabs(back - v), half = half_unit(t, size == 4 ? 7 : 16);
            // Reading back costs up to a unit of the long double's 64 bits.
            EXPECT_LE(error, half + std::fabs(v) * 2e-19L) << t << " for " << static_cast<double>(v);
            ++checked;
            exponent_forms += t.find('e') != std::string::npos;
        }
    }
    EXPECT_GT(exponent_forms, checked / 10);
    EXPECT_GT(checked - exponent_forms, checked / 10);
}

}  // namespace
