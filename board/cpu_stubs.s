| The processor interface's ROM routines (placed at 0xFFFF8000); their words
| stand in board/cpu.cpp. Assemble: m68k-linux-gnu-as -m68020 -m68881
 .equ SCRATCH, 0x80E00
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
 fmovem.x %fp0-%fp7,SCRATCH
 fmove.l %fpcr,SCRATCH+96
 fmove.l %fpsr,SCRATCH+100
 jmp EXIT
load:
 fmovem.x SCRATCH,%fp0-%fp7
 fmove.l SCRATCH+96,%fpcr
 fmove.l SCRATCH+100,%fpsr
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
fpsr:
 fmove.l %fpsr,%d0
 jmp EXIT
