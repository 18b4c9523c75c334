#!/usr/bin/env bash
# Runs the built converter on a report of several megabytes under strace and
# checks that it starts no thread and no process: the program runs on one
# thread, reading, making and saving the declaration alike.
# Usage: one_thread_test.sh <dekluno> <source dir>
set -euo pipefail

dekluno=$(realpath "$1")
src=$(realpath "$2")
work=$(mktemp -d /tmp/dekluno-one-thread-XXXXXX)
trap 'rm -rf "$work"' EXIT

if ! strace -f -o /dev/null true 2>/dev/null; then
  echo "SKIP: strace cannot trace programs here"
  exit 0
fi

# The example report grown to the most persons a report holds.
. "$src/testing/reports.sh"
grown_report "$src/examples/report.dbf" 99990 "$work/report.dbf"

cp -r "$src/examples/opz-prefix" "$work/prefix"
# The leak checker of a sanitizer build cannot run under ptrace.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
(cd "$work" && WINEPREFIX="$work/prefix" strace -f -o "$work/trace" \
  -e trace=clone,clone3,fork,vfork "$dekluno" report.dbf out.xml >/dev/null)
[[ -s "$work/out.xml" ]] || { echo "FAIL: no declaration was written" >&2; exit 1; }
if grep -E 'clone|fork' "$work/trace"; then
  echo "FAIL: the converter started a thread or a process" >&2
  exit 1
fi
