// Decimal text of single, double and extended immediates.
//
// The number is taken apart here: sign, exponent and mantissa are read from
// the bytes, and the choice between the fixed and the exponent form and the
// decimal exponent of the latter are found with doubles, by doubling, halving
// and multiplying by ten. The digits themselves are the correctly rounded
// decimal of the exact value, which every encoding of the three formats has
// as a long double (extended precision's range and 64-bit mantissa); only the
// extended numbers with biased exponent 0 lie below it and are converted with
// a wide integer.
//
// Encodings that this scheme cannot carry get the text of their true value in
// the same style: zero as a fixed-form zero, infinities as #INF / #-INF,
// NaNs as #NAN, and magnitudes whose power of two leaves double range
// (double denormals, doubles of 2^1023 and up, most extended exponents) in
// the exponent form with one digit before the point.
#include "src/disasm/fpu/real_format.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/disasm/disasm.h"

namespace {

struct RealLayout {
    int exponent_bits;
    int fraction_bits;       // stored mantissa bits
    bool explicit_leading;   // the leading 1 is stored (extended)
    int bias;
    int digits;              // significant digits of the fixed form
    double lower, upper;     // fixed form strictly between these magnitudes
    int decimals;            // of the exponent form's mantissa (%7.6f, %16.15f)
};

constexpr RealLayout Layouts[3] = {
    {8, 23, false, 127, 7, 1e-7, 9999999.0, 6},
    {11, 52, false, 1023, 16, 1e-16, 1e16, 15},
    {15, 64, true, 16383, 16, 1e-20, 1e20, 15},
};

static_assert(LDBL_MANT_DIG >= 64 && LDBL_MAX_EXP >= 16384 && LDBL_MIN_EXP <= -16381,
              "the exact values need the extended-precision long double");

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

// Bits first .. first + count - 1 (count at most 64) as an integer: the
// bytes that hold them, then the field cut out, not a bit at a time.
uint64_t bits_at(const uint8_t* bytes, int first, int count)
{
    unsigned __int128 v = 0;
    const int last = (first + count - 1) / 8;
    for (int i = first / 8; i <= last; ++i)
        v = v << 8 | bytes[i];
    v >>= 8 * (last + 1) - (first + count);
    return uint64_t(v & ((static_cast<unsigned __int128>(1) << count) - 1));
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
    for (int i = f.fraction_bits - 1; i >= 0; --i) {
        if ((fraction >> i) & 1)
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

// ---------------------------------------------------------------------------
// Exact digits

using u128 = unsigned __int128;

// `count` correctly rounded significant digits of |mantissa * 2^exponent|
// (not 0) into `digits`; returns the decimal exponent of the first digit.
int significant_digits(uint64_t mantissa, int exponent, int count, char* digits);

// Values below the long double's range: mantissa * 2^exponent * 10^s as an
// integer T = (mantissa * 5^s) >> (-exponent - s), with s chosen so that T
// has a few digits more than asked for, and the bits shifted out kept as a
// sticky flag for the rounding.
int tiny_digits(uint64_t mantissa, int exponent, int count, char* digits)
{
    double log10_value = std::log10(double(mantissa)) + exponent * 0.30102999566398120;
    int first = int(std::floor(log10_value));
    int s = count + 2 - first;  // T has about count + 3 digits
    std::vector<uint32_t> big = {uint32_t(mantissa), uint32_t(mantissa >> 32)};
    for (int left = s; left > 0;) {
        int k = left < 13 ? left : 13;  // 5^13 fits in 32 bits
        uint32_t factor = 1;
        for (int i = 0; i < k; ++i)
            factor *= 5;
        uint64_t carry = 0;
        for (uint32_t& limb : big) {
            uint64_t v = uint64_t(limb) * factor + carry;
            limb = uint32_t(v);
            carry = v >> 32;
        }
        if (carry)
            big.push_back(uint32_t(carry));
        left -= k;
    }
    int shift = -exponent - s;
    u128 t = 0;
    bool sticky = false;
    for (size_t bit = 0; bit < big.size() * 32; ++bit) {
        bool set = (big[bit / 32] >> (bit % 32)) & 1;
        if (int(bit) < shift)
            sticky = sticky || set;
        else if (set && bit - size_t(shift) < 128)
            t |= u128(1) << (bit - size_t(shift));
    }
    // T now stands for the value times 10^s, rounded down; round it to
    // `count` digits.
    int n = 0;
    for (u128 v = t; v; v /= 10)
        ++n;
    u128 kept, divisor = 1;
    for (int i = count; i < n; ++i)
        divisor *= 10;
    kept = t / divisor;
    u128 dropped = t % divisor;
    bool round_up = divisor > 1 && (dropped * 2 > divisor || (dropped * 2 == divisor && (sticky || (kept & 1))));
    if (round_up)
        ++kept;
    int exponent10 = n - 1 - s;
    u128 limit = 1;
    for (int i = 0; i < count; ++i)
        limit *= 10;
    if (kept >= limit) {
        kept /= 10;
        ++exponent10;
    }
    for (int i = count - 1; i >= 0; --i, kept /= 10)
        digits[i] = char('0' + int(kept % 10));
    return exponent10;
}

int significant_digits(uint64_t mantissa, int exponent, int count, char* digits)
{
    // Below 2^-16445 a long double loses the mantissa's last bits.
    if (exponent < -16445)
        return tiny_digits(mantissa, exponent, count, digits);
    // The C library prints a long double exactly, rounded to nearest. A
    // value a double holds exactly (every single and double) goes through
    // to_chars, which gives the same digits in a fraction of the time.
    char buffer[64];
    const long double value = std::ldexp(static_cast<long double>(mantissa), exponent);
    const double narrow = value <= static_cast<long double>(DBL_MAX) ? double(value) : 0.0;
    if (static_cast<long double>(narrow) == value)
        *std::to_chars(buffer, buffer + sizeof buffer - 1, narrow, std::chars_format::scientific, count - 1).ptr = 0;
    else
        std::snprintf(buffer, sizeof buffer, "%.*Le", count - 1, value);
    int n = 0;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && n < count)
            digits[n++] = *p;
    return *p == 'e' ? int(std::strtol(p + 1, nullptr, 10)) : 0;
}

// Fixed form: `digits` significant digits with the point where it belongs.
void fixed_form(Out& out, const RealLayout& f, const Decoded& d)
{
    char digits[24];
    int exponent10 = significant_digits(d.mantissa, d.exponent, f.digits, digits);
    put_fixed(out, d.negative, digits, f.digits, exponent10 + 1);
}

// Exponent form: the mantissa value / 10^k with `decimals` decimals in front
// of "e" and k. k comes from the powers of ten built in double precision; |c|
// is at most DOUBLE_POWER_LIMIT, so every loop ends.
void exponent_form(Out& out, const RealLayout& f, const Decoded& d)
{
    // 2^|c|, exact (one ldexp for as many doublings).
    const double q = std::ldexp(1.0, d.c < 0 ? -d.c : d.c);
    double p = 1.0;
    if (d.c < 0) {
        while (q > p)
            p *= 10.0;
    } else {
        while (q / 10.0 > p)
            p *= 10.0;
    }
    int n = 0;
    while (p > 1.1) {
        p /= 10.0;
        ++n;
    }
    int k = d.c < 0 ? -n : n;
    // The digits in front of the point: the value's first digit has decimal
    // exponent e, so the mantissa has e - k + 1 of them (0 or 1).
    char probe[24];
    int e = significant_digits(d.mantissa, d.exponent, 20, probe);
    int integer_digits = e - k + 1;
    int count = integer_digits + f.decimals;
    char digits[40];
    if (count < 1 || count > 30) {
        count = 1;  // not reached: the mantissa lies in [0.5, 10)
        integer_digits = 1;
    }
    if (significant_digits(d.mantissa, d.exponent, count, digits) > e) {
        // Rounded up to the next power of ten: one more digit, a zero.
        digits[count++] = '0';
        ++integer_digits;
    }
    out.put(d.negative ? "#-" : "#");
    if (integer_digits <= 0)
        out.put('0');
    for (int i = 0; i < count; ++i) {
        if (i == integer_digits)
            out.put('.');
        out.put(digits[i]);
    }
    char number[16];
    std::snprintf(number, sizeof number, d.c < 0 ? "e-%d" : "e%d", n);
    out.put(number);
}

// The exponent form for magnitudes beyond double range: one digit, the point,
// the others, and the decimal exponent.
void exponent_form_wide(Out& out, const RealLayout& f, const Decoded& d)
{
    char digits[24];
    int exponent10 = significant_digits(d.mantissa, d.exponent, f.digits, digits);
    out.put(d.negative ? "#-" : "#");
    out.put(digits[0]);
    out.put('.');
    for (int i = 1; i < f.digits; ++i)
        out.put(digits[i]);
    char number[16];
    std::snprintf(number, sizeof number, "e%d", exponent10);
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
    case Kind::Zero: {
        // Zero has the fixed form's digits, all 0, one before the point.
        char zeros[24];
        std::memset(zeros, '0', sizeof zeros);
        put_fixed(out, d.negative, zeros, f.digits, 1);
        break;
    }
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
        // 2^c is exact for |c| up to the limit, as were the halvings or
        // doublings it stands for.
        double v = d.r * std::ldexp(1.0, d.c);
        if (v > f.lower && v < f.upper)
            fixed_form(out, f, d);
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
