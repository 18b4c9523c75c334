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

# entry_command <report or "">: sets $words to the entry's command with its
# %f as the report.
entry_command() {
  local word
  words=()
  for word in "${exec_words[@]}"; do
    if [[ $word == %f ]]; then
      # Without a file, the field code stands for nothing.
      [[ -n $1 ]] && words+=("$1")
      continue
    fi
    words+=("$word")
  done
}

# start_from_entry <PATH folder> <report or "">: starts the entry's command with
# its %f as the report, in the background (pid in $run_pid).
start_from_entry() {
  local words
  entry_command "$2"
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

# find_window <tool> [title]: sets $window to the run's first dialog of
# <tool> (with that title), waiting for it; false, and a failure said,
# where none appears.
find_window() {
  local windows i candidate
  window=""
  for i in $(seq $patience); do
    windows=$(xdotool search --onlyvisible --class "$1" 2>/dev/null)
    if [[ -n ${2-} ]]; then
      # xprop reads a title in any of its encodings, as check_dialog does.
      for candidate in $windows; do
        [[ $(xprop -id "$candidate" WM_NAME 2>/dev/null) == "WM_NAME"*" = \"$2\"" ]] && window=$candidate
      done
    else
      window=${windows%%$'\n'*}
    fi
    [[ -n $window ]] && break
    # A run that has ended shows nothing more.
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $window ]]; then
    if kill -0 "$run_pid" 2>/dev/null; then
      fail "$case_dir: no $1 dialog ${2:+\"$2\" }appeared in 60 s"
    else
      fail "$case_dir: no $1 dialog ${2:+\"$2\" }appeared; the run ended first, its standard error: $(cat "$case_dir/stderr")"
    fi
    return 1
  fi
  sleep 0.5
  kill -0 "$run_pid" 2>/dev/null || fail "$case_dir: the run did not wait for the dialog"
}

# tool_arguments: sets $args to the command line of the tool the run has
# started.
tool_arguments() {
  local tool_pid
  args=()
  tool_pid=$(ps -o pid= --ppid "$run_pid" | tr -d ' ')
  [[ -n $tool_pid ]] && mapfile -d '' args <"/proc/$tool_pid/cmdline"
  args[0]=${args[0]##*/}
}

# expect_arguments <tool> <argument>...: the tool the run has started was
# given exactly these arguments, the program's name without its folder.
expect_arguments() {
  local expected=("$@") i
  tool_arguments
  [[ ${#args[@]} -eq ${#expected[@]} ]] || fail "$case_dir: $1 was started with ${#args[@]} arguments: ${args[*]}"
  for i in "${!expected[@]}"; do
    [[ ${args[i]-} == "${expected[i]}" ]] || fail "$case_dir: $1's argument $i is '${args[i]-}', not '${expected[i]}'"
  done
}

# screenshot: keeps the screen as the case's picture, where asked to.
screenshot() {
  if [[ -n ${DEKLUNO_SCREENSHOTS:-} ]] && command -v import >/dev/null; then
    import -window root "$DEKLUNO_SCREENSHOTS/$(basename "$case_dir").png" 2>/dev/null
  fi
}

# close_with <tool> <key>...: presses the keys in $window until it closes;
# keys that came before the dialog took the focus are lost, so they are
# pressed again while the window stays.
close_with() {
  local tool=$1 i
  shift
  for i in $(seq 30); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --clearmodifiers "$@"
    for _ in $(seq 30); do
      grep -qxF "$window" <<<"$(xdotool search --onlyvisible --class "$tool" 2>/dev/null)" || return
      sleep 0.1
    done
  done
  fail "$case_dir: the $tool dialog did not close on $*"
}

# check_dialog <tool> [option]: the run shows one dialog of <tool> (zenity,
# with the icon option --error or --info, or xmessage) whose title and text
# are the box's (from standard error), waits for it, and ends on Return.
check_dialog() {
  find_window "$1" || return
  local title text shown_title args=()
  title=$(head -1 "$case_dir/stderr")
  text=$(tail -n +2 "$case_dir/stderr")
  # xprop reads the name in any of its encodings (xmessage's is compound
  # text) and writes it in the locale's, UTF-8.
  shown_title=$(xprop -id "$window" WM_NAME | sed 's/^[^=]*= "//; s/"$//')
  [[ $shown_title == "$title" ]] || fail "$case_dir: the dialog's title is '$shown_title', not '$title'"
  # The text the dialog shows is the one the run's tool was given, as one
  # argument, to be shown as it is.
  case $1 in
    zenity) expect_arguments zenity "$2" --no-markup "--title=$title" "--text=$text" ;;
    xmessage) expect_arguments xmessage -title "$title" -center -buttons OK:0 -default OK \
      -xrm "*international: true" "$text" ;;
  esac
  screenshot
  close_with "$1" Return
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

# Started from the menu, without a report, where no tool can choose a file
# (xmessage alone): the usage box, as information.
new_case usage
start_from_entry xmessage ""
check_dialog xmessage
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

# A good report from the desktop entry: the declaration in the prefix's
# C:\opz\xml\, and a dialog that names it as OPZ sees it and as it is here;
# "Показать в папке" (Return) asks the session's file manager to show the
# file (org.freedesktop.FileManager1.ShowItems), else, where none offers
# it, opens its folder with xdg-open; "Закрыть" (Escape) does neither.
# Each ends with status 0 and nothing on standard error.
# A stand-in xdg-open records what it was asked.
for bin in show-folder show-item; do
  mkdir -p "$work/$bin"
  ln -s "$root/usr/bin/dekluno" "$work/$bin/dekluno"
  ln -s "$(command -v env)" "$work/$bin/env"
  ln -s "$(command -v zenity)" "$work/$bin/zenity"
  cat >"$work/$bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\\n' "\$@" >>"$work/xdg-open-asked"
EOF
  chmod +x "$work/$bin/xdg-open"
done
# A session bus of the test's own, on which a stand-in file manager offers
# ShowItems and records what it was asked; where dbus-daemon, dbus-send or
# Python's GObject bindings are missing, the bus's cases are left out.
python_gi=
for python in python3 /usr/bin/python3; do
  if "$python" -c 'from gi.repository import Gio, GLib' 2>/dev/null; then
    python_gi=$python
    break
  fi
done
bus_pid= file_manager_pid=
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
if [[ -n $python_gi ]] && command -v dbus-daemon >/dev/null && command -v dbus-send >/dev/null; then
  ln -s "$(command -v dbus-send)" "$work/show-item/dbus-send"
  # The dialogs leave the accessibility bus alone: it would be started on
  # this bus and outlive the test.
  export NO_AT_BRIDGE=1
  dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=3 \
    3>"$work/bus-address" 2>"$work/bus-errors" &
  bus_pid=$!
  for _ in $(seq $patience); do [[ -s "$work/bus-address" ]] && break; sleep 0.1; done
  if [[ -s "$work/bus-address" ]]; then
    DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus-address")
  else
    fail "the test's session bus did not start in 60 s"
  fi
else
  echo "SKIP: the file manager's ShowItems: dbus-daemon, dbus-send or python3-gi is not installed"
fi

# wait_for_declaration <prefix>: sets $declaration to the declaration the
# run makes in the prefix's C:\opz\xml\, waiting for it while the run goes
# on; empty where none is made.
wait_for_declaration() {
  declaration=
  for _ in $(seq $patience); do
    declaration=$(find "$1/drive_c/OPZ/XML" -name '20*.xml')
    [[ -n $declaration ]] && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
  done
}

# check_saved_dialog <declaration>: the run shows the dialog that tells the
# declaration saved at <declaration>, found in the prefix's C:\opz\xml\.
check_saved_dialog() {
  local declaration=$1 args=()
  find_window zenity "Декларация создана" || return 1
  local name=${declaration##*/}
  expect_arguments zenity --question --no-markup --icon-name=dialog-information \
    "--title=Декларация создана" \
    "--text=Декларация создана."$'\n\n'"OPZ видит ее как"$'\n'"C:\\OPZ\\XML\\$name"$'\n\n'"На этом компьютере это"$'\n'"$declaration"$'\n\n'"Импортируйте ее в OPZ из этой папки." \
    "--ok-label=Показать в папке" "--cancel-label=Закрыть"
}

# converted <name> <PATH folder> <key>: a good report from the desktop entry,
# its dialog closed with <key>; sets $declaration.
converted() {
  new_case "$1"
  cp "$src/examples/report.dbf" "$report"
  rm -f "$work/xdg-open-asked" "$work/show-items-asked"
  start_from_entry "$2" "$report"
  wait_for_declaration "$case_dir/prefix"
  [[ -n $declaration ]] || fail "$case_dir: no declaration in C:\\opz\\xml\\"
  if check_saved_dialog "$declaration"; then
    screenshot
    close_with zenity "$3"
  fi
  finish 0
  no_dialog
  [[ ! -s "$case_dir/stderr" ]] || fail "$case_dir: standard error is not empty: $(cat "$case_dir/stderr")"
}

# The file manager was asked for nothing, or for <folder> by xdg-open.
expect_folder_opened() {
  local asked
  for _ in $(seq $patience); do [[ -s "$work/xdg-open-asked" || -z ${1-} ]] && break; sleep 0.1; done
  asked=$(cat "$work/xdg-open-asked" 2>/dev/null)
  [[ $asked == "${1-}" ]] || fail "$case_dir: xdg-open was asked for '$asked', not '${1-}'"
}

converted converted show-folder Return
expect_folder_opened "$(dirname "$declaration")"

converted closed show-folder Escape
expect_folder_opened

if [[ -n $bus_pid ]]; then
  # No file manager on the bus offers ShowItems: the folder, with xdg-open.
  converted no-file-manager show-item Return
  expect_folder_opened "$(dirname "$declaration")"

  cat >"$work/file_manager.py" <<EOF
from gi.repository import Gio, GLib

NODE = Gio.DBusNodeInfo.new_for_xml(
    '<node><interface name="org.freedesktop.FileManager1">'
    '<method name="ShowItems"><arg type="as" direction="in"/>'
    '<arg type="s" direction="in"/></method></interface></node>')


def call(connection, sender, path, interface, method, parameters, invocation):
    uris, startup_id = parameters.unpack()
    with open("$work/show-items-asked", "a") as f:
        f.write(method + " " + " ".join(uris) + "\n")
    invocation.return_value(None)


def owned(connection, name):
    open("$work/file-manager-ready", "w").close()


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.register_object("/org/freedesktop/FileManager1", NODE.interfaces[0], call)
Gio.bus_own_name_on_connection(bus, "org.freedesktop.FileManager1",
                               Gio.BusNameOwnerFlags.NONE, owned, None)
GLib.MainLoop().run()
EOF
  "$python_gi" "$work/file_manager.py" 2>"$work/file-manager-errors" &
  file_manager_pid=$!
  for _ in $(seq $patience); do [[ -e "$work/file-manager-ready" ]] && break; sleep 0.1; done
  if [[ -e "$work/file-manager-ready" ]]; then
    converted show-item show-item Return
    for _ in $(seq $patience); do [[ -s "$work/show-items-asked" ]] && break; sleep 0.1; done
    uri="file://$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$declaration")"
    [[ $(cat "$work/show-items-asked" 2>/dev/null) == "ShowItems $uri" ]] ||
      fail "show-item: the file manager was asked '$(cat "$work/show-items-asked" 2>/dev/null)', not 'ShowItems $uri'"
    expect_folder_opened
  else
    fail "the stand-in file manager did not take its name in 60 s: $(cat "$work/file-manager-errors")"
  fi
  kill "$file_manager_pid" "$bus_pid" 2>/dev/null
  wait "$file_manager_pid" "$bus_pid" 2>/dev/null
fi

# Started from the menu, without a report: a file chooser for DBF reports,
# starting in the user's documents; the report chosen converts, as if it
# had been opened; the chooser closed ends the run quietly, status 0.
export HOME="$work/home"
mkdir -p "$HOME/Documents"
# chooser <name>: starts the entry's command without a report and waits for
# its chooser, whose arguments it checks.
chooser() {
  new_case "$1"
  start_from_entry with-tool ""
  find_window zenity "Выберите DBF-отчет 1ДФ" || return 1
  local args=()
  expect_arguments zenity --file-selection "--title=Выберите DBF-отчет 1ДФ" \
    "--filename=$HOME/Documents/" "--file-filter=Отчеты DBF (*.dbf) | *.dbf *.DBF *.Dbf" \
    "--file-filter=Все файлы | *"
}
cp "$src/examples/report.dbf" "$HOME/Documents/report.dbf"
if chooser chooser; then
  screenshot
  # The path typed into the chooser's location field; typed again where the
  # keys came before the chooser took them.
  for _ in $(seq 10); do
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --clearmodifiers ctrl+l
    xdotool type --delay 30 "$HOME/Documents/report.dbf"
    xdotool key --clearmodifiers Return
    for _ in $(seq 50); do
      grep -qxF "$window" <<<"$(xdotool search --onlyvisible --class zenity 2>/dev/null)" || break 2
      sleep 0.1
    done
  done
  wait_for_declaration "$case_dir/prefix"
  [[ -n $declaration ]] || fail "$case_dir: the chosen report made no declaration"
  check_saved_dialog "$declaration" && close_with zenity Escape
fi
finish 0
no_dialog

if chooser chooser-closed; then
  close_with zenity Escape
fi
finish 0
no_dialog
[[ ! -s "$case_dir/stderr" ]] || fail "chooser-closed: standard error is not empty: $(cat "$case_dir/stderr")"
[[ -z $(find "$case_dir/prefix/drive_c/OPZ/XML" -name '20*.xml') ]] || fail "chooser-closed: a declaration was made"

# OPZ in a Wine prefix of its own, named in the session's environment as the
# missing settings' box says: a line in ~/.config/environment.d/*.conf,
# which systemd's generator reads when the session starts, or an export in
# ~/.profile, which the display manager's login shell reads. A desktop start
# in that environment converts into that prefix. Each run's environment is
# the session's alone: what the generator or the login shell gives, the
# display and the bus.
# start_in_session <report> <variable=value>...: the entry's command in
# that environment, in the background; a later value of a variable wins.
start_in_session() {
  local words report=$1
  shift
  entry_command "$report"
  (cd "$case_dir" && exec env -i "$@" DISPLAY="$DISPLAY" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" NO_AT_BRIDGE=1 LANG=C.UTF-8 \
    "${words[@]}" >"$case_dir/stdout" 2>"$case_dir/stderr") &
  run_pid=$!
}
# in_session_prefix <name> <variable=value>...: a good report started so
# converts into the prefix at $HOME/opz, with the success dialog.
in_session_prefix() {
  local name=$1
  shift
  new_case "$name"
  cp "$src/examples/report.dbf" "$report"
  start_in_session "$report" "$@"
  wait_for_declaration "$session_home/opz"
  [[ -n $declaration ]] || fail "$name: no declaration in the session's prefix: $(cat "$case_dir/stderr")"
  find_window zenity "Декларация создана" && close_with zenity Escape
  finish 0
  rm -f "$declaration"
}
session_home="$work/session-home"
mkdir -p "$session_home/.config/environment.d"
cp -r "$src/examples/opz-prefix" "$session_home/opz"
session_path="$work/with-tool"
generator=/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator
if [[ -x $generator ]]; then
  echo 'WINEPREFIX=$HOME/opz' >"$session_home/.config/environment.d/wine.conf"
  mapfile -t session_env < <(env -i HOME="$session_home" PATH="$session_path" "$generator")
  in_session_prefix environment-d HOME="$session_home" "${session_env[@]}" PATH="$session_path"
  rm "$session_home/.config/environment.d/wine.conf"
else
  echo "SKIP: the session's environment.d: systemd's environment generator is not installed"
fi
echo 'export WINEPREFIX="$HOME/opz"' >"$session_home/.profile"
# The system's profile sets its own PATH; the program is found where this
# test installed it.
mapfile -t session_env < <(env -i HOME="$session_home" PATH=/usr/bin:/bin /bin/sh -l -c env)
in_session_prefix profile "${session_env[@]}" PATH="$session_path"
rm "$session_home/.profile"

# Neither names a prefix, and ~/.wine holds no OPZ: the box of the missing
# settings names the prefix looked in and how to name another.
new_case no-prefix
cp "$src/examples/report.dbf" "$report"
start_in_session "$report" HOME="$session_home" PATH="$session_path"
check_dialog zenity --error
finish 1
for line in "OPZ искали в префиксе Wine $session_home/.wine (переменная WINEPREFIX не задана)." \
  "Если OPZ установлена в другом префиксе, назовите его в переменной WINEPREFIX."; do
  grep -qxF "$line" "$case_dir/stderr" || fail "no-prefix: the box lacks '$line': $(cat "$case_dir/stderr")"
done
grep -qF "~/.config/environment.d/wine.conf" "$case_dir/stderr" || fail "no-prefix: the box does not say how to name a prefix for the desktop"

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
