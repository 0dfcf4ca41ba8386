// Helpers shared by the integer families.
#include "src/disasm/ea/ea.h"
#include "src/disasm/families.h"

void begin_ea(uint32_t address, int16_t imm_size, int16_t imm, int16_t bitf, int16_t div,
              int16_t argc)
{
    DecodeFields& d = DecodeState;
    d.imm = imm;
    d.bitf = bitf;
    d.div = div;
    d.argc = argc;
    d.imm_size_code = imm_size;
    analyse_ea(address, 0);
}
