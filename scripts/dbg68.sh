#!/usr/bin/env bash
# Sets up, builds and runs dbg68 on a Debian machine.
#   scripts/dbg68.sh run     start dbg68at on the built-in simulated board
#   scripts/dbg68.sh run98   start dbg68n98 on the built-in simulated board
#   scripts/dbg68.sh test    build with AddressSanitizer and UBSan and run every test
#   scripts/dbg68.sh bench   build optimised and run the benchmarks
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

packages=(cmake g++ make pkg-config gzip libncurses-dev libunicorn-dev libelf-dev libgtest-dev
          tmux binutils-m68k-linux-gnu gcc-m68k-linux-gnu libc6-m68k-cross srecord man-db dpkg-dev file)

# The benchmarks also measure capstone; nothing else needs it.
bench_packages=(libcapstone-dev)

install_missing() {  # install_missing [more packages...]
  local missing=()
  for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "dbg68 needs these Debian packages:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

build() {  # build DIR [cmake options...] [-- targets...]
  local dir=$1; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=(--target "$@")
  cmake -S "$top" -B "$dir" "${options[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

case "${1:-}" in
  run|run98)
    install_missing
    # The programs only: the benchmarks belong to bench.
    build "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBG68_TESTS=OFF -- dbg68at dbg68n98 dis68 kestrel-sim
    if [ "$1" = run ]; then exec "$top/build/dbg68at"; else exec "$top/build/dbg68n98"; fi
    ;;
  test)
    install_missing
    build "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DDBG68_SANITIZE=ON
    cd "$top/build-asan"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    exec ctest --output-on-failure -j "$jobs" --timeout 900
    ;;
  bench)
    install_missing "${bench_packages[@]}"
    build "$top/build-bench" -DCMAKE_BUILD_TYPE=Release -DDBG68_TESTS=OFF
    for b in "$top"/build-bench/bench/bench_*; do
      [ -x "$b" ] || continue
      echo "== $(basename "$b")"
      "$b"
    done
    ;;
  *)
    echo "usage: scripts/dbg68.sh run | run98 | test | bench" >&2
    exit 2
    ;;
esac
