#!/usr/bin/env bash
# Every room of the debugger's own code includes only itself and the rooms
# below it; loaders and screen, and disasm, drivers, symbols and elf, stand side by side.
set -u
top=${1:?usage: check_layers.sh SOURCE_DIR}
declare -A rank=([text]=0 [disasm]=1 [drivers]=1 [symbols]=1 [elf]=1 [state]=2 [link]=3 [loaders]=4 [screen]=4 [startup]=5)
bad=0
while IFS= read -r line; do
  file=${line%%:*}
  from=${file#src/}; from=${from%%/*}
  to=${line#*#include \"src/}; to=${to%%/*}
  [ "$from" = "$to" ] && continue
  if [ -z "${rank[$from]:-}" ] || [ -z "${rank[$to]:-}" ]; then
    echo "$line: a room the layer table does not know"; bad=1; continue
  fi
  if [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
    echo "$line: $from may not depend on $to"; bad=1
  fi
done < <(cd "$top" && grep -rn '#include "src/' src)
[ $bad -eq 0 ] && echo "every include points down"
exit $bad
