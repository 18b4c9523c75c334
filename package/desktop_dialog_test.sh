#!/usr/bin/env bash
# Runs the installed program as its desktop entry starts it, under Xvfb, and
# checks that each box is also a dialog, shown literally and waited for,
# and that a run started any other way shows none.
# Usage: desktop_dialog_test.sh <unpacked package root> <source dir>
# Environment: DEKLUNO_SCREENSHOTS, a folder to keep a screenshot of each
# dialog in (with ImageMagick's import).
set -uo pipefail

root=$(realpath "$1")
src=$(realpath "$2")
for tool in Xvfb zenity xmessage xdotool xprop script; do
  command -v "$tool" >/dev/null || {
    echo "SKIP: the desktop dialogs: $tool is not installed"
    exit 0
  }
done

work=$(mktemp -d /tmp/dekluno-dialog-XXXXXX)
xvfb_pid=
# The X server is waited for until it has exited: a run that starts right
# after this one could otherwise take its display number while it still
# tears down its socket, and its dialogs would find no display.
cleanup_xvfb() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  fi
}
cleanup() {
  cleanup_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every wait below polls, bounded well past the slowest start seen on a
# loaded 2-core machine, and says what it waited for when it gives up.
patience=600 # tenths of a second

# A display of its own. Not the first free one: another run's server that
# is still going away removes the socket of that number as it goes, under
# the feet of a server that has just taken it. A number picked at random
# above the low ones such servers take; Xvfb writes it once it takes
# connections, and a number in use makes it end, so the next is tried.
# -noreset: a server resets when its last client leaves (each xdotool call
# here is one), and a dialog that connects meanwhile finds no display.
display=$((100 + RANDOM % 800))
for _ in $(seq 20); do
  exec 3>"$work/display"
  Xvfb ":$display" -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq $patience); do
    [[ -s "$work/display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -s "$work/display" ]] && break
  cleanup_xvfb
  display=$((display + 1))
done
[[ -s "$work/display" ]] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY DEKLUNO_DESKTOP

# Folders for PATH: the installed program and env, and zenity, xmessage, a
# zenity that writes to both its streams and fails, one that cannot be
# started, or no dialog tool at all.
bins=(with-tool xmessage noisy broken no-tool)
for bin in "${bins[@]}"; do
  mkdir -p "$work/$bin"
  ln -s "$root/usr/bin/dekluno" "$work/$bin/dekluno"
  ln -s "$(command -v env)" "$work/$bin/env"
done
ln -s "$(command -v zenity)" "$work/with-tool/zenity"
ln -s "$(command -v xmessage)" "$work/xmessage/xmessage"
cat >"$work/noisy/zenity" <<EOF
#!/bin/sh
printf '%s\\n' "\$@" >"$work/noisy-arguments"
echo "the tool's output"
echo "the tool's errors" >&2
exit 7
EOF
printf 'no program' >"$work/broken/zenity"
chmod +x "$work/noisy/zenity" "$work/broken/zenity"
export LANG=C.UTF-8

# The entry's command, its words split as the entry has them.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/dekluno.desktop")
read -r -a exec_words <<<"$exec_line"

. "$src/testing/reports.sh"

# new_case <name> [folder]: a case folder with the example prefix and a
# report that is refused (a table that lacks the report's fields), at
# <folder>/report.dbf under it.
new_case() {
  case_dir="$work/$1"
  report="$case_dir${2:+/$2}/report.dbf"
  mkdir -p "$(dirname "$report")"
  cp -r "$src/examples/opz-prefix" "$case_dir/prefix"
  make_dbf "$report" "NAME:C:20 AMOUNT:N:10" "Firm|100"
}

# start_from_entry <PATH folder> <report or "">: starts the entry's command with
# its %f as the report, in the background (pid in $run_pid).
start_from_entry() {
  local words=() word
  for word in "${exec_words[@]}"; do
    if [[ $word == %f ]]; then
      # Without a file, the field code stands for nothing.
      [[ -n $2 ]] && words+=("$2")
      continue
    fi
    words+=("$word")
  done
  (cd "$case_dir" && PATH="$work/$1" WINEPREFIX="$case_dir/prefix" \
    exec "${words[@]}" >"$case_dir/stdout" 2>"$case_dir/stderr") &
  run_pid=$!
}

# finish <expected status>: waits (at most 60 s) for the run to end.
finish() {
  local i
  for i in $(seq $patience); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$run_pid" 2>/dev/null; then
    fail "$case_dir: the run did not end in 60 s"
    kill "$run_pid"
  fi
  wait "$run_pid"
  local status=$?
  [[ $status -eq $1 ]] || fail "$case_dir: exit status $status, expected $1"
  [[ ! -s "$case_dir/stdout" ]] || fail "$case_dir: standard output is not empty"
}

# no_dialog: no window is shown, once the server has taken down the windows
# of a tool that has just exited (it does so when it sees the connection
# closed, a moment after the process ends). A dialog the run left open
# stays, and is found.
no_dialog() {
  local i
  for i in $(seq 50); do
    [[ -z $(xdotool search --onlyvisible --name . 2>/dev/null) ]] && return
    sleep 0.1
  done
  fail "$case_dir: a window is shown: $(xdotool search --onlyvisible --name . getwindowname %@)"
}

# check_dialog <tool> [option]: the run shows one dialog of <tool> (zenity,
# with the icon option --error or --info, or xmessage) whose title and text
# are the box's (from standard error), waits for it, and ends on Return.
check_dialog() {
  local window="" windows i
  for i in $(seq $patience); do
    windows=$(xdotool search --onlyvisible --class "$1" 2>/dev/null)
    window=${windows%%$'\n'*}
    [[ -n $window ]] && break
    # A run that has ended shows nothing more.
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $window ]]; then
    if kill -0 "$run_pid" 2>/dev/null; then
      fail "$case_dir: no $1 dialog appeared in 60 s"
    else
      fail "$case_dir: no $1 dialog appeared; the run ended first, its standard error: $(cat "$case_dir/stderr")"
    fi
    return
  fi
  sleep 0.5
  kill -0 "$run_pid" 2>/dev/null || fail "$case_dir: the run did not wait for the dialog"
  local title text shown_title
  title=$(head -1 "$case_dir/stderr")
  text=$(tail -n +2 "$case_dir/stderr")
  # xprop reads the name in any of its encodings (xmessage's is compound
  # text) and writes it in the locale's, UTF-8.
  shown_title=$(xprop -id "$window" WM_NAME | sed 's/^[^=]*= "//; s/"$//')
  [[ $shown_title == "$title" ]] || fail "$case_dir: the dialog's title is '$shown_title', not '$title'"
  # The text the dialog shows is the one the run's tool was given, as one
  # argument, to be shown as it is.
  local tool_pid args=() expected
  tool_pid=$(ps -o pid= --ppid "$run_pid" | tr -d ' ')
  [[ -n $tool_pid ]] && mapfile -d '' args <"/proc/$tool_pid/cmdline"
  case $1 in
    zenity) expected=(zenity "$2" --no-markup "--title=$title" "--text=$text") ;;
    xmessage) expected=(xmessage -title "$title" -center -buttons OK:0 -default OK
      -xrm "*international: true" "$text") ;;
  esac
  args[0]=${args[0]##*/}
  [[ ${#args[@]} -eq ${#expected[@]} ]] || fail "$case_dir: $1 was started with ${#args[@]} arguments: ${args[*]}"
  for i in "${!expected[@]}"; do
    [[ ${args[i]-} == "${expected[i]}" ]] || fail "$case_dir: $1's argument $i is '${args[i]-}', not '${expected[i]}'"
  done
  if [[ -n ${DEKLUNO_SCREENSHOTS:-} ]] && command -v import >/dev/null; then
    import -window root "$DEKLUNO_SCREENSHOTS/$(basename "$case_dir").png" 2>/dev/null
  fi
  # Return closes the dialog; a key that came before the dialog took the
  # focus is lost, so it is pressed again while the window stays.
  for i in $(seq 30); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --clearmodifiers Return
    for _ in $(seq 30); do
      grep -qxF "$window" <<<"$(xdotool search --onlyvisible --class "$1" 2>/dev/null)" || return
      sleep 0.1
    done
  done
  fail "$case_dir: the $1 dialog did not close on Return"
}

# From the desktop entry: a refused report is a dialog with the error icon,
# and the run ends with the box's status once it is closed.
new_case refused
start_from_entry with-tool "$report"
check_dialog zenity --error
finish 1
no_dialog

# A path holding quotes, a command substitution, backticks, markup and a
# newline is shown as it is, and nothing in it runs.
new_case hostile $'a "q" $(touch '"$work"$'/pwned) `touch '"$work"$'/pwned2` <b>&amp;\nb'
start_from_entry with-tool "$report"
check_dialog zenity --error
finish 1
grep -qF "$(dirname "$report")" "$case_dir/stderr" || fail "hostile: the box does not name the path"
[[ ! -e "$work/pwned" && ! -e "$work/pwned2" ]] || fail "hostile: a command in the path ran"

# Started from the menu, without a report: the usage box, as information.
new_case usage
start_from_entry with-tool ""
check_dialog zenity --info
finish 0

# With xmessage alone, the last of the tools: the same box.
new_case xmessage
start_from_entry xmessage "$report"
check_dialog xmessage
finish 1
no_dialog

# Without any dialog tool, with a tool that writes to its streams and fails,
# and with one that cannot be started: standard error holds the box alone,
# standard output stays empty, the status is the box's.
for bin in no-tool noisy broken; do
  new_case "$bin"
  start_from_entry "$bin" "$report"
  finish 1
  no_dialog
  [[ $(head -1 "$case_dir/stderr") == "Ошибка" ]] || fail "$bin: standard error lacks the box"
  ! grep -q "the tool's" "$case_dir/stderr" || fail "$bin: the tool's errors are on standard error"
done
grep -qxF -- "--no-markup" "$work/noisy-arguments" || fail "noisy: the tool was not started"

# A good report from the desktop entry: no dialog, the declaration in the
# prefix's C:\opz\xml\.
new_case converted
cp "$src/examples/report.dbf" "$report"
start_from_entry with-tool "$report"
finish 0
no_dialog
[[ -n $(find "$case_dir/prefix/drive_c/OPZ/XML" -name '*.xml') ]] || fail "converted: no declaration in C:\\opz\\xml\\"
[[ ! -s "$case_dir/stderr" ]] || fail "converted: standard error is not empty"

# Started plainly, with the dialog tool there: from a terminal, and from a
# script with standard error to a file: no dialog.
new_case terminal
script_tool=$(command -v script)
(cd "$case_dir" && PATH="$work/with-tool" SHELL=/bin/sh WINEPREFIX="$case_dir/prefix" \
  exec "$script_tool" -qec "dekluno report.dbf" /dev/null >"$case_dir/typescript") &
run_pid=$!
finish 1
no_dialog
grep -qF "Ошибка" "$case_dir/typescript" || fail "terminal: the box is not in the terminal"

new_case script
(cd "$case_dir" && PATH="$work/with-tool" WINEPREFIX="$case_dir/prefix" \
  exec dekluno report.dbf >"$case_dir/stdout" 2>"$case_dir/stderr" </dev/null) &
run_pid=$!
finish 1
no_dialog

echo "$failures failed"
((failures == 0))
