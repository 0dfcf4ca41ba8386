// Decimal text of single, double and extended immediates.
//
// The number is taken apart here, not by a library conversion: the mantissa
// is summed bit by bit into a double, the power of two is built by doubling or
// halving and the decimal exponent by multiplying by ten. The C library only
// converts the final double to digits (fixed form) or prints the mantissa and
// exponent (exponent form).
//
// Encodings that this scheme cannot carry get the text of their true value in
// the same style: zero as a fixed-form zero, infinities as #INF / #-INF,
// NaNs as #NAN, and magnitudes whose power of two leaves double range
// (double denormals, doubles of 2^1023 and up, most extended exponents)
// through a 64-bit scaled integer conversion in the exponent form.
#include "src/disasm/fpu/real_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/disasm/disasm.h"

namespace {

struct RealLayout {
    int exponent_bits;
    int fraction_bits;       // stored mantissa bits
    bool explicit_leading;   // the leading 1 is stored (extended)
    int bias;
    int digits;              // significant digits of the fixed form
    double lower, upper;     // fixed form strictly between these magnitudes
    const char* exp_form[2][2];  // [negative number][negative exponent]
};

constexpr RealLayout Layouts[3] = {
    {8, 23, false, 127, 7, 1e-7, 9999999.0,
     {{"#%7.6fe%d", "#%7.6fe-%d"}, {"#-%7.6fe%d", "#-%7.6fe-%d"}}},
    {11, 52, false, 1023, 16, 1e-16, 1e16,
     {{"#%16.15fe%d", "#%16.15fe-%d"}, {"#-%16.15fe%d", "#-%16.15fe-%d"}}},
    {15, 64, true, 16383, 16, 1e-20, 1e20,
     {{"#%16.15fe%d", "#%16.15fe-%d"}, {"#-%16.15fe%d", "#-%16.15fe-%d"}}},
};

// Largest binary exponent whose power of two (and the power of ten the
// exponent form looks for) stays finite in double precision.
constexpr int DOUBLE_POWER_LIMIT = 1023;

enum class Kind { Finite, Zero, Infinite, NotANumber };

struct Decoded {
    Kind kind;
    bool negative;
    uint64_t mantissa;   // the stored mantissa with its leading bit, as an integer
    int exponent;        // value = mantissa * 2^exponent
    double r;            // mantissa sum, 0.5 <= r < 1 once normalised
    int c;               // value = r * 2^c
};

// Bit `i` (0 = most significant) of the `count` bytes.
bool bit_at(const uint8_t* bytes, int i)
{
    return (bytes[i / 8] >> (7 - i % 8)) & 1;
}

uint64_t bits_at(const uint8_t* bytes, int first, int count)
{
    uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 1) | uint64_t(bit_at(bytes, first + i));
    return v;
}

Decoded decode(const RealLayout& f, const uint8_t* bytes)
{
    Decoded d{};
    d.negative = bit_at(bytes, 0);
    int biased = int(bits_at(bytes, 1, f.exponent_bits));
    // The extended format has 16 unused bits between exponent and mantissa.
    int mantissa_start = f.explicit_leading ? 32 : 1 + f.exponent_bits;
    uint64_t fraction = bits_at(bytes, mantissa_start, f.fraction_bits);
    int max_biased = (1 << f.exponent_bits) - 1;

    if (biased == max_biased) {
        // The extended format's leading bit does not tell an infinity from a NaN.
        uint64_t payload = f.explicit_leading ? fraction & ~(uint64_t(1) << 63) : fraction;
        d.kind = payload == 0 ? Kind::Infinite : Kind::NotANumber;
        return d;
    }
    if (fraction == 0 && (biased == 0 || f.explicit_leading)) {
        d.kind = Kind::Zero;
        return d;
    }
    d.kind = Kind::Finite;

    // An implicit leading 1 is there only for a nonzero exponent; a denormal
    // keeps the smallest normal exponent. The extended format stores the
    // leading bit and uses its exponent as it stands, even 0.
    bool implicit_one = !f.explicit_leading && biased != 0;
    int effective = (!f.explicit_leading && biased == 0) ? 1 : biased;
    d.c = effective - f.bias + 1;
    d.r = implicit_one ? 0.5 : 0.0;
    double weight = f.explicit_leading ? 0.5 : 0.25;
    for (int i = 0; i < f.fraction_bits; ++i) {
        if (bit_at(bytes, mantissa_start + i))
            d.r += weight;
        weight /= 2.0;
    }
    int stored_bits = f.explicit_leading ? 64 : f.fraction_bits + 1;
    d.mantissa = implicit_one ? (fraction | (uint64_t(1) << f.fraction_bits)) : fraction;
    d.exponent = d.c - stored_bits;
    // Denormals and unnormals: bring the sum into [0.5, 1) (exact doublings).
    while (d.r < 0.5) {
        d.r *= 2.0;
        --d.c;
    }
    return d;
}

// Text builder over the caller's buffer.
struct Out {
    char* text;
    size_t length;
    void put(char ch)
    {
        if (length + 1 < REAL_TEXT_CAPACITY)
            text[length++] = ch;
        text[length] = 0;
    }
    void put(const char* s)
    {
        while (*s)
            put(*s++);
    }
};

// Fixed form: `digits` significant digits with the point where it belongs.
// dp is the number of digits in front of the point.
void put_fixed(Out& out, bool negative, const char* digit_text, int digits, int dp)
{
    out.put('#');
    if (negative)
        out.put('-');
    if (dp <= 0) {
        // Leading zeros after the point; the digits keep their count.
        out.put('.');
        for (int i = dp; i < 0; ++i)
            out.put('0');
    }
    for (int i = 0; i < digits; ++i) {
        if (i == dp && dp > 0)
            out.put('.');
        out.put(digit_text[i]);
    }
    // A value beyond the digits' reach (extended, up to 1e20) is still an
    // integer of its full size.
    for (int i = digits; i < dp; ++i)
        out.put('0');
}

void fixed_form(Out& out, bool negative, double magnitude, int digits)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, magnitude);
    char digit_text[24];
    int n = 0;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digit_text[n++] = *p;
    int exponent = *p == 'e' ? int(std::strtol(p + 1, nullptr, 10)) : 0;
    // Zero comes out of the conversion as 0.00...e+00: one digit before the point.
    put_fixed(out, negative, digit_text, n, exponent + 1);
}

// The exponent form with the powers built in double precision; |c| is at
// most DOUBLE_POWER_LIMIT, so every loop ends.
void exponent_form(Out& out, const RealLayout& f, const Decoded& d)
{
    double q = 1.0;
    double p = 1.0;
    double m;
    if (d.c < 0) {
        for (int i = 0; i < -d.c; ++i)
            q *= 2.0;
        while (q > p)
            p *= 10.0;
        m = d.r * (p / q);
    } else {
        for (int i = 0; i < d.c; ++i)
            q *= 2.0;
        while (q / 10.0 > p)
            p *= 10.0;
        m = d.r * (q / p);
    }
    int n = 0;
    while (p > 1.1) {
        p /= 10.0;
        ++n;
    }
    char buffer[REAL_TEXT_CAPACITY];
    std::snprintf(buffer, sizeof buffer, f.exp_form[d.negative][d.c < 0], m, n);
    out.put(buffer);
}

// ---------------------------------------------------------------------------
// Exponent form for magnitudes beyond double range: the value is an integer
// mantissa times a power of two; it is scaled by a power of ten held as a
// 64-bit mantissa and a binary exponent, to a 17- or 18-digit integer.

using u128 = unsigned __int128;

struct Wide {
    uint64_t m;  // top bit set
    int e;       // value = m * 2^e
};

Wide wide_mul(Wide a, Wide b)
{
    u128 p = u128(a.m) * b.m;
    int e = a.e + b.e + 64;
    if (!(p >> 127)) {
        p <<= 1;
        --e;
    }
    uint64_t hi = uint64_t(p >> 64);
    if (uint64_t(p) >> 63) {  // round to nearest
        if (++hi == 0) {
            hi = uint64_t(1) << 63;
            ++e;
        }
    }
    return {hi, e};
}

Wide wide_pow10(int n)
{
    Wide result{uint64_t(1) << 63, -63};
    Wide base{uint64_t(10) << 60, -60};
    for (unsigned k = unsigned(n < 0 ? -n : n); k; k >>= 1) {
        if (k & 1)
            result = wide_mul(result, base);
        base = wide_mul(base, base);
    }
    if (n >= 0)
        return result;
    u128 q = (u128(1) << 127) / result.m;  // in (2^63, 2^64]
    if (q >> 64)
        return {uint64_t(1) << 63, -result.e - 63 - 64 + 1};
    return {uint64_t(q), -result.e - 127};
}

void exponent_form_wide(Out& out, const RealLayout& f, const Decoded& d)
{
    uint64_t m = d.mantissa;
    int e = d.exponent;
    while (!(m >> 63)) {
        m <<= 1;
        --e;
    }
    // 10^k <= value < 10^(k+2); scaled to guard + 1 or guard + 2 digits.
    constexpr int GUARD = 18;
    int k = int(std::floor((e + 63) * 0.30102999566398120));
    Wide scale = wide_pow10(GUARD - 1 - k);
    u128 product = u128(m) * scale.m;
    int shift = -(e + scale.e);  // 63..72 by construction
    uint64_t scaled;
    bool sticky;
    if (shift <= 0 || shift >= 128) {
        scaled = 0;
        sticky = false;
    } else {
        scaled = uint64_t(product >> shift);
        sticky = (product & ((u128(1) << shift) - 1)) != 0;
    }
    int total = 1;
    for (uint64_t t = scaled; t >= 10; t /= 10)
        ++total;
    int decimal_exponent = k + (total - GUARD);
    uint64_t divisor = 1;
    for (int i = f.digits; i < total; ++i)
        divisor *= 10;
    uint64_t kept = scaled / divisor;
    uint64_t dropped = scaled % divisor;
    if (divisor > 1 &&
        (dropped * 2 > divisor || (dropped * 2 == divisor && (sticky || (kept & 1)))))
        ++kept;
    uint64_t limit = 1;
    for (int i = 0; i < f.digits; ++i)
        limit *= 10;
    if (kept >= limit) {
        kept /= 10;
        ++decimal_exponent;
    }
    char digits[24];
    std::snprintf(digits, sizeof digits, "%0*llu", f.digits, static_cast<unsigned long long>(kept));
    out.put('#');
    if (d.negative)
        out.put('-');
    out.put(digits[0]);
    out.put('.');
    out.put(digits + 1);
    out.put('e');
    if (decimal_exponent < 0)
        out.put('-');
    char number[16];
    std::snprintf(number, sizeof number, "%d", std::abs(decimal_exponent));
    out.put(number);
}

// Operand bytes of the current instruction, read through the window bound.
constexpr unsigned OPERAND_OFFSET = 4;

void append_real(RealFormat format, int count)
{
    uint8_t bytes[12];
    for (int i = 0; i < count; ++i)
        bytes[i] = code_byte(OPERAND_OFFSET + unsigned(i));
    char text[REAL_TEXT_CAPACITY];
    real_text(format, bytes, text);
    put_text(text);
}

}  // namespace

size_t real_text(RealFormat format, const uint8_t* bytes, char (&text)[REAL_TEXT_CAPACITY])
{
    const RealLayout& f = Layouts[int(format)];
    Out out{text, 0};
    text[0] = 0;
    Decoded d = decode(f, bytes);
    switch (d.kind) {
    case Kind::Zero:
        fixed_form(out, d.negative, 0.0, f.digits);
        break;
    case Kind::Infinite:
        out.put(d.negative ? "#-INF" : "#INF");
        break;
    case Kind::NotANumber:
        out.put("#NAN");
        break;
    case Kind::Finite:
        if (d.c < -DOUBLE_POWER_LIMIT || d.c > DOUBLE_POWER_LIMIT) {
            exponent_form_wide(out, f, d);
            break;
        }
        double q = 1.0;
        if (d.c < 0)
            for (int i = 0; i < -d.c; ++i)
                q /= 2.0;
        else
            for (int i = 0; i < d.c; ++i)
                q *= 2.0;
        double v = d.r * q;
        if (v > f.lower && v < f.upper)
            fixed_form(out, d.negative, v, f.digits);
        else
            exponent_form(out, f, d);
        break;
    }
    return out.length;
}

void format_single() { append_real(RealFormat::Single, 4); }
void format_double() { append_real(RealFormat::Double, 8); }
void format_extended() { append_real(RealFormat::Extended, 12); }

void format_packed()
{
    static constexpr char Digit[] = "0123456789ABCDEF";
    auto nibble = [](unsigned i) {  // i = 0: the high nibble of the first byte
        uint8_t b = code_byte(OPERAND_OFFSET + i / 2);
        return unsigned(i & 1 ? b & 15 : b >> 4);
    };
    uint8_t first = code_byte(OPERAND_OFFSET);
    bool negative = first & 0x80, negative_exponent = first & 0x40;
    unsigned exponent = (nibble(1) << 8) | (nibble(2) << 4) | nibble(3);
    bool fraction_zero = true;
    for (unsigned i = 8; i < 24; ++i)
        fraction_zero = fraction_zero && nibble(i) == 0;
    // Exponent sign, the two Y bits and the exponent all ones: infinity with
    // a zero fraction, else not a number.
    if (exponent == 0xFFF && (first & 0x70) == 0x70) {
        put_text(!fraction_zero ? "#NAN" : negative ? "#-INF" : "#INF");
        return;
    }
    put_text(negative ? "#-" : "#");
    put_char(Digit[nibble(7)]);
    put_char('.');
    for (unsigned i = 8; i < 24; ++i)
        put_char(Digit[nibble(i)]);
    put_text(negative_exponent ? "e-" : "e");
    // Leading zeros of the exponent are left off.
    unsigned digits[3] = {nibble(1), nibble(2), nibble(3)};
    unsigned k = 0;
    while (k < 2 && digits[k] == 0)
        ++k;
    for (; k < 3; ++k)
        put_char(Digit[digits[k]]);
}
