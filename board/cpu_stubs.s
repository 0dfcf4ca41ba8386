| The processor interface's ROM routines (placed at 0xFFFF8000); their words
| stand in board/cpu.cpp. Assemble: m68k-linux-gnu-as -m68020 -m68881
 .equ EXIT, 0xFFFF8FF0
ccr:
 move.w %ccr,%d0
 jmp EXIT
save:
 movec %usp,%d1
 movec %msp,%d2
 movec %isp,%d3
 movec %vbr,%d4
 movec %sfc,%d5
 movec %dfc,%d6
 movec %cacr,%d7
 jmp EXIT
load:
 movec %d1,%usp
 movec %d2,%msp
 movec %d3,%isp
 movec %d4,%vbr
 movec %d5,%sfc
 movec %d6,%dfc
 movec %d7,%cacr
 jmp EXIT
vbr:
 movec %vbr,%d1
 jmp EXIT
