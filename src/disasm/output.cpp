// The output buffer of one disassembled instruction and its primitives.
#include "src/disasm/disasm.h"
#include <algorithm>
#include <cstddef>
#include <cstring>

DisasmText DisasmLine;

const char* const CondName[16] = {"T",  "F",  "HI", "LS", "CC", "CS", "NE", "EQ",
                                  "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};

KeptAddressColumn KeptColumn = {UINT32_MAX, {}};

namespace {
char DecScratch[22];

inline void commit(size_t len)
{
    DisasmLine.length = uint16_t(DisasmLine.length + len);
    DisasmLine.text[DisasmLine.length] = 0;
}

inline void put_word_digits(char* out, unsigned k)
{
    std::memcpy(out, HexPairs.pair[code_byte(k)], 2);
    std::memcpy(out + 2, HexPairs.pair[code_byte(k + 1)], 2);
}
}  // namespace

// The length kept in a register: read again after the stores, it would
// wait for them.
void put_hex8(unsigned k)
{
    const unsigned n = DisasmLine.length;
    char* out = DisasmLine.text + n;
    std::memcpy(out, HexPairs.pair[code_byte(k)], 2);
    out[2] = 0;
    DisasmLine.length = uint16_t(n + 2);
}

void put_hex16(unsigned k)
{
    const unsigned n = DisasmLine.length;
    const uint16_t w = code_word(k);
    char* out = DisasmLine.text + n;
    std::memcpy(out, HexPairs.pair[w >> 8], 2);
    std::memcpy(out + 2, HexPairs.pair[w & 0xFF], 2);
    out[4] = 0;
    DisasmLine.length = uint16_t(n + 4);
}

void put_address_column_anew(uint32_t address)
{
    char* out = DisasmLine.text + DisasmLine.length;
    std::memcpy(out, "         : ", 11);
    // Two digits at a time from the right; a zero in front of the last pair's
    // second digit is a space (the digit 0 alone stays).
    char* digit = out + 7;
    for (uint32_t rest = address;;) {
        std::memcpy(digit, HexPairs.pair[rest & 0xFF], 2);
        rest >>= 8;
        if (rest == 0)
            break;
        digit -= 2;
    }
    if (*digit == '0')
        *digit = ' ';
    if (address >= 0x100) {
        KeptColumn.high = address >> 8;
        std::memcpy(KeptColumn.text, out, 11);
    }
    commit(11);
}

void put_word_row_by_bytes(unsigned first_word, unsigned words)
{
    const unsigned n = DisasmLine.length;
    char* out = DisasmLine.text + n;
    std::memset(out, ' ', 20);
    for (unsigned i = 0, k = 2 * first_word; i < words; ++i, k += 2)
        put_word_digits(out + 5 * i, k);
    out[20] = 0;
    DisasmLine.length = uint16_t(n + 20);
}

void put_dec_digits(int16_t value)
{
    // Weights kept in 16 bits: the count stops at the first weight above the value.
    uint16_t v = uint16_t(value);
    int count = 0;
    uint32_t weight = 1;
    while (count < 20 && v >= weight) {
        weight *= 10;
        ++count;
    }
    int n = 0;
    if (count == 0) {
        DecScratch[n++] = '0';
    } else {
        for (weight /= 10; count > 0; --count, weight /= 10)
            DecScratch[n++] = char('0' + (v / weight) % 10);
    }
    DecScratch[n] = 0;
    DecScratch[n + 1] = 0;
    put_text(DecScratch);
}

uint32_t disassemble_near_end(uint32_t (*decode)(uint32_t), uint32_t address)
{
    static char kept[DISASM_LINE_CAPACITY];
    const unsigned n = std::min<unsigned>(DisasmLine.length, DISASM_LINE_CAPACITY - 1);
    std::memcpy(kept, DisasmLine.text, n);
    DisasmLine.length = 0;
    const uint32_t next = decode(address);
    const unsigned fits = std::min<unsigned>(DisasmLine.length, DISASM_LINE_CAPACITY - 1 - n);
    std::memmove(DisasmLine.text + n, DisasmLine.text, fits);
    std::memcpy(DisasmLine.text, kept, n);
    DisasmLine.length = uint16_t(n + fits);
    DisasmLine.text[n + fits] = 0;
    return next;
}
