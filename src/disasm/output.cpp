// The output buffer of one disassembled instruction and its primitives.
#include "src/disasm/disasm.h"
#include "src/text/text.h"

#include <cstddef>

DisasmText DisasmLine;

const char* const CondName[16] = {"T",  "F",  "HI", "LS", "CC", "CS", "NE", "EQ",
                                  "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE"};

namespace {
constexpr char HexDigit[] = "0123456789ABCDEF";
char HexScratch[10];
char DecScratch[22];
}  // namespace

namespace {
// Appends up to 4 characters already converted.
void put_digits(const char* t, size_t len)
{
    size_t n = DisasmLine.length;
    if (n + len > size_t(DISASM_LINE_CAPACITY - 1))
        return;
    for (size_t i = 0; i < len; ++i)
        DisasmLine.text[n + i] = t[i];
    DisasmLine.text[n + len] = 0;
    DisasmLine.length = uint16_t(n + len);
}
}  // namespace

void put_hex8(unsigned k)
{
    uint8_t b = code_byte(k);
    char t[2] = {HexDigit[b >> 4], HexDigit[b & 15]};
    put_digits(t, 2);
}

void put_hex16(unsigned k)
{
    uint8_t hi = code_byte(k), lo = code_byte(k + 1);
    char t[4] = {HexDigit[hi >> 4], HexDigit[hi & 15], HexDigit[lo >> 4], HexDigit[lo & 15]};
    put_digits(t, 4);
}

void put_hex(uint32_t value)
{
    hex_text(value, HexScratch);
    put_text(HexScratch);
}

void put_dec(int16_t value)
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

void put_fixed_words(unsigned words)
{
    for (unsigned i = 0; i < words; ++i) {
        put_hex16(2 * i);
        put_char(' ');
    }
    for (unsigned i = words; i < 4; ++i)
        put_text("     ");
}
