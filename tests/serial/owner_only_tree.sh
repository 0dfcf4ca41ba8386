#!/usr/bin/env bash
# The pseudo-terminal cases that run the program as nobody, with the program
# in a directory only its owner can enter, as in a clone under /root or in a
# mktemp -d directory.
set -u
build=${1:?usage: owner_only_tree.sh BUILD_DIR}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 0700 "$dir"
cp "$build/dbg68at" "$dir/" || exit 1
DBG68_TEST_BINARY_DIR=$dir exec "$build/tests/test_serial" \
  --gtest_filter='PseudoTerminal.NoPermissionNamesTheOwningGroup:PseudoTerminal.DeviceInUseByAnotherProgram'
