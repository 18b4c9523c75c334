#!/usr/bin/env bash
# Runs the Windows converter under Wine beside the native one, as a user
# would, and checks that both leave the same things behind.
# Usage: windows_end_to_end_test.sh <dekluno> <dekluno.exe> <source dir>
set -uo pipefail

native=$(realpath "$1")
exe=$(realpath "$2")
src=$(realpath "$3")
work=$(mktemp -d /tmp/dekluno-wine-XXXXXX)
failures=0

# One throw-away Wine prefix, headless: with no display a message box returns
# at once. Wine's own chatter is switched off and never checked.
export WINEPREFIX="$work/prefix" HOME="$work/home" WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null; chmod -R u+w "$work"; rm -rf "$work"' EXIT
mkdir -p "$HOME"
if ! wineboot -i >"$work/wineboot.log" 2>&1; then
  echo "FAIL: wineboot could not make a Wine prefix: $(cat "$work/wineboot.log")" >&2
  exit 1
fi
wineserver -p  # kept up between the runs below
drive_c="$WINEPREFIX/drive_c"
cp -r "$src/examples/opz-prefix/drive_c/OPZ" "$drive_c/"
settings=$(find "$drive_c/OPZ" -iname settings.xml)
xml_folder=$(find "$drive_c/OPZ" -maxdepth 1 -iname xml)

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The Windows path of a Linux path, through Wine's drive Z:.
windows_path() {
  local path=$1
  echo "Z:${path//\//\\}"
}

# The program's manifest: Wine reads it from the program and loads the
# Common Controls 6 it asks for. Windows refuses to start a program whose
# manifest it cannot parse; Wine only logs that, so the log is read: the
# lines of the thread that loaded the program's manifest.
mkdir -p "$work/manifest"
(cd "$work/manifest" && WINEDEBUG=+actctx wine "$exe" >/dev/null 2>"$work/manifest/log")
exe_name=$(basename "$exe")
actctx=$(awk -v name="\\\\$exe_name\"" '
  /get_manifest_in_module/ && index($0, name) { thread = substr($0, 1, 5) }
  thread != "" && substr($0, 1, 5) == thread' "$work/manifest/log")
if [[ -z $actctx ]]; then
  fail "manifest: Wine did not look for the program's manifest"
elif grep -q 'failed to parse manifest' <<<"$actctx"; then
  fail "manifest: Wine cannot parse the program's manifest: $(grep 'err:actctx' <<<"$actctx")"
elif ! grep -q 'lookup_assembly looking for name=L"Microsoft.Windows.Common-Controls" version=6.0.0.0' <<<"$actctx"; then
  fail "manifest: the program's manifest does not bring in Common Controls 6"
fi

# The declaration without its two fill dates, which read the clock.
masked() {
  LC_ALL=C sed -e 's#<D_FILL>[^<]*</D_FILL>#<D_FILL/>#' -e 's#<HFILL>[^<]*</HFILL>#<HFILL/>#' "$1"
}

# same_declaration <label> <file>: the file is the example's declaration.
same_declaration() {
  if [[ ! -s "$2" ]]; then
    fail "$1: no declaration at $2"
  elif ! cmp -s <(masked "$2") <(masked "$reference"); then
    fail "$1: $2 differs from the native program's declaration"
  fi
}

# Every file in the case folder and under C:\OPZ, but the runs' own streams.
files_in() {
  find "$1" "$drive_c/OPZ" -type f ! -name 'std*' | sort
}

# run <dir> <native|windows> <expected status> [args...]: runs one program in
# <dir>; its standard output must stay empty.
run() {
  local dir=$1 which=$2 expected=$3
  shift 3
  mkdir -p "$dir"
  if [[ $which == native ]]; then
    (cd "$dir" && "$native" "$@" >"$dir/stdout" 2>"$dir/stderr")
  else
    (cd "$dir" && wine "$exe" "$@" >"$dir/stdout" 2>"$dir/stderr")
  fi
  local status=$?
  [[ $status -eq $expected ]] || fail "$dir: exit status $status, expected $expected"
  [[ ! -s "$dir/stdout" ]] || fail "$dir: standard output is not empty"
  [[ -z $(find "$dir" -name '.dekluno-*') ]] || fail "$dir: a temporary file was left"
}

# new_case <name>: a folder per program, each with the example report.
new_case() {
  for which in native windows; do
    mkdir -p "$work/$1/$which"
    cp "$src/examples/report.dbf" "$work/$1/$which/report.dbf"
  done
}

# The example report, read-only, converts to the same bytes from both
# programs and stays as it was.
new_case example
chmod a-w "$work"/example/*/report.dbf
before=$(sha256sum <"$src/examples/report.dbf")
run "$work/example/native" native 0 report.dbf out.xml
reference="$work/example/native/out.xml"
[[ -s $reference ]] || { echo "FAIL: the native program wrote no declaration" >&2; exit 1; }
run "$work/example/windows" windows 0 report.dbf out.xml
same_declaration example "$work/example/windows/out.xml"
cmp -s <(masked "$work/example/windows/out.xml") <(masked "$src/examples/report.expected.xml") ||
  fail "example: the declaration differs from examples/report.expected.xml"
for which in native windows; do
  [[ $(sha256sum <"$work/example/$which/report.dbf") == "$before" ]] || fail "example: the $which program changed the report"
done

# Cyrillic names, absolute paths: whatever the ANSI code page, they work.
new_case cyrillic
for which in native windows; do
  mkdir -p "$work/cyrillic/$which/Звіти"
  mv "$work/cyrillic/$which/report.dbf" "$work/cyrillic/$which/Звіти/звіт 1ДФ.dbf"
done
dir="$work/cyrillic/native/Звіти"
run "$dir" native 0 "$dir/звіт 1ДФ.dbf" "$dir/декларація.xml"
same_declaration cyrillic "$dir/декларація.xml"
dir="$work/cyrillic/windows/Звіти"
run "$dir" windows 0 "$(windows_path "$dir/звіт 1ДФ.dbf")" "$(windows_path "$dir/декларація.xml")"
same_declaration cyrillic "$dir/декларація.xml"

# An existing output is replaced whatever its extension; a third argument
# changes nothing.
new_case replace
for which in native windows; do
  printf 'old declaration\r\n%.0s' {1..3000} >"$work/replace/$which/out.txt"
  run "$work/replace/$which" $which 0 report.dbf out.txt extra
  same_declaration replace "$work/replace/$which/out.txt"
done

# An output at the root of a drive (Windows only).
new_case drive-root
run "$work/drive-root/windows" windows 0 report.dbf 'C:\declaration.xml'
same_declaration drive-root "$drive_c/declaration.xml"
[[ -z $(find "$drive_c" -maxdepth 1 -name '.dekluno-*') ]] || fail "drive-root: a temporary file was left"
rm -f "$drive_c/declaration.xml"

# Without an output path the declaration goes to C:\opz\xml\ under the
# clock's name.
new_case default-path
for which in native windows; do
  run "$work/default-path/$which" $which 0 report.dbf
  produced=$(find "$drive_c" -iname '20[0-9][0-9]_[01][0-9]_[0-3][0-9]_[0-2][0-9][0-5][0-9][0-5][0-9].xml')
  if [[ $(echo "$produced" | grep -c .) -ne 1 || $(dirname "$produced") != "$xml_folder" ]]; then
    fail "default-path: the $which program left not one declaration in C:\\opz\\xml: $produced"
  else
    same_declaration default-path "$produced"
  fi
  rm -f $produced
done

# The default names of this second and the thirty after it are taken, by
# earlier runs of those seconds: the declaration takes the first free name
# after them and leaves the older ones as they are.
new_case default-taken
for which in native windows; do
  start=$(date +%s)
  for ((i = 0; i <= 30; i++)); do
    echo "older declaration $i" >"$xml_folder/$(date -d "@$((start + i))" +%Y_%m_%d_%H%M%S).xml"
  done
  taken=$(cd "$xml_folder" && sha256sum ./*.xml)
  run "$work/default-taken/$which" $which 0 report.dbf
  elapsed=$(($(date +%s) - start))
  [[ $(cd "$xml_folder" && sha256sum $(echo "$taken" | awk '{print $2}')) == "$taken" ]] ||
    fail "default-taken: the $which program changed an older declaration"
  produced=$(comm -13 <(echo "$taken" | awk '{print $2}' | sed 's#^\./##' | sort) \
                      <(cd "$xml_folder" && ls ./*.xml | sed 's#^\./##' | sort))
  if [[ $(echo "$produced" | grep -c .) -ne 1 ]]; then
    fail "default-taken: the $which program left not one new declaration: $produced"
  else
    same_declaration default-taken "$xml_folder/$produced"
    # Saved within the taken seconds, it has the first name after them.
    if ((elapsed < 30)); then
      [[ $produced == $(date -d "@$((start + 31))" +%Y_%m_%d_%H%M%S).xml ]] ||
        fail "default-taken: the $which program chose $produced"
    fi
  fi
  rm -f "$xml_folder"/*.xml
done

# A named file is replaced, keeping its attributes (hidden here); a read-only
# one is not replaced. Wine's unix link leads to the file it points to, and
# stays a link.
new_case attributes
dir="$work/attributes/windows"
echo "older declaration" >"$drive_c/hidden.xml"
wine attrib +h 'C:\hidden.xml' >/dev/null 2>&1
[[ $(wine attrib 'C:\hidden.xml' 2>/dev/null | cut -c1-12) == *H* ]] ||
  fail "attributes: Wine's attrib could not make the file hidden"
run "$dir" windows 0 report.dbf 'C:\hidden.xml'
same_declaration attributes "$drive_c/hidden.xml"
[[ $(wine attrib 'C:\hidden.xml' 2>/dev/null | cut -c1-12) == *H* ]] ||
  fail "attributes: the replaced file is no longer hidden: $(wine attrib 'C:\hidden.xml' 2>&1)"
rm -f "$drive_c/hidden.xml"
echo "older declaration" >"$dir/read-only.xml"
chmod a-w "$dir/read-only.xml"
run "$dir" windows 3 report.dbf read-only.xml
[[ $(cat "$dir/read-only.xml") == "older declaration" ]] ||
  fail "attributes: the read-only file was replaced"
mkdir "$dir/real"
echo "older declaration" >"$dir/real/decl.xml"
ln -s real/decl.xml "$dir/link.xml"
run "$dir" windows 0 report.dbf link.xml
[[ -L "$dir/link.xml" ]] || fail "links: the link was replaced by a file"
same_declaration links "$dir/real/decl.xml"

# The paths that end with a box (usage, settings, report) or without one
# (no output folder) write nothing.
# nothing_written <name> <expected status> [args...]
nothing_written() {
  local name=$1 expected=$2
  shift 2
  new_case "$name"
  for which in native windows; do
    local dir="$work/$name/$which"
    local before_files
    before_files=$(files_in "$dir")
    run "$dir" $which "$expected" "$@"
    [[ $(files_in "$dir") == "$before_files" ]] || fail "$name: the $which program wrote a file"
  done
}

nothing_written usage 0
nothing_written missing-report 1 none.dbf out.xml
nothing_written no-folder 3 report.dbf missing/out.xml
for which in native windows; do
  grep -qF "Abnormal program termination" "$work/no-folder/$which/stderr" ||
    fail "no-folder: the $which program's standard error lacks the message: $(cat "$work/no-folder/$which/stderr")"
  [[ ! -e "$work/no-folder/$which/missing" ]] || fail "no-folder: the $which program made the folder"
done
# An output path that names a folder: the save fails and leaves no trace.
mkdir -p "$work"/output-is-folder/{native,windows}/out.xml
nothing_written output-is-folder 3 report.dbf out.xml
mv "$settings" "$work/settings.xml"
nothing_written no-settings 1 report.dbf out.xml
mv "$work/settings.xml" "$settings"

if ((failures)); then
  echo "$failures Windows end-to-end check(s) failed" >&2
  exit 1
fi
echo "Windows end-to-end checks passed"
