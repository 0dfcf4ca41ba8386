// Placeholders until the floating-point families land: each takes nothing.
#include "src/disasm/fpu/fpu_chain.h"

#include "src/disasm/disasm.h"

void match_fmove(uint32_t address) { next_address = address; }
void match_fabs(uint32_t address) { next_address = address; }
void match_facos(uint32_t address) { next_address = address; }
void match_fadd(uint32_t address) { next_address = address; }
void match_fasin(uint32_t address) { next_address = address; }
void match_fatan(uint32_t address) { next_address = address; }
void match_fatanh(uint32_t address) { next_address = address; }
void match_fcmp(uint32_t address) { next_address = address; }
void match_fcos(uint32_t address) { next_address = address; }
void match_fcosh(uint32_t address) { next_address = address; }
void match_fdiv(uint32_t address) { next_address = address; }
void match_fetox(uint32_t address) { next_address = address; }
void match_fetoxm1(uint32_t address) { next_address = address; }
void match_fgetexp(uint32_t address) { next_address = address; }
void match_fgetman(uint32_t address) { next_address = address; }
void match_fint(uint32_t address) { next_address = address; }
void match_fintrz(uint32_t address) { next_address = address; }
void match_flog10(uint32_t address) { next_address = address; }
void match_flog2(uint32_t address) { next_address = address; }
void match_flogn(uint32_t address) { next_address = address; }
void match_flognp1(uint32_t address) { next_address = address; }
void match_fmod(uint32_t address) { next_address = address; }
void match_fmul(uint32_t address) { next_address = address; }
void match_fneg(uint32_t address) { next_address = address; }
void match_fnop(uint32_t address) { next_address = address; }
void match_frem(uint32_t address) { next_address = address; }
void match_fscale(uint32_t address) { next_address = address; }
void match_fsgldiv(uint32_t address) { next_address = address; }
void match_fsglmul(uint32_t address) { next_address = address; }
void match_fsin(uint32_t address) { next_address = address; }
void match_fsinh(uint32_t address) { next_address = address; }
void match_fsqrt(uint32_t address) { next_address = address; }
void match_fsub(uint32_t address) { next_address = address; }
void match_ftan(uint32_t address) { next_address = address; }
void match_ftanh(uint32_t address) { next_address = address; }
void match_ftentox(uint32_t address) { next_address = address; }
void match_ftst(uint32_t address) { next_address = address; }
void match_ftwotox(uint32_t address) { next_address = address; }
void match_fbcc(uint32_t address) { next_address = address; }
void match_fdbcc(uint32_t address) { next_address = address; }
void match_fmove_control(uint32_t address) { next_address = address; }
void match_fmovecr(uint32_t address) { next_address = address; }
void match_fmovem_x(uint32_t address) { next_address = address; }
void match_fmovem_l(uint32_t address) { next_address = address; }
void match_frestore(uint32_t address) { next_address = address; }
void match_fsave(uint32_t address) { next_address = address; }
void match_fscc(uint32_t address) { next_address = address; }
void match_fsincos(uint32_t address) { next_address = address; }
void match_ftrapcc(uint32_t address) { next_address = address; }
void match_fmove_registers(uint32_t address) { next_address = address; }

