// The 68020's effective addresses and the integer instructions that the board
// carries out itself instead of the model.
#include <climits>

#include "board/ea.h"

namespace {

constexpr uint16_t CCR_X = 0x10, CCR_N = 0x08, CCR_Z = 0x04, CCR_V = 0x02, CCR_C = 0x01;
constexpr uint16_t SR_S = 0x2000;
constexpr uint16_t SR_IMPLEMENTED = 0xF71F;   // T1 T0 S M I2-I0, X N Z V C

uint32_t mask(int size) { return size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1; }
uint32_t sign_extend(uint32_t v, int size) {
  uint32_t top = 1u << (8 * size - 1);
  return size == 4 ? v : ((v & mask(size)) ^ top) - top;
}

bool load(Cpu* c, uint32_t address, int size, uint32_t* value, uint32_t* fault) {
  uint8_t b[4];
  if (!cpu_load(c, address, b, uint32_t(size), fault)) return false;
  uint32_t v = 0;
  for (int i = 0; i < size; i++) v = v << 8 | b[i];
  *value = v;
  return true;
}

bool store(Cpu* c, uint32_t address, int size, uint32_t value, uint32_t* fault) {
  uint8_t b[4];
  for (int i = 0; i < size; i++) b[i] = uint8_t(value >> (8 * (size - 1 - i)));
  return cpu_store(c, address, b, uint32_t(size), fault);
}

// A byte access through A7 moves it by two, keeping the stack even.
uint32_t step(int reg, int size) { return size == 1 && reg == 7 ? 2 : uint32_t(size); }

// Brief and full extension word forms of (d8,An,Xn), (bd,An,Xn) and the
// memory indirect modes; `base` is An or the extension word's address.
bool indexed(Cpu* c, uint32_t base, uint32_t at, Ea* ea, uint32_t* fault) {
  uint32_t ext, p = at + 2;
  if (!load(c, at, 2, &ext, fault)) return false;
  uint32_t index = cpu_register(c, int(ext >> 12) & 15);
  if (!(ext & 0x800)) index = sign_extend(index, 2);
  index <<= (ext >> 9) & 3;
  ea->kind = EaKind::Memory;
  if (!(ext & 0x100)) {
    ea->address = base + index + sign_extend(ext, 1);
    ea->end = p;
    return true;
  }
  // Reserved encodings: base displacement size 0, bit 3, I/IS 4, IS with I/IS over 3.
  int bd_size = (ext >> 4) & 3, iis = ext & 7;
  bool index_suppressed = ext & 0x40;
  if (bd_size == 0 || (ext & 8) || iis == 4 || (index_suppressed && iis > 3)) {
    ea->kind = EaKind::Invalid;
    return true;
  }
  auto displacement = [&](int size_code, uint32_t* d) {   // 1 null, 2 word, 3 long
    *d = 0;
    if (size_code < 2) return true;
    int n = size_code == 2 ? 2 : 4;
    if (!load(c, p, n, d, fault)) return false;
    *d = sign_extend(*d, n);
    p += uint32_t(n);
    return true;
  };
  uint32_t bd, od;
  if (!displacement(bd_size, &bd)) return false;
  if (ext & 0x80) base = 0;
  if (index_suppressed) index = 0;
  if (iis == 0) {
    ea->address = base + bd + index;
  } else {
    if (!displacement(iis & 3, &od)) return false;
    bool post = iis > 4;
    uint32_t pointer;
    if (!load(c, base + bd + (post ? 0 : index), 4, &pointer, fault)) return false;
    ea->address = pointer + (post ? index : 0) + od;
  }
  ea->end = p;
  return true;
}

}  // namespace

bool ea_is_control(int mode, int reg) { return mode == 2 || mode == 5 || mode == 6 || (mode == 7 && reg <= 3); }

bool ea_decode(Cpu* c, int mode, int reg, int size, uint32_t at, Ea* ea, uint32_t* fault) {
  *ea = Ea{};
  ea->end = at;
  uint32_t an = cpu_register(c, 8 + reg), d;
  switch (mode) {
    case 0:
    case 1:
      ea->kind = mode == 0 ? EaKind::DataRegister : EaKind::AddressRegister;
      ea->reg = reg + 8 * mode;
      return true;
    case 2:
    case 3:
    case 4:
      ea->kind = EaKind::Memory;
      ea->address = mode == 4 ? an - step(reg, size) : an;
      if (mode != 2) {
        ea->update = 8 + reg;
        ea->update_value = mode == 3 ? an + step(reg, size) : ea->address;
      }
      return true;
    case 5:
      if (!load(c, at, 2, &d, fault)) return false;
      ea->kind = EaKind::Memory;
      ea->address = an + sign_extend(d, 2);
      ea->end = at + 2;
      return true;
    case 6:
      return indexed(c, an, at, ea, fault);
  }
  switch (reg) {
    case 0:
    case 1: {
      int n = reg == 0 ? 2 : 4;
      if (!load(c, at, n, &d, fault)) return false;
      ea->kind = EaKind::Memory;
      ea->address = sign_extend(d, n);
      ea->end = at + uint32_t(n);
      return true;
    }
    case 2:
      if (!load(c, at, 2, &d, fault)) return false;
      ea->kind = EaKind::Memory;
      ea->address = at + sign_extend(d, 2);
      ea->end = at + 2;
      return true;
    case 3:
      return indexed(c, at, at, ea, fault);
    case 4:
      ea->kind = EaKind::Immediate;
      ea->address = size == 1 ? at + 1 : at;
      ea->end = at + (size == 4 ? 4 : 2);
      return true;
  }
  return true;   // Invalid
}

bool ea_read(Cpu* c, const Ea& ea, int size, uint32_t* value, uint32_t* fault) {
  switch (ea.kind) {
    case EaKind::DataRegister:
    case EaKind::AddressRegister:
      *value = cpu_register(c, ea.reg) & mask(size);
      return true;
    case EaKind::Memory:
    case EaKind::Immediate:
      return load(c, ea.address, size, value, fault);
    case EaKind::Invalid:
      break;
  }
  *value = 0;
  return true;
}

bool ea_write(Cpu* c, const Ea& ea, int size, uint32_t value, uint32_t* fault) {
  switch (ea.kind) {
    case EaKind::DataRegister: {
      uint32_t old = cpu_register(c, ea.reg);
      cpu_set_register(c, ea.reg, (old & ~mask(size)) | (value & mask(size)));
      return true;
    }
    case EaKind::AddressRegister:
      cpu_set_register(c, ea.reg, sign_extend(value, size));
      return true;
    case EaKind::Memory:
      return store(c, ea.address, size, value, fault);
    case EaKind::Immediate:
    case EaKind::Invalid:
      break;
  }
  return true;
}

void ea_commit(Cpu* c, const Ea& ea) {
  if (ea.update >= 0) cpu_set_register(c, ea.update, ea.update_value);
}

namespace {

enum class Op { None, DivsWord, DivsLong, Chk2, CallmRtm, Pack, Unpk, AndiSr, EoriSr, OriSr, MoveSr, MoveFromSr };

bool data_mode(int mode, int reg) { return mode != 1 && (mode != 7 || reg <= 4); }

Op decode(uint16_t w, uint16_t ext) {
  int mode = (w >> 3) & 7, reg = w & 7;
  if ((w & 0xF1C0) == 0x81C0 && data_mode(mode, reg)) return Op::DivsWord;
  if ((w & 0xFFC0) == 0x4C40 && (ext & 0x0800) && data_mode(mode, reg)) return Op::DivsLong;
  if ((w & 0xFFC0) == 0x06C0) return Op::CallmRtm;
  if ((w & 0xF9C0) == 0x00C0 && (ext & 0x07FF) == 0 && ea_is_control(mode, reg)) return Op::Chk2;
  if ((w & 0xF1F0) == 0x8140) return Op::Pack;
  if ((w & 0xF1F0) == 0x8180) return Op::Unpk;
  if (w == 0x027C) return Op::AndiSr;
  if (w == 0x0A7C) return Op::EoriSr;
  if (w == 0x007C) return Op::OriSr;
  if ((w & 0xFFC0) == 0x46C0 && data_mode(mode, reg)) return Op::MoveSr;
  if ((w & 0xFFC0) == 0x40C0 && data_mode(mode, reg) && mode != 7) return Op::MoveFromSr;
  return Op::None;
}

uint16_t word_at(Cpu* c, uint32_t address) {
  uint32_t v = 0, fault;
  load(c, address, 2, &v, &fault);
  return uint16_t(v);
}

constexpr Outcome BUS_ERROR = {2, 0, 0};

Outcome done_at(uint32_t next) { return {0, 0, next}; }

void set_ccr(Cpu* c, uint16_t sr, uint16_t ccr) { cpu_set_status(c, uint16_t((sr & 0xFFE0) | ccr)); }

// DIVS.W, and DIVS.L/DIVSL.L in their 32- and 64-bit dividend forms. A
// quotient that does not fit sets V and leaves the registers as they were.
Outcome divide(Cpu* c, uint32_t pc, uint16_t w, uint16_t ext, bool is_long) {
  Ea ea;
  uint32_t divisor, fault;
  int size = is_long ? 4 : 2;
  if (!ea_decode(c, (w >> 3) & 7, w & 7, size, pc + (is_long ? 4 : 2), &ea, &fault) ||
      !ea_read(c, ea, size, &divisor, &fault))
    return BUS_ERROR;
  ea_commit(c, ea);
  uint16_t sr = cpu_status(c);
  uint16_t ccr = sr & (CCR_X | CCR_N | CCR_Z | CCR_V);
  int64_t d = int32_t(sign_extend(divisor, size));
  if (d == 0) {
    set_ccr(c, sr, ccr);
    return {5, 2, ea.end};
  }
  int quotient_reg = is_long ? (ext >> 12) & 7 : (w >> 9) & 7;
  int remainder_reg = is_long ? ext & 7 : quotient_reg;
  int64_t dividend = int32_t(cpu_register(c, quotient_reg));
  if (is_long && (ext & 0x0400))
    dividend = int64_t(uint64_t(cpu_register(c, remainder_reg)) << 32 | cpu_register(c, quotient_reg));
  int64_t limit = is_long ? INT32_MAX : INT16_MAX;
  bool overflow = dividend == INT64_MIN && d == -1;
  int64_t q = overflow ? 0 : dividend / d, r = overflow ? 0 : dividend % d;
  if (overflow || q > limit || q < -limit - 1) {
    set_ccr(c, sr, uint16_t(ccr | CCR_V));
    return done_at(ea.end);
  }
  ccr = uint16_t((sr & CCR_X) | (q < 0 ? CCR_N : 0) | (q == 0 ? CCR_Z : 0));
  if (!is_long) {
    cpu_set_register(c, quotient_reg, uint32_t(uint16_t(r)) << 16 | uint16_t(q));
  } else {
    if (remainder_reg != quotient_reg) cpu_set_register(c, remainder_reg, uint32_t(r));
    cpu_set_register(c, quotient_reg, uint32_t(q));
  }
  set_ccr(c, sr, ccr);
  return done_at(ea.end);
}

// CHK2 and CMP2: Rn against the bounds pair at the effective address; an
// address register is compared whole against bounds extended to 32 bits.
Outcome check_bounds(Cpu* c, uint32_t pc, uint16_t w, uint16_t ext) {
  int size = 1 << ((w >> 9) & 3);
  Ea ea;
  uint32_t lower, upper, fault;
  if (!ea_decode(c, (w >> 3) & 7, w & 7, size, pc + 4, &ea, &fault) ||
      !load(c, ea.address, size, &lower, &fault) || !load(c, ea.address + uint32_t(size), size, &upper, &fault))
    return BUS_ERROR;
  int rn = ext >> 12;
  uint32_t value = cpu_register(c, rn);
  int n = size;
  if (rn >= 8) {
    lower = sign_extend(lower, size);
    upper = sign_extend(upper, size);
    n = 4;
  }
  value &= mask(n);
  bool equal = value == lower || value == upper;
  bool out = ((value - lower) & mask(n)) > ((upper - lower) & mask(n));
  uint16_t sr = cpu_status(c);
  set_ccr(c, sr, uint16_t((sr & (CCR_X | CCR_N | CCR_V)) | (equal ? CCR_Z : 0) | (out ? CCR_C : 0)));
  if ((ext & 0x0800) && out) return {6, 2, ea.end};
  return done_at(ea.end);
}

// PACK and UNPK, Dx to Dy or -(Ax) to -(Ay); the condition codes stay.
Outcome pack(Cpu* c, uint32_t pc, uint16_t w, uint16_t adjustment, bool unpack) {
  int rx = w & 7, ry = (w >> 9) & 7;
  uint32_t fault;
  if (!(w & 8)) {
    uint32_t x = cpu_register(c, rx), y = cpu_register(c, ry);
    if (unpack)
      y = (y & 0xFFFF0000) | uint16_t(((x & 0xF0) << 4 | (x & 0x0F)) + adjustment);
    else
      y = (y & 0xFFFFFF00) | uint8_t(((x + adjustment) >> 4 & 0xF0) | ((x + adjustment) & 0x0F));
    cpu_set_register(c, ry, y);
    return done_at(pc + 4);
  }
  // Bytes go one at a time, the low-order one at the higher address first.
  uint32_t ax = cpu_register(c, 8 + rx), low, high = 0;
  ax -= step(rx, 1);
  if (!load(c, ax, 1, &low, &fault)) return BUS_ERROR;
  if (!unpack) {
    ax -= step(rx, 1);
    if (!load(c, ax, 1, &high, &fault)) return BUS_ERROR;
  }
  uint32_t ay = ry == rx ? ax : cpu_register(c, 8 + ry);
  if (unpack) {
    uint16_t v = uint16_t(((low & 0xF0) << 4 | (low & 0x0F)) + adjustment);
    ay -= step(ry, 1);
    if (!store(c, ay, 1, v, &fault)) return BUS_ERROR;
    ay -= step(ry, 1);
    if (!store(c, ay, 1, v >> 8, &fault)) return BUS_ERROR;
  } else {
    uint32_t v = (high << 8 | low) + adjustment;
    ay -= step(ry, 1);
    if (!store(c, ay, 1, (v >> 4 & 0xF0) | (v & 0x0F), &fault)) return BUS_ERROR;
  }
  // A fault leaves both registers as they were: the instruction runs again whole.
  cpu_set_register(c, 8 + rx, ax);
  cpu_set_register(c, 8 + ry, ay);
  return done_at(pc + 4);
}

// ANDI, EORI and ORI to SR, MOVE to SR: the new mode holds from the next
// instruction on. MOVE from SR, which the model lets a user program run, is
// privileged on the 68020.
Outcome write_status(Cpu* c, uint32_t pc, uint16_t w, Op op) {
  uint16_t sr = cpu_status(c);
  if (!(sr & SR_S)) return {8, 0, pc};
  uint32_t value, fault;
  Ea ea;
  if (op == Op::MoveFromSr) {
    if (!ea_decode(c, (w >> 3) & 7, w & 7, 2, pc + 2, &ea, &fault) || !ea_write(c, ea, 2, sr, &fault))
      return BUS_ERROR;
    ea_commit(c, ea);
    return done_at(ea.end);
  }
  if (!ea_decode(c, op == Op::MoveSr ? (w >> 3) & 7 : 7, op == Op::MoveSr ? w & 7 : 4, 2, pc + 2, &ea, &fault) ||
      !ea_read(c, ea, 2, &value, &fault))
    return BUS_ERROR;
  ea_commit(c, ea);
  if (op == Op::AndiSr) value &= sr;
  if (op == Op::EoriSr) value ^= sr;
  if (op == Op::OriSr) value |= sr;
  cpu_set_status(c, uint16_t(value & SR_IMPLEMENTED));
  return done_at(ea.end);
}

}  // namespace

bool integer_special(uint16_t word, uint16_t next) { return decode(word, next) != Op::None; }

Outcome integer_execute(Cpu* c, uint32_t pc) {
  uint16_t w = word_at(c, pc), ext = word_at(c, pc + 2);
  switch (decode(w, ext)) {
    case Op::DivsWord: return divide(c, pc, w, ext, false);
    case Op::DivsLong: return divide(c, pc, w, ext, true);
    case Op::Chk2: return check_bounds(c, pc, w, ext);
    case Op::Pack: return pack(c, pc, w, ext, false);
    case Op::Unpk: return pack(c, pc, w, ext, true);
    case Op::AndiSr:
    case Op::EoriSr:
    case Op::OriSr:
    case Op::MoveSr:
    case Op::MoveFromSr: return write_status(c, pc, w, decode(w, ext));
    case Op::CallmRtm:   // module calls are left out: illegal, as on a 68030
    case Op::None: break;
  }
  return {4, 0, pc};
}
