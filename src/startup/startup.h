// The debugger's entry: start-up dialogue, link, first reads, then the main
// loop until `q`. Called once the machine, the line and the console are up.
#pragma once

// Always returns the exit status 1.
int debugger_main();
