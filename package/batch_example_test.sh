#!/usr/bin/env bash
# Runs the command file that the user guide (package/README.txt) gives as its
# example, taken from the guide as it stands, under Wine's cmd with a
# stand-in dekluno.exe that ends with status 0, 1 or 3, and checks that the
# example prints exactly the one line meant for that status, and hands the
# stand-in, beside the command file, the Ukrainian names it was given,
# whatever the current folder.
# A stand-in, not the program: it tells what it was given and ends with the
# status it is told to. Wine's cmd, unlike Windows', reads a command file in
# the OEM code page whatever chcp says (437 under the C locale); the names
# come as the command file's parameters, never from its text.
# Usage: batch_example_test.sh <source dir>
set -uo pipefail

src=$(realpath "$1")
work=$(mktemp -d /tmp/dekluno-batch-XXXXXX)
failures=0

# One throw-away Wine prefix, headless.
. "$src/testing/wine_prefix.sh"

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The stand-in ends with the status written in status.txt beside it, after
# writing its arguments to args.txt there, in UTF-8, one a line.
cat >"$work/stand_in.c" <<'EOF'
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  wchar_t folder[MAX_PATH], file[MAX_PATH];
  DWORD n = GetModuleFileNameW(NULL, folder, MAX_PATH);
  while (n > 0 && folder[n - 1] != L'\\')
    --n;
  folder[n] = 0;
  swprintf(file, MAX_PATH, L"%lsargs.txt", folder);
  FILE* args = _wfopen(file, L"wb");
  for (int i = 1; args != NULL && i < argc; ++i) {
    char utf8[4096];
    if (WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, utf8, sizeof utf8, NULL, NULL) > 0)
      fprintf(args, "%s\n", utf8);
  }
  if (args != NULL)
    fclose(args);
  int status = 99;
  swprintf(file, MAX_PATH, L"%lsstatus.txt", folder);
  FILE* f = _wfopen(file, L"r");
  if (f != NULL && fscanf(f, "%d", &status) != 1)
    status = 99;
  return status;
}
EOF
x86_64-w64-mingw32-gcc -municode -o "$work/dekluno.exe" "$work/stand_in.c" ||
  { echo "FAIL: the stand-in dekluno.exe does not build" >&2; exit 1; }

# The example: the guide's indented block that begins with "@echo off", saved
# as the guide tells (UTF-8, CR LF).
example=$(awk '/^  @echo off\r?$/ { on = 1 } on && /^\r?$/ { exit } on { print substr($0, 3) }' \
            "$src/package/README.txt")
[[ $example == *'start "" /wait '*'dekluno.exe'* ]] ||
  { echo "FAIL: the guide has no command file example starting with @echo off" >&2; exit 1; }

# The example in a folder of its own beside the stand-in, run from a folder
# below it with a report and a declaration of Ukrainian names. It prints
# through a console (script's terminal), which writes its text out in UTF-8;
# iconv back to code page 437 gives the example's own bytes again.
for case in "0:Декларацію записано" "1:Помилка, див. вікно" "3:Декларацію не записано"; do
  status=${case%%:*} expected=${case#*:}
  dir="$work/status-$status"
  mkdir -p "$dir"
  cp "$work/dekluno.exe" "$dir/"
  echo "$status" >"$dir/status.txt"
  sed 's/$/\r/' <<<"$example" >"$dir/example.bat"
  mkdir -p "$dir/Звіти"
  printed=$(cd "$dir/Звіти" &&
              script -qec 'wine cmd /c "..\example.bat" "звіт 1ДФ ї є ґ.dbf" декларація.xml' /dev/null </dev/null |
              sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g; s/\r//g' | iconv -f UTF-8 -t CP437)
  [[ $printed == "$expected" ]] ||
    fail "status $status: the example printed \"$printed\", not just \"$expected\""
  [[ $(cat "$dir/args.txt" 2>/dev/null) == $'звіт 1ДФ ї є ґ.dbf\nдекларація.xml' ]] ||
    fail "status $status: the program was given $(cat "$dir/args.txt" 2>/dev/null || echo nothing)"
done

if ((failures)); then
  echo "$failures check(s) of the guide's command file failed" >&2
  exit 1
fi
echo "The guide's command file hands on Ukrainian names and prints the right line for statuses 0, 1 and 3"
