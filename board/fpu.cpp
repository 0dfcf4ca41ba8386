// The board's MC68881. The host's long double is the same 80-bit extended
// format with the same rounding modes and exception flags; what differs is
// handled here: the memory format's padding word, unnormalized numbers, the
// default NaN, which NaN a dyadic operation passes on, UNFL for exact tiny
// results, and the rounding precisions (rounded after the operation).
#include "board/fpu.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fpu_control.h>

#include "board/cpu.h"

namespace {

using X = long double;

// FPSR bytes: condition codes, quotient, exception status, accrued exceptions.
constexpr uint32_t CC_N = 0x08000000, CC_Z = 0x04000000, CC_I = 0x02000000, CC_NAN = 0x01000000;
constexpr uint32_t CC_BITS = 0x0F000000, QUOTIENT_BITS = 0x00FF0000;
constexpr uint32_t E_BSUN = 0x8000, E_SNAN = 0x4000, E_OPERR = 0x2000, E_OVFL = 0x1000, E_UNFL = 0x0800,
                   E_DZ = 0x0400, E_INEX2 = 0x0200, E_INEX1 = 0x0100;
constexpr uint32_t A_IOP = 0x80, A_OVFL = 0x40, A_UNFL = 0x20, A_DZ = 0x10, A_INEX = 0x08;
constexpr uint32_t FPCR_BITS = 0x0000FFF0, FPSR_BITS = 0x0FFFFFF8;

constexpr int VECTOR_BUS = 2, VECTOR_PRIVILEGE = 8, VECTOR_LINE_F = 11,
              VECTOR_FORMAT = 14, VECTOR_TRAP = 7;

// Enabled exceptions in the order the 68881 reports them, with their vectors.
struct Priority { uint32_t bits; int vector; };
constexpr Priority PRIORITIES[] = {
    {E_BSUN, 48}, {E_SNAN, 54}, {E_OPERR, 52}, {E_OVFL, 53}, {E_UNFL, 51}, {E_DZ, 50}, {E_INEX2 | E_INEX1, 49},
};

// The state frames: null, and the idle frame of version $1F with 24 bytes.
constexpr uint8_t VERSION = 0x1F, IDLE_SIZE = 0x18, BUSY_SIZE = 0xB4;
constexpr uint32_t BIU_NOT_PENDING = 0x08000000;

// Operand formats of the source-specifier field, and their sizes in memory.
enum Format { LONG, SINGLE, EXTENDED, PACKED, WORD, DOUBLE, BYTE, PACKED_DYNAMIC };
constexpr uint32_t FORMAT_BYTES[] = {4, 4, 12, 12, 2, 8, 1, 12};

// ---- the extended format ----

struct Parts {
  bool sign;
  uint16_t exponent;   // biased, 15 bits
  uint64_t mantissa;   // with the explicit integer bit
};

Parts parts_of(const uint8_t* m) {
  Parts p;
  p.sign = m[0] & 0x80;
  p.exponent = uint16_t((m[0] & 0x7F) << 8 | m[1]);
  p.mantissa = uint64_t(be32(m + 4)) << 32 | be32(m + 8);
  return p;
}

void put_parts(uint8_t* m, const Parts& p) {
  put16(m, uint16_t((p.sign ? 0x8000 : 0) | p.exponent));
  put16(m + 2, 0);
  put32(m + 4, uint32_t(p.mantissa >> 32));
  put32(m + 8, uint32_t(p.mantissa));
}

X host_of(const Parts& p) {
  uint8_t b[sizeof(X)] = {};
  std::memcpy(b, &p.mantissa, 8);
  uint16_t se = uint16_t((p.sign ? 0x8000 : 0) | p.exponent);
  std::memcpy(b + 8, &se, 2);
  X x;
  std::memcpy(&x, b, sizeof x);
  return x;
}

Parts parts_of_host(X x) {
  uint8_t b[sizeof(X)];
  std::memcpy(b, &x, sizeof x);
  Parts p;
  std::memcpy(&p.mantissa, b, 8);
  uint16_t se;
  std::memcpy(&se, b + 8, 2);
  p.sign = se & 0x8000;
  p.exponent = se & 0x7FFF;
  return p;
}

constexpr uint64_t INTEGER_BIT = 0x8000000000000000ull, QUIET_BIT = 0x4000000000000000ull;

// Told from the bits: a comparison of a signalling NaN raises the host's
// invalid-operation flag.
bool is_nan(X x) {
  Parts p = parts_of_host(x);
  return p.exponent == 0x7FFF && (p.mantissa << 1);
}
bool is_inf(X x) {
  Parts p = parts_of_host(x);
  return p.exponent == 0x7FFF && !(p.mantissa << 1);
}

// A number in the memory format as the host takes it: the integer bit of
// infinities and NaNs is a don't-care there, and unnormalized numbers are
// normalized before use.
X to_host(const uint8_t* m) {
  Parts p = parts_of(m);
  if (p.exponent == 0x7FFF) {
    p.mantissa |= INTEGER_BIT;
  } else if (p.exponent != 0 && !(p.mantissa & INTEGER_BIT)) {
    X v = std::ldexp(X(p.mantissa), int(p.exponent) - 16383 - 63);
    return p.sign ? -v : v;
  }
  return host_of(p);
}

void from_host(X x, uint8_t* m) {
  Parts p = parts_of_host(x);
  if (p.exponent == 0x7FFF && !(p.mantissa << 1)) p.mantissa = 0;   // infinity
  put_parts(m, p);
}

bool is_snan(X x) {
  return is_nan(x) && !(parts_of_host(x).mantissa & QUIET_BIT);
}

X quiet(X x) {
  Parts p = parts_of_host(x);
  p.mantissa |= QUIET_BIT;
  return host_of(p);
}

X default_nan() { return host_of({false, 0x7FFF, ~0ull}); }

uint32_t condition_codes(X x) {
  uint32_t cc = std::signbit(x) ? CC_N : 0;
  if (is_nan(x)) return cc | CC_NAN;
  if (is_inf(x)) return cc | CC_I;
  if (x == 0) return cc | CC_Z;
  return cc;
}

// ---- the host's floating-point environment ----

constexpr int HOST_FLAGS = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;

// The x87 and SSE exception flags cleared directly: the library's way saves
// and reloads the whole x87 environment, a good part of an operation's time.
void clear_host_flags() {
  uint32_t mxcsr;
  __asm__ volatile("fnclex\n\tstmxcsr %0" : "=m"(mxcsr) : : "memory");
  mxcsr &= ~0x3Fu;
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
}

// Rounding mode and precision of the FPCR for one operation.
struct Rounding {
  int precision;   // 0 extended, 1 single, 2 double
  explicit Rounding(uint32_t fpcr) : precision(int(fpcr >> 6) & 3) {
    constexpr int MODES[] = {FE_TONEAREST, FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD};
    if (precision == 3) precision = 0;
    std::fesetround(MODES[(fpcr >> 4) & 3]);
    clear_host_flags();
  }
  ~Rounding() { std::fesetround(FE_TONEAREST); }
};

uint32_t host_exceptions() {
  int f = std::fetestexcept(HOST_FLAGS);
  uint32_t exc = 0;
  if (f & FE_INVALID) exc |= E_OPERR;
  if (f & FE_DIVBYZERO) exc |= E_DZ;
  if (f & FE_OVERFLOW) exc |= E_OVFL;
  if (f & FE_UNDERFLOW) exc |= E_UNFL;
  if (f & FE_INEXACT) exc |= E_INEX2;
  return exc;
}

// Rounds to the FPCR's precision, in its exponent range too; a nonzero tiny
// result is an underflow even when exact.
X round_to(int precision, X x) {
  volatile X r = x;
  if (precision == 1) {
    volatile float f = float(x);
    r = f;
    if (r != 0 && std::fabs(X(r)) < X(1.17549435082228750797e-38L)) std::feraiseexcept(FE_UNDERFLOW);
  } else if (precision == 2) {
    volatile double d = double(x);
    r = d;
    if (r != 0 && std::fabs(X(r)) < X(2.22507385850720138309e-308L)) std::feraiseexcept(FE_UNDERFLOW);
  } else if (parts_of_host(x).exponent == 0 && parts_of_host(x).mantissa) {
    std::feraiseexcept(FE_UNDERFLOW);
  }
  return r;
}

// The x87's own precision control, for the operations it rounds once at a
// precision: single and double results of +, -, *, / and the square root are
// then not rounded twice. The exponent range stays extended.
struct X87Precision {
  fpu_control_t saved;
  explicit X87Precision(fpu_control_t bits) {
    __asm__ volatile("fnstcw %0" : "=m"(saved) : : "memory");
    fpu_control_t cw = fpu_control_t((saved & ~_FPU_EXTENDED) | bits);
    __asm__ volatile("fldcw %0" : : "m"(cw) : "memory");
  }
  ~X87Precision() { __asm__ volatile("fldcw %0" : : "m"(saved) : "memory"); }
};
constexpr fpu_control_t X87_PRECISIONS[] = {_FPU_EXTENDED, _FPU_SINGLE, _FPU_DOUBLE};

// FSGLMUL and FSGLDIV: a single-precision mantissa, the extended exponent range.
X single_mantissa(X d, X s, bool divide) {
  X87Precision single(_FPU_SINGLE);
  volatile X vd = d, vs = s;
  volatile X r = divide ? vd / vs : vd * vs;
  return r;
}

// ---- the general operations ----

// A result stored before the flags are read.
X store(X x) {
  volatile X r = x;
  return r;
}

X op_int(X x) { return std::rint(x); }
X op_intrz(X x) {
  X r = std::trunc(x);
  if (r != x) std::feraiseexcept(FE_INEXACT);
  return r;
}
X op_neg(X x) { return -x; }
X operand_error() {
  std::feraiseexcept(FE_INVALID);
  return default_nan();
}
X op_move(X x) { return x; }
X op_getexp(X x) {
  if (is_inf(x)) return operand_error();
  if (x == 0) return x;
  return X(std::ilogb(x));
}
X op_getman(X x) {
  if (is_inf(x)) return operand_error();
  if (x == 0) return x;
  int e;
  return std::frexp(x, &e) * 2;
}
X op_div(X d, X s) { return d / s; }
X op_add(X d, X s) { return d + s; }
X op_mul(X d, X s) { return d * s; }
X op_sub(X d, X s) { return d - s; }
X op_scale(X d, X s) {
  if (is_inf(s)) return operand_error();
  X n = std::trunc(s);
  long e = n > 40000 ? 40000 : n < -40000 ? -40000 : long(n);
  return std::scalbln(d, e);
}
X op_sgldiv(X d, X s) { return single_mantissa(d, s, true); }
X op_sglmul(X d, X s) { return single_mantissa(d, s, false); }

X l_sinh(X x) { return sinhl(x); }
X l_sqrt(X x) { return sqrtl(x); }
X l_lognp1(X x) { return log1pl(x); }
X l_etoxm1(X x) { return expm1l(x); }
X l_tanh(X x) { return tanhl(x); }
X l_atan(X x) { return atanl(x); }
X l_asin(X x) { return asinl(x); }
X l_atanh(X x) { return atanhl(x); }
X l_sin(X x) { return sinl(x); }
X l_tan(X x) { return tanl(x); }
X l_etox(X x) { return expl(x); }
X l_twotox(X x) { return exp2l(x); }
X l_tentox(X x) { return exp10l(x); }
X l_logn(X x) { return logl(x); }
X l_log10(X x) { return log10l(x); }
X l_log2(X x) { return log2l(x); }
X l_abs(X x) { return fabsl(x); }
X l_cosh(X x) { return coshl(x); }
X l_acos(X x) { return acosl(x); }
X l_cos(X x) { return cosl(x); }

enum class Kind { Monadic, Dyadic, Single, Modulo, Remainder, SinCos, Compare, Test };

struct Operation {
  uint8_t code;
  Kind kind;
  X (*monadic)(X);
  X (*dyadic)(X, X);
  bool rounds_once = false;   // the x87 rounds it at the FPCR's precision
};

constexpr Operation OPERATIONS[] = {
    {0x00, Kind::Monadic, op_move, nullptr},
    {0x01, Kind::Monadic, op_int, nullptr},
    {0x02, Kind::Monadic, l_sinh, nullptr},
    {0x03, Kind::Monadic, op_intrz, nullptr},
    {0x04, Kind::Monadic, l_sqrt, nullptr, true},
    {0x06, Kind::Monadic, l_lognp1, nullptr},
    {0x08, Kind::Monadic, l_etoxm1, nullptr},
    {0x09, Kind::Monadic, l_tanh, nullptr},
    {0x0A, Kind::Monadic, l_atan, nullptr},
    {0x0C, Kind::Monadic, l_asin, nullptr},
    {0x0D, Kind::Monadic, l_atanh, nullptr},
    {0x0E, Kind::Monadic, l_sin, nullptr},
    {0x0F, Kind::Monadic, l_tan, nullptr},
    {0x10, Kind::Monadic, l_etox, nullptr},
    {0x11, Kind::Monadic, l_twotox, nullptr},
    {0x12, Kind::Monadic, l_tentox, nullptr},
    {0x14, Kind::Monadic, l_logn, nullptr},
    {0x15, Kind::Monadic, l_log10, nullptr},
    {0x16, Kind::Monadic, l_log2, nullptr},
    {0x18, Kind::Monadic, l_abs, nullptr},
    {0x19, Kind::Monadic, l_cosh, nullptr},
    {0x1A, Kind::Monadic, op_neg, nullptr},
    {0x1C, Kind::Monadic, l_acos, nullptr},
    {0x1D, Kind::Monadic, l_cos, nullptr},
    {0x1E, Kind::Monadic, op_getexp, nullptr},
    {0x1F, Kind::Monadic, op_getman, nullptr},
    {0x20, Kind::Dyadic, nullptr, op_div, true},
    {0x21, Kind::Modulo, nullptr, nullptr},
    {0x22, Kind::Dyadic, nullptr, op_add, true},
    {0x23, Kind::Dyadic, nullptr, op_mul, true},
    {0x24, Kind::Single, nullptr, op_sgldiv},
    {0x25, Kind::Remainder, nullptr, nullptr},
    {0x26, Kind::Dyadic, nullptr, op_scale},
    {0x27, Kind::Single, nullptr, op_sglmul},
    {0x28, Kind::Dyadic, nullptr, op_sub, true},
    {0x38, Kind::Compare, nullptr, nullptr},
    {0x3A, Kind::Test, nullptr, nullptr},
};

const Operation* operation(int code) {
  if (code >= 0x30 && code <= 0x37) {
    static constexpr Operation SINCOS = {0x30, Kind::SinCos, nullptr, nullptr};
    return &SINCOS;
  }
  for (const Operation& op : OPERATIONS)
    if (op.code == code) return &op;
  return nullptr;
}

// FMOD and FREM: the remainder, and the quotient byte (its sign and its
// seven low bits) of the quotient the remainder was taken with.
X modulo(X d, X s, bool nearest, uint32_t* quotient) {
  *quotient = 0;
  if (is_inf(d) || s == 0) return operand_error();
  if (is_inf(s) || d == 0) return d;
  X ad = std::fabs(d), as = std::fabs(s);
  X r = std::fmod(ad, as);
  X wide = as * 128;
  X r128 = is_inf(wide) ? ad : std::fmod(ad, wide);
  uint32_t q = uint32_t(std::lround((r128 - r) / as)) & 0x7F;
  X result = std::fmod(d, s);
  if (nearest) {
    result = std::remainder(d, s);
    if (std::fabs(result) != r) q = (q + 1) & 0x7F;
  }
  *quotient = (std::signbit(d) != std::signbit(s) ? 0x80 : 0) | q;
  std::feclearexcept(FE_INEXACT);   // both are exact
  return result;
}

// ---- packed decimal ----

// Decimal to extended, rounded in the current mode; INEX1 when inexact.
X packed_to_host(const uint8_t* p, uint32_t* exc) {
  bool sign = p[0] & 0x80, exponent_sign = p[0] & 0x40;
  uint64_t mantissa = p[3] & 0x0F;
  for (int i = 4; i < 12; i++) mantissa = mantissa * 100 + (p[i] >> 4) * 10 + (p[i] & 15);
  if ((be16(p) & 0x7FFF) == 0x7FFF) {   // infinity or NaN: the binary mantissa stands as it is
    uint64_t bits = uint64_t(be32(p + 4)) << 32 | be32(p + 8);
    return host_of({sign, 0x7FFF, bits ? (bits | INTEGER_BIT) : INTEGER_BIT});
  }
  int exponent = ((p[0] & 15) * 10 + (p[1] >> 4)) * 10 + (p[1] & 15);
  if (exponent_sign) exponent = -exponent;
  char text[64];
  std::snprintf(text, sizeof text, "%s%lluE%d", sign ? "-" : "", static_cast<unsigned long long>(mantissa),
                exponent - 16);
  X v = std::strtold(text, nullptr);
  // Exact only where mantissa * 10^(e-16) needs no more than 64 binary digits.
  int e = exponent - 16;
  bool exact = mantissa == 0;
  if (!exact && e >= 0 && e <= 27) {
    unsigned __int128 odd = mantissa;
    for (int i = 0; i < e; i++) odd *= 5;
    while (!(odd & 1)) odd >>= 1;
    exact = odd >> 64 == 0;
  } else if (!exact && e < 0 && e >= -24) {
    uint64_t m = mantissa;
    int k = 0;
    while (k < -e && m % 5 == 0) m /= 5, k++;
    exact = k == -e && std::isnormal(v);
  }
  if (!exact) *exc |= E_INEX1;
  std::feclearexcept(FE_INEXACT | FE_UNDERFLOW | FE_OVERFLOW);
  return v;
}

// Extended to decimal with k-factor `k`: k > 0 significant digits (at most
// 17, OPERR past that), k <= 0 digits to the right of the decimal point.
void host_to_packed(X x, int k, uint8_t* p, uint32_t* exc) {
  std::memset(p, 0, 12);
  if (std::signbit(x)) p[0] = 0x80;
  if (is_nan(x) || is_inf(x)) {
    Parts parts = parts_of_host(x);
    p[0] |= 0x7F;
    p[1] = 0xFF;
    if (is_nan(x)) {
      put32(p + 4, uint32_t(parts.mantissa >> 32) & 0x7FFFFFFF);
      put32(p + 8, uint32_t(parts.mantissa));
    }
    return;
  }
  if (x == 0) return;
  // Every digit of the binary value, for its decimal exponent and for INEX2
  // when the digits left out are not all zero.
  char exact[12100];
  std::snprintf(exact, sizeof exact, "%.12000Le", std::fabs(x));
  int log = std::atoi(std::strchr(exact, 'e') + 1);
  int digits = k > 0 ? k : log + 1 - k;
  if (k > 17) *exc |= E_OPERR;
  if (digits > 17) digits = 17;
  if (digits < 1) digits = 1;
  for (const char* tail = exact + 1 + (digits > 1 ? digits : 0); *tail != 'e'; tail++)
    if (*tail != '0' && *tail != '.') *exc |= E_INEX2;
  char text[64];
  std::snprintf(text, sizeof text, "%.*Le", digits - 1, std::fabs(x));
  const char* e = std::strchr(text, 'e');
  int exponent = std::atoi(e + 1);
  char mantissa[20] = {};
  int n = 0;
  for (const char* c = text; c < e && n < 17; c++)
    if (*c >= '0' && *c <= '9') mantissa[n++] = *c;
  p[3] = uint8_t(mantissa[0] - '0');
  for (int i = 1; i < 17; i++) {
    uint8_t d = uint8_t(i < n ? mantissa[i] - '0' : 0);
    p[4 + (i - 1) / 2] |= uint8_t((i - 1) % 2 ? d : d << 4);
  }
  if (exponent < 0) p[0] |= 0x40;
  unsigned a = unsigned(std::abs(exponent));
  if (a > 999) *exc |= E_OPERR;   // the fourth digit goes where only that overflow puts one
  p[0] |= uint8_t(a / 100 % 10);
  p[1] = uint8_t((a / 10 % 10) << 4 | a % 10);
  p[2] = uint8_t(a / 1000 % 10 << 4);
  std::feclearexcept(FE_INEXACT);
}

// ---- instructions ----

// One instruction being carried out: its words, effective addresses and the
// exception it may end in.
struct Step {
  Fpu* f;
  Cpu* c;
  uint32_t pc;
  uint32_t at;   // the next extension word
  FpuOutcome fault = {};
};

bool fetch16(Step& s, uint16_t* w) {
  uint8_t b[2];
  if (!cpu_load(s.c, s.at, b, 2, &s.fault.fault_address)) {
    s.fault.vector = VECTOR_BUS;
    return false;
  }
  s.at += 2;
  *w = be16(b);
  return true;
}

bool fetch32(Step& s, uint32_t* v) {
  uint16_t hi, lo;
  if (!fetch16(s, &hi) || !fetch16(s, &lo)) return false;
  *v = uint32_t(hi) << 16 | lo;
  return true;
}

enum class Where { DataRegister, AddressRegister, Memory, Immediate };

struct Ea {
  Where where = Where::Memory;
  int reg = 0;              // the register of a register operand
  uint32_t address = 0;
  int update = -1;          // (An)+ and -(An): the register to change once the access is done
  uint32_t updated = 0;
  int mode = 0;
};

bool load(Step& s, uint32_t address, uint8_t* bytes, uint32_t n) {
  if (cpu_load(s.c, address, bytes, n, &s.fault.fault_address)) return true;
  s.fault.vector = VECTOR_BUS;
  return false;
}

bool load32(Step& s, uint32_t address, uint32_t* v) {
  uint8_t b[4];
  if (!load(s, address, b, 4)) return false;
  *v = be32(b);
  return true;
}

// The 68020 index: register, size and scale of an extension word.
uint32_t index_value(Step& s, uint16_t ext) {
  uint32_t x = cpu_register(s.c, (ext >> 12) & 15);
  if (!(ext & 0x800)) x = uint32_t(int32_t(int16_t(x)));
  return x << ((ext >> 9) & 3);
}

bool displacement(Step& s, int size, uint32_t* d) {
  uint16_t w;
  switch (size) {
    case 2:
      if (!fetch16(s, &w)) return false;
      *d = uint32_t(int32_t(int16_t(w)));
      return true;
    case 3:
      return fetch32(s, d);
    default:
      *d = 0;
      return true;
  }
}

// Brief and full extension formats, memory indirection included.
bool indexed(Step& s, uint32_t base, uint32_t* address) {
  uint16_t ext;
  if (!fetch16(s, &ext)) return false;
  if (!(ext & 0x100)) {
    *address = base + uint32_t(int32_t(int8_t(ext & 0xFF))) + index_value(s, ext);
    return true;
  }
  if (ext & 0x80) base = 0;
  uint32_t index = ext & 0x40 ? 0 : index_value(s, ext);
  uint32_t bd, od;
  if (!displacement(s, (ext >> 4) & 3, &bd)) return false;
  int iis = ext & 7;
  if (iis == 0) {
    *address = base + bd + index;
    return true;
  }
  if (!displacement(s, iis & 3, &od)) return false;
  bool post = ext & 4;
  uint32_t pointer;
  if (!load32(s, base + bd + (post ? 0 : index), &pointer)) return false;
  *address = pointer + (post ? index : 0) + od;
  return true;
}

// Decodes the effective address of the operation word for an operand of
// `size` bytes; the registers it changes change only with commit().
bool decode_ea(Step& s, uint16_t word, uint32_t size, Ea* ea) {
  int mode = (word >> 3) & 7, r = word & 7;
  ea->mode = mode;
  ea->reg = r;
  uint32_t an = cpu_register(s.c, 8 + r);
  uint32_t step = size == 1 && r == 7 ? 2 : size;
  uint16_t w;
  switch (mode) {
    case 0: ea->where = Where::DataRegister; return true;
    case 1: ea->where = Where::AddressRegister; return true;
    case 2: ea->address = an; return true;
    case 3:
      ea->address = an;
      ea->update = 8 + r;
      ea->updated = an + step;
      return true;
    case 4:
      ea->address = an - step;
      ea->update = 8 + r;
      ea->updated = an - step;
      return true;
    case 5:
      if (!fetch16(s, &w)) return false;
      ea->address = an + uint32_t(int32_t(int16_t(w)));
      return true;
    case 6:
      return indexed(s, an, &ea->address);
  }
  uint32_t here = s.at;
  switch (r) {
    case 0:
      if (!fetch16(s, &w)) return false;
      ea->address = uint32_t(int32_t(int16_t(w)));
      return true;
    case 1:
      return fetch32(s, &ea->address);
    case 2:
      if (!fetch16(s, &w)) return false;
      ea->address = here + uint32_t(int32_t(int16_t(w)));
      return true;
    case 3:
      return indexed(s, here, &ea->address);
    case 4:
      ea->where = Where::Immediate;
      ea->address = size == 1 ? s.at + 1 : s.at;
      s.at += size == 1 ? 2 : size;
      return true;
  }
  s.fault.vector = VECTOR_LINE_F;
  return false;
}

void commit(Step& s, const Ea& ea) {
  if (ea.update >= 0) cpu_set_register(s.c, ea.update, ea.updated);
}

bool read_operand(Step& s, const Ea& ea, uint8_t* bytes, uint32_t n) {
  if (ea.where == Where::DataRegister || ea.where == Where::AddressRegister) {
    uint8_t b[4];
    put32(b, cpu_register(s.c, (ea.where == Where::AddressRegister ? 8 : 0) + ea.reg));
    std::memcpy(bytes, b + 4 - n, n);
    return true;
  }
  return load(s, ea.address, bytes, n);
}

bool write_operand(Step& s, const Ea& ea, const uint8_t* bytes, uint32_t n) {
  if (ea.where == Where::DataRegister || ea.where == Where::AddressRegister) {
    int r = (ea.where == Where::AddressRegister ? 8 : 0) + ea.reg;
    uint8_t b[4];
    put32(b, cpu_register(s.c, r));
    std::memcpy(b + 4 - n, bytes, n);
    cpu_set_register(s.c, r, be32(b));
    return true;
  }
  if (cpu_store(s.c, ea.address, bytes, n, &s.fault.fault_address)) return true;
  s.fault.vector = VECTOR_BUS;
  return false;
}

FpuOutcome next(const Step& s) { return {0, 0, s.at, 0}; }
FpuOutcome exception(const Step& s, int vector) { return {vector, 0, s.pc, 0}; }
FpuOutcome faulted(const Step& s) {
  FpuOutcome o = s.fault;
  o.pc = s.pc;
  return o;
}

bool memory_ea(const Ea& ea) { return ea.where == Where::Memory; }
bool alterable(const Ea& ea) { return ea.where != Where::Immediate && !(ea.mode == 7 && ea.reg >= 2); }
bool control_ea(const Ea& ea) { return memory_ea(ea) && ea.mode != 3 && ea.mode != 4; }

uint32_t accrued(uint32_t exc) {
  uint32_t a = 0;
  if (exc & (E_BSUN | E_SNAN | E_OPERR)) a |= A_IOP;
  if (exc & E_OVFL) a |= A_OVFL;
  if ((exc & E_UNFL) && (exc & E_INEX2)) a |= A_UNFL;
  if (exc & E_DZ) a |= A_DZ;
  if (exc & (E_INEX1 | E_INEX2 | E_OVFL)) a |= A_INEX;
  return a;
}

// The highest-priority exception enabled among `exc`; 0 when none is.
int enabled_vector(uint32_t exc, uint32_t fpcr) {
  uint32_t enable = fpcr & 0xFF00;
  if (exc & E_OVFL) exc |= E_INEX2 & enable;   // an overflow is inexact for the inexact trap
  for (const Priority& p : PRIORITIES)
    if (exc & enable & p.bits) return p.vector;
  return 0;
}

// Sets the exception byte of an operation and the accrued byte; an enabled
// exception is reported at the next floating-point instruction. True when
// the destination takes the result (not for an enabled SNAN, OPERR or DZ).
bool post_exceptions(Fpu* f, uint32_t exc, const uint8_t* operand) {
  f->fpsr = (f->fpsr & ~0xFF00u) | exc | accrued(exc);
  f->pending = enabled_vector(exc, f->fpcr);
  if (f->pending && operand) std::memcpy(f->operand, operand, 12);
  return !(exc & f->fpcr & (E_SNAN | E_OPERR | E_DZ));
}

// A pending exception is taken before the next arithmetic or conditional
// instruction starts, with the PC of that instruction.
bool report_pending(Step& s, FpuOutcome* out) {
  if (!s.f->pending) return false;
  *out = exception(s, s.f->pending);
  s.f->pending = 0;
  return true;
}

// Reads a source operand of `format` at the effective address.
bool read_source(Step& s, const Ea& ea, int format, X* value, uint32_t* exc) {
  uint8_t b[12];
  uint32_t n = FORMAT_BYTES[format];
  if (!read_operand(s, ea, b, n)) return false;
  switch (format) {
    case LONG: *value = X(int32_t(be32(b))); break;
    case WORD: *value = X(int16_t(be16(b))); break;
    case BYTE: *value = X(int8_t(b[0])); break;
    case EXTENDED: *value = to_host(b); break;
    case PACKED: *value = packed_to_host(b, exc); break;
    case SINGLE: {
      uint32_t bits = be32(b);
      if ((bits & 0x7F800000) == 0x7F800000 && (bits & 0x7FFFFF)) {   // NaNs keep their bits
        *value = host_of({bool(bits >> 31), 0x7FFF, INTEGER_BIT | uint64_t(bits & 0x7FFFFF) << 40});
      } else {
        float v;
        std::memcpy(&v, &bits, 4);
        *value = v;
      }
      break;
    }
    case DOUBLE: {
      uint64_t bits = uint64_t(be32(b)) << 32 | be32(b + 4);
      if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0xFFFFFFFFFFFFFull)) {
        *value = host_of({bool(bits >> 63), 0x7FFF, INTEGER_BIT | (bits & 0xFFFFFFFFFFFFFull) << 11});
      } else {
        double v;
        std::memcpy(&v, &bits, 8);
        *value = v;
      }
      break;
    }
  }
  return true;
}

void set_register(Fpu* f, int n, X v) { from_host(v, f->fp[n]); }
X get_register(const Fpu* f, int n) { return to_host(f->fp[n]); }

// Carries out operation `op` on source `src` into FPn; for FSINCOS also the
// cosine into FPc.
void arithmetic(Fpu* f, const Operation& op, X src, int n, int c, uint32_t exc) {
  Rounding rounding(f->fpcr);
  volatile X dst_in = get_register(f, n), src_in = src;   // read once the rounding is set
  X dst = dst_in;
  src = src_in;
  bool dyadic = op.kind != Kind::Monadic && op.kind != Kind::SinCos && op.kind != Kind::Test;
  uint8_t source_bits[12];
  from_host(src, source_bits);
  X result = 0, cosine = 0;
  uint32_t quotient = f->fpsr & QUOTIENT_BITS;
  bool nan_in = is_nan(src) || (dyadic && is_nan(dst));
  if (nan_in) {
    if (is_snan(src) || (dyadic && is_snan(dst))) exc |= E_SNAN;
    result = cosine = quiet(dyadic && is_nan(dst) ? dst : src);
    if (op.kind == Kind::Modulo || op.kind == Kind::Remainder) quotient = 0;
  } else {
    switch (op.kind) {
      case Kind::Monadic: case Kind::Dyadic: case Kind::Single: {
        X87Precision once(X87_PRECISIONS[op.rounds_once ? rounding.precision : 0]);
        result = store(op.monadic ? op.monadic(src) : op.dyadic(dst, src));
        break;
      }
      case Kind::Modulo: case Kind::Remainder:
        result = modulo(dst, src, op.kind == Kind::Remainder, &quotient);
        quotient <<= 16;
        break;
      case Kind::SinCos:
        result = sinl(src);
        cosine = cosl(src);
        break;
      case Kind::Compare:
        result = is_inf(dst) && dst == src ? std::copysign(X(0), dst) : store(dst - src);
        clear_host_flags();
        break;
      case Kind::Test: result = src; break;
    }
    if (is_nan(result)) result = default_nan();
    if (op.kind != Kind::Single && op.kind != Kind::Compare && op.kind != Kind::Test) {
      result = round_to(rounding.precision, result);
      if (op.kind == Kind::SinCos) cosine = round_to(rounding.precision, cosine);
    }
    exc |= host_exceptions();
  }
  if (!post_exceptions(f, exc, source_bits)) return;
  f->fpsr = (f->fpsr & ~(CC_BITS | QUOTIENT_BITS)) | condition_codes(result) | quotient;
  if (op.kind == Kind::Compare || op.kind == Kind::Test) return;
  set_register(f, n, result);
  if (op.kind == Kind::SinCos) set_register(f, c, cosine);
}

// The 68881's constant ROM.
struct Constant { uint8_t offset; const char* value; };
constexpr Constant CONSTANTS[] = {
    {0x00, "3.14159265358979323846264338327950288"},
    {0x0B, "0.301029995663981195213738894724493027"},
    {0x0C, "2.71828182845904523536028747135266250"},
    {0x0D, "1.44269504088896340735992468100189214"},
    {0x0E, "0.434294481903251827651128918916605082"},
    {0x0F, "0"},
    {0x30, "0.693147180559945309417232121458176568"},
    {0x31, "2.30258509299404568401799145468436421"},
    {0x32, "1"}, {0x33, "1e1"}, {0x34, "1e2"}, {0x35, "1e4"}, {0x36, "1e8"}, {0x37, "1e16"},
    {0x38, "1e32"}, {0x39, "1e64"}, {0x3A, "1e128"}, {0x3B, "1e256"}, {0x3C, "1e512"},
    {0x3D, "1e1024"}, {0x3E, "1e2048"}, {0x3F, "1e4096"},
};

FpuOutcome move_constant(Step& s, uint16_t ext) {
  const char* text = "0";
  for (const Constant& k : CONSTANTS)
    if (k.offset == (ext & 0x7F)) text = k.value;
  Fpu* f = s.f;
  uint32_t exc = 0;
  X v;
  {
    Rounding rounding(f->fpcr);
    v = round_to(rounding.precision, std::strtold(text, nullptr));
    exc = host_exceptions() & (E_INEX2 | E_OVFL | E_UNFL);
    if (std::strchr(text, '.') || (ext & 0x7F) >= 0x38) exc |= E_INEX2;
  }
  post_exceptions(f, exc, nullptr);
  f->fpsr = (f->fpsr & ~CC_BITS) | condition_codes(v);
  set_register(f, (ext >> 7) & 7, v);
  return next(s);
}

// FMOVE FPn,<ea>: the conversion's exceptions, no condition codes. The
// result is written as it is with the exception disabled; an enabled one is
// then taken before the next instruction.
FpuOutcome move_out(Step& s, uint16_t word, uint16_t ext) {
  Fpu* f = s.f;
  int format = (ext >> 10) & 7;
  Ea ea;
  if (!decode_ea(s, word, FORMAT_BYTES[format], &ea)) return faulted(s);
  bool register_ok = format == LONG || format == SINGLE || format == WORD || format == BYTE;
  if (!alterable(ea) || ea.where == Where::AddressRegister || (ea.where == Where::DataRegister && !register_ok))
    return exception(s, VECTOR_LINE_F);
  f->fpiar = s.pc;
  X v = get_register(f, (ext >> 7) & 7);
  uint8_t out[12] = {};
  uint32_t n = FORMAT_BYTES[format];
  uint32_t exc = 0;
  {
    Rounding rounding(f->fpcr);
    Parts p = parts_of_host(v);
    switch (format) {
      case LONG: case WORD: case BYTE: {
        constexpr int BITS[] = {32, 0, 0, 0, 16, 0, 8};
        int bits = BITS[format];
        X limit = std::ldexp(X(1), bits - 1);
        int64_t i;
        if (is_nan(v)) {
          exc |= E_OPERR | (is_snan(v) ? E_SNAN : 0);
          i = int64_t((p.mantissa | QUIET_BIT) >> (64 - bits));   // the top of the significand
        } else {
          X r = std::rint(v);
          if (r >= limit || r < -limit) {
            std::feclearexcept(FE_INEXACT);
            exc |= E_OPERR;
            i = std::signbit(v) ? -int64_t(limit) : int64_t(limit) - 1;
          } else {
            i = int64_t(r);
          }
        }
        uint8_t b[4];
        put32(b, uint32_t(i));
        std::memcpy(out, b + 4 - n, n);
        break;
      }
      case SINGLE: {
        uint32_t bits;
        if (is_nan(v)) {
          if (is_snan(v)) exc |= E_SNAN;
          bits = (p.sign ? 0x80000000u : 0) | 0x7FC00000u | uint32_t(p.mantissa >> 40 & 0x7FFFFF);
        } else {
          volatile float x = float(v);
          float y = x;
          if (y != 0 && std::fabs(y) < 1.17549435e-38f) std::feraiseexcept(FE_UNDERFLOW);
          std::memcpy(&bits, &y, 4);
        }
        put32(out, bits);
        break;
      }
      case DOUBLE: {
        uint64_t bits;
        if (is_nan(v)) {
          if (is_snan(v)) exc |= E_SNAN;
          bits = (p.sign ? 1ull << 63 : 0) | 0x7FF8000000000000ull | (p.mantissa >> 11 & 0xFFFFFFFFFFFFFull);
        } else {
          volatile double x = double(v);
          double y = x;
          if (y != 0 && std::fabs(y) < 2.2250738585072014e-308) std::feraiseexcept(FE_UNDERFLOW);
          std::memcpy(&bits, &y, 8);
        }
        put32(out, uint32_t(bits >> 32));
        put32(out + 4, uint32_t(bits));
        break;
      }
      case EXTENDED:
        std::memcpy(out, f->fp[(ext >> 7) & 7], 12);
        if (is_snan(v)) {
          exc |= E_SNAN;
          from_host(quiet(v), out);
        }
        break;
      default: {   // packed, with a static or a dynamic k-factor
        int k = format == PACKED ? ext & 0x7F : int(cpu_register(s.c, (ext >> 4) & 7) & 0x7F);
        if (k & 0x40) k -= 0x80;
        if (is_snan(v)) exc |= E_SNAN;
        host_to_packed(is_nan(v) ? quiet(v) : v, k, out, &exc);
        break;
      }
    }
    exc |= host_exceptions();
  }
  uint8_t operand[12];
  from_host(v, operand);
  post_exceptions(f, exc, operand);
  if (!write_operand(s, ea, out, n)) return faulted(s);
  commit(s, ea);
  if (f->pending) {   // taken at once, with the coprocessor's mid-instruction frame
    FpuOutcome o = {f->pending, 9, s.at, 0};
    f->pending = 0;
    return o;
  }
  return next(s);
}

// Opclasses 000 and 010: an operation on FPn with a register or memory source.
FpuOutcome general(Step& s, uint16_t word, uint16_t ext) {
  Fpu* f = s.f;
  bool memory = ext & 0x4000;
  int format = (ext >> 10) & 7;
  if (memory && format == 7) {
    if (word & 0x3F) return exception(s, VECTOR_LINE_F);
    f->fpiar = s.pc;
    return move_constant(s, ext);
  }
  const Operation* op = operation(ext & 0x7F);
  if (!op) return exception(s, VECTOR_LINE_F);
  X src = 0;
  uint32_t exc = 0;
  if (!memory) {
    if (word & 0x3F) return exception(s, VECTOR_LINE_F);
    f->fpiar = s.pc;
    src = get_register(f, (ext >> 10) & 7);
  } else {
    Ea ea;
    if (!decode_ea(s, word, FORMAT_BYTES[format], &ea)) return faulted(s);
    bool register_ok = format == LONG || format == SINGLE || format == WORD || format == BYTE;
    if (ea.where == Where::AddressRegister || (ea.where == Where::DataRegister && !register_ok))
      return exception(s, VECTOR_LINE_F);
    f->fpiar = s.pc;
    Rounding rounding(f->fpcr);
    if (!read_source(s, ea, format, &src, &exc)) return faulted(s);
    commit(s, ea);
  }
  arithmetic(f, *op, src, (ext >> 7) & 7, ext & 7, exc);
  return next(s);
}

// One register of a multiple move, at `address` of the operand.
bool transfer(Step& s, const Ea& ea, uint32_t address, uint8_t* bytes, uint32_t n, bool to_memory) {
  Ea one = ea;
  one.address = address;
  return to_memory ? write_operand(s, one, bytes, n) : read_operand(s, one, bytes, n);
}

// FMOVE and FMOVEM of FPCR, FPSR and FPIAR, in that order in memory both ways;
// no register selected moves FPIAR.
FpuOutcome move_control(Step& s, uint16_t word, uint16_t ext) {
  Fpu* f = s.f;
  bool to_memory = ext & 0x2000;
  int list = (ext >> 10) & 7;
  if (!list) list = 1;
  uint32_t* regs[] = {&f->fpcr, &f->fpsr, &f->fpiar};
  constexpr uint32_t MASKS[] = {FPCR_BITS, FPSR_BITS, 0xFFFFFFFF};
  int count = (list & 1) + (list >> 1 & 1) + (list >> 2 & 1);
  Ea ea;
  if (!decode_ea(s, word, 4u * count, &ea)) return faulted(s);
  if ((ea.where == Where::DataRegister && count > 1) ||
      (ea.where == Where::AddressRegister && list != 1) || (to_memory && !alterable(ea)))
    return exception(s, VECTOR_LINE_F);
  uint32_t address = ea.address;
  for (int i = 0; i < 3; i++) {
    if (!(list & (4 >> i))) continue;
    uint8_t b[4];
    put32(b, *regs[i]);
    if (!transfer(s, ea, address, b, 4, to_memory)) return faulted(s);
    if (!to_memory) *regs[i] = be32(b) & MASKS[i];
    address += 4;
  }
  commit(s, ea);
  return next(s);
}

// FMOVEM.X: a static list or one in a data register; memory order is always
// FP0 first, the list reversed for -(An).
FpuOutcome move_multiple(Step& s, uint16_t word, uint16_t ext) {
  Fpu* f = s.f;
  bool to_memory = ext & 0x2000;
  int mode = (ext >> 11) & 3;
  uint8_t list = mode & 1 ? uint8_t(cpu_register(s.c, (ext >> 4) & 7)) : uint8_t(ext);
  bool predecrement = !(mode & 2);
  int count = 0;
  for (int i = 0; i < 8; i++) count += list >> i & 1;
  Ea ea;
  if (!decode_ea(s, word, 12u * count, &ea)) return faulted(s);
  bool ok = to_memory ? (predecrement ? ea.mode == 4 : control_ea(ea) && alterable(ea))
                      : (!predecrement && (control_ea(ea) || ea.mode == 3));
  if (!ok) return exception(s, VECTOR_LINE_F);
  uint32_t address = ea.address;
  for (int n = 0; n < 8; n++) {
    if (!(list & (predecrement ? 1 << n : 0x80 >> n))) continue;
    if (!transfer(s, ea, address, f->fp[n], 12, to_memory)) return faulted(s);
    address += 12;
  }
  commit(s, ea);
  return next(s);
}

// The conditional predicates over the condition-code byte.
bool condition(int predicate, uint32_t fpsr) {
  bool nan = fpsr & CC_NAN, zero = fpsr & CC_Z, negative = fpsr & CC_N;
  switch (predicate & 15) {
    case 0: return false;
    case 1: return zero;
    case 2: return !(nan || zero || negative);
    case 3: return zero || !(nan || negative);
    case 4: return negative && !(nan || zero);
    case 5: return zero || (negative && !nan);
    case 6: return !(nan || zero);
    case 7: return !nan;
    case 8: return nan;
    case 9: return nan || zero;
    case 10: return nan || !(negative || zero);
    case 11: return nan || zero || !negative;
    case 12: return nan || (negative && !zero);
    case 13: return nan || zero || negative;
    case 14: return !zero;
    default: return true;
  }
}

// Evaluates a conditional predicate. Conditionals clear the exception byte
// like the other operations; the signalling predicates (16 to 31) set BSUN on
// a NaN, which when enabled is taken at once, at the conditional.
bool evaluate(Step& s, int predicate, bool* result, FpuOutcome* out) {
  if (predicate > 31) {
    *out = exception(s, VECTOR_LINE_F);
    return false;
  }
  if (report_pending(s, out)) return false;
  Fpu* f = s.f;
  uint32_t exc = (predicate & 16) && (f->fpsr & CC_NAN) ? E_BSUN : 0;
  f->fpsr = (f->fpsr & ~0xFF00u) | exc | accrued(exc);
  if (exc & f->fpcr) {
    *out = exception(s, 48);
    return false;
  }
  *result = condition(predicate, f->fpsr);
  return true;
}

FpuOutcome conditional(Step& s, uint16_t word) {
  uint16_t ext;
  if (!fetch16(s, &ext)) return faulted(s);
  FpuOutcome out;
  bool taken;
  int mode = (word >> 3) & 7, r = word & 7;
  if (mode == 1) {   // FDBcc
    uint16_t d;
    if (!fetch16(s, &d)) return faulted(s);
    if (!evaluate(s, ext & 0x3F, &taken, &out)) return out;
    if (ext & 0xFFC0) return exception(s, VECTOR_LINE_F);
    if (!taken) {
      uint32_t value = cpu_register(s.c, r);
      uint16_t count = uint16_t(value - 1);
      cpu_set_register(s.c, r, (value & 0xFFFF0000) | count);
      if (count != 0xFFFF) s.at = s.pc + 4 + uint32_t(int32_t(int16_t(d)));
    }
    return next(s);
  }
  if (mode == 7 && r >= 2 && r <= 4) {   // FTRAPcc with no, a word or a long operand
    constexpr uint32_t OPERAND[] = {2, 4, 0};
    if (ext & 0xFFC0) return exception(s, VECTOR_LINE_F);
    if (!evaluate(s, ext & 0x3F, &taken, &out)) return out;
    s.at += OPERAND[r - 2];
    if (taken) return {VECTOR_TRAP, 2, s.at, 0};
    return next(s);
  }
  // FScc
  if (ext & 0xFFC0) return exception(s, VECTOR_LINE_F);
  Ea ea;
  if (!decode_ea(s, word, 1, &ea)) return faulted(s);
  if (!alterable(ea) || ea.where == Where::AddressRegister) return exception(s, VECTOR_LINE_F);
  if (!evaluate(s, ext & 0x3F, &taken, &out)) return out;
  uint8_t b = taken ? 0xFF : 0x00;
  if (!write_operand(s, ea, &b, 1)) return faulted(s);
  commit(s, ea);
  return next(s);
}

FpuOutcome branch(Step& s, uint16_t word) {
  uint32_t base = s.at, d;
  uint16_t w;
  if (word & 0x40) {
    if (!fetch32(s, &d)) return faulted(s);
  } else {
    if (!fetch16(s, &w)) return faulted(s);
    d = uint32_t(int32_t(int16_t(w)));
  }
  FpuOutcome out;
  bool taken;
  if (!evaluate(s, word & 0x3F, &taken, &out)) return out;
  if (taken) s.at = base + d;
  return next(s);
}

// FSAVE: the null frame, or the idle frame with the exceptional operand and
// the BIU flags, whose bit 27 is clear while an exception is pending (the
// board keeps its vector in the low byte, a part the 68881 leaves open). The
// exception then goes with the frame: the floating-point code of an interrupt
// handler does not take it, and its FRESTORE brings it back.
FpuOutcome save(Step& s, uint16_t word) {
  Fpu* f = s.f;
  if (!(cpu_status(s.c) & 0x2000)) return exception(s, VECTOR_PRIVILEGE);
  uint8_t frame[4 + IDLE_SIZE] = {};
  uint32_t size = 4;
  if (f->used) {
    size = sizeof frame;
    frame[0] = VERSION;
    frame[1] = IDLE_SIZE;
    std::memcpy(frame + 8, f->operand, 12);
    put32(frame + 24, f->pending ? uint32_t(f->pending) : BIU_NOT_PENDING);
  }
  Ea ea;
  if (!decode_ea(s, word, size, &ea)) return faulted(s);
  if (!(control_ea(ea) && alterable(ea)) && ea.mode != 4) return exception(s, VECTOR_LINE_F);
  if (!write_operand(s, ea, frame, size)) return faulted(s);
  commit(s, ea);
  f->pending = 0;
  return next(s);
}

FpuOutcome restore(Step& s, uint16_t word) {
  Fpu* f = s.f;
  if (!(cpu_status(s.c) & 0x2000)) return exception(s, VECTOR_PRIVILEGE);
  Ea ea;
  if (!decode_ea(s, word, 4, &ea)) return faulted(s);
  if (!control_ea(ea) && ea.mode != 3) return exception(s, VECTOR_LINE_F);
  uint8_t head[4];
  if (!read_operand(s, ea, head, 4)) return faulted(s);
  uint32_t size = 4;
  if (head[0] == 0) {
    fpu_reset(f);
  } else if (head[0] == VERSION && (head[1] == IDLE_SIZE || head[1] == BUSY_SIZE)) {
    uint8_t frame[4 + IDLE_SIZE];
    if (!load(s, ea.address, frame, sizeof frame)) return faulted(s);
    size = 4u + head[1];
    f->used = true;
    std::memcpy(f->operand, frame + 8, 12);
    // A busy frame (from a 68881 stopped mid-operation) holds nothing this
    // board can resume: it comes back idle.
    uint32_t biu = head[1] == IDLE_SIZE ? be32(frame + 24) : BIU_NOT_PENDING;
    f->pending = biu & BIU_NOT_PENDING ? 0 : int(biu & 0xFF);
    if (f->pending < 48 || f->pending > 54) f->pending = 0;
  } else {
    return exception(s, VECTOR_FORMAT);
  }
  if (ea.update >= 0) ea.updated = ea.address + size;
  commit(s, ea);
  return next(s);
}

}  // namespace

void fpu_reset(Fpu* f) {
  for (auto& r : f->fp) from_host(default_nan(), r);
  f->fpcr = f->fpsr = f->fpiar = 0;
  f->used = false;
  f->pending = 0;
  std::memset(f->operand, 0, sizeof f->operand);
}

void fpu_get_context(const Fpu& f, CpuContext* x) {
  std::memcpy(x->fp, f.fp, sizeof x->fp);
  x->fpcr = f.fpcr;
  x->fpsr = f.fpsr;
  x->fpiar = f.fpiar;
}

// The monitor loading the same registers leaves the null state alone.
void fpu_set_context(Fpu* f, const CpuContext& x) {
  uint32_t fpcr = x.fpcr & FPCR_BITS, fpsr = x.fpsr & FPSR_BITS;
  if (std::memcmp(f->fp, x.fp, sizeof f->fp) || fpcr != f->fpcr || fpsr != f->fpsr || x.fpiar != f->fpiar)
    f->used = true;
  std::memcpy(f->fp, x.fp, sizeof f->fp);
  f->fpcr = fpcr;
  f->fpsr = fpsr;
  f->fpiar = x.fpiar;
}

bool fpu_instruction(uint16_t word) { return (word & 0xFE00) == 0xF200; }

bool fpu_condition(const Fpu& f, int predicate) { return condition(predicate, f.fpsr); }

FpuOutcome fpu_execute(Fpu* f, Cpu* c, uint32_t pc) {
  Step s{f, c, pc, pc};
  uint16_t word, ext;
  if (!fetch16(s, &word)) return faulted(s);
  FpuOutcome out;
  switch ((word >> 6) & 7) {
    case 0: {
      if (!fetch16(s, &ext)) return faulted(s);
      int opclass = ext >> 13;
      if (opclass == 1) return exception(s, VECTOR_LINE_F);
      if (opclass == 0 || opclass == 2 || opclass == 3) {
        if (report_pending(s, &out)) return out;
        f->used = true;
        return opclass == 3 ? move_out(s, word, ext) : general(s, word, ext);
      }
      f->used = true;
      if (opclass == 4 || opclass == 5) {
        if (ext & 0x03FF) return exception(s, VECTOR_LINE_F);
        return move_control(s, word, ext);
      }
      if (ext & 0x0700) return exception(s, VECTOR_LINE_F);
      return move_multiple(s, word, ext);
    }
    case 1:
      f->used = true;
      return conditional(s, word);
    case 2: case 3:
      f->used = true;
      return branch(s, word);
    case 4:
      return save(s, word);
    case 5:
      return restore(s, word);
  }
  return exception(s, VECTOR_LINE_F);
}
