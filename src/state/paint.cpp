#include "src/state/paint.h"

#include "platform/console/console.h"

void write_here(unsigned attribute, const char* text)
{
  console_set_attribute(attribute);
  console_puts(text);
}

void write_at(int column, int row, unsigned attribute, const char* text)
{
  console_gotoxy(column, row);
  write_here(attribute, text);
}

void write_cut(int column, int row, unsigned attribute, const char* text, int limit)
{
  char part[128];
  int n = 0;
  while (n < limit && n < int(sizeof part) - 1 && text[n]) {
    part[n] = text[n];
    ++n;
  }
  part[n] = 0;
  write_at(column, row, attribute, part);
}

void write_blanks_here(unsigned attribute, int count)
{
  console_set_attribute(attribute);
  for (int i = 0; i < count; ++i) console_putch(' ');
}

void write_blanks(int column, int row, unsigned attribute, int count)
{
  console_gotoxy(column, row);
  write_blanks_here(attribute, count);
}

void write_hex_bytes(int column, int row, unsigned attribute, const uint8_t* bytes, int count)
{
  console_gotoxy(column, row);
  console_set_attribute(attribute);
  for (int i = 0; i < count; ++i) console_printf("%02x", bytes[i]);
}
