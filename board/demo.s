| The demonstration program the board starts with, at 0x400: adds up the
| squares of 1 to 10 through a subroutine, keeps each square in a table,
| takes the square root of the sum on the FPU and hands back with TRAP #15.
| Assemble: m68k-linux-gnu-as -m68020 -m68881; the words stand in board/board.cpp.
start:  lea     0x2000,%a0              | the table of squares
        moveq   #9,%d1                  | ten passes of DBRA
        moveq   #0,%d2                  | the sum
loop:   moveq   #10,%d0
        sub.w   %d1,%d0                 | 1, 2, ... 10
        bsr.s   square
        move.l  %d0,(%a0)+
        add.l   %d0,%d2
        dbra    %d1,loop
        fmove.l %d2,%fp0                | 385
        fsqrt.x %fp0
        fmul.d  #0r2.5,%fp0
        fmove.l %fp0,%d3                | the rounded result
        fmovecr #0,%fp1                 | pi
        trap    #15
        bra.s   start
square: mulu.w  %d0,%d0
        rts
