#!/usr/bin/env bash
# Runs the built converter where saving fails (folder missing, a folder at the
# output path, no write permission, a read-only file, disk full, a file at
# the output path that is no declaration, a clock it cannot read) or meets
# what real workstations have (links, permissions, runs of the same second,
# a closed standard error, signals, a path changed while the declaration is
# made, a mount point) and on truncated copies of the report,
# and checks what it leaves behind: the declaration where it belongs, or the
# abnormal-termination message and status 3, or a box and status 1; never a
# partial declaration, a changed older file, a temporary file or a changed
# input.
# Usage: fault_test.sh <dekluno> <source dir>
set -uo pipefail

dekluno=$(realpath "$1")
src=$(realpath "$2")
work=$(mktemp -d /tmp/dekluno-fault-XXXXXX)
chmod 755 "$work"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The declaration's path: what it may hold, and what the box says of the rest.
. "$src/testing/named_path_cases.sh"

# A fingerprint of every file below a folder: paths, kinds and contents.
fingerprint() {
  (cd "$1" && find . -printf '%p %y %m\n' | LC_ALL=C sort &&
     find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

# setup <case>: a case folder with the example report and OPZ prefix.
setup() {
  case_dir="$work/$1"
  mkdir -p "$case_dir"
  cp "$src/examples/report.dbf" "$case_dir/report.dbf"
  cp -r "$src/examples/opz-prefix" "$case_dir/prefix"
  inputs_before=$(fingerprint "$case_dir/prefix"; sha256sum <"$case_dir/report.dbf")
}

# convert <wrapper...> -- <args...>: runs the converter in the case folder
# through the wrapper command (none when the list before -- is empty);
# standard error goes through a pipe, which a file-size limit does not touch.
convert() {
  local wrapper=()
  while [[ $1 != -- ]]; do
    wrapper+=("$1")
    shift
  done
  shift
  (cd "$case_dir" && WINEPREFIX="$case_dir/prefix" "${wrapper[@]}" "$dekluno" "$@" \
      2>&1 >"$case_dir/stdout" | cat >"$case_dir/stderr"; exit "${PIPESTATUS[0]}")
  status=$?
  [[ ! -s "$case_dir/stdout" ]] || fail "$case_dir: standard output is not empty"
}

# expect_abnormal <reason> [<path>]: status 3; on standard error the error
# box (its title, the declaration's full path and the reason) and then the
# abnormal-termination message; no temporary file; the inputs unchanged.
# Without <path>, the declaration was to go to C:\opz\xml\ under the
# clock's name: any name there.
expect_abnormal() {
  local name=${case_dir##*/} reason=$1 path=${2:-}
  [ "$status" -eq 3 ] || fail "$name: exit status $status, expected 3"
  local shown=$path
  if [[ -z $path ]]; then
    shown="$(find "$case_dir/prefix/drive_c" -maxdepth 2 -type d -iname xml)/NAME"
  fi
  printf 'Ошибка\nНе могу сохранить декларацию:\n%s\n%s\n\r\nAbnormal program termination\r\n' \
    "$shown" "$reason" >"$work/stderr.expected"
  sed -E '3s#/[0-9]{4}(_[0-9]{2}){3}[0-9]{4}\.xml$#/NAME#' "$case_dir/stderr" |
    cmp -s - "$work/stderr.expected" ||
    fail "$name: standard error is '$(cat -A "$case_dir/stderr")'"
  [ -z "$(find "$case_dir" -name '.dekluno-*')" ] || fail "$name: a temporary file was left"
  [ "$(fingerprint "$case_dir/prefix"; sha256sum <"$case_dir/report.dbf")" == "$inputs_before" ] ||
    fail "$name: the report or OPZ's files changed"
}

# The output folder is missing: nothing is created.
setup folder-missing
convert -- report.dbf missing/out.xml
expect_abnormal "Папка не существует." "$case_dir/missing/out.xml"
[ ! -e "$case_dir/missing" ] || fail "folder-missing: the folder was created"

# A folder stands at the output path: it stays as it was.
setup path-is-folder
mkdir "$case_dir/out.xml"
echo keep >"$case_dir/out.xml/inside"
convert -- report.dbf out.xml
expect_abnormal "$not_a_file_reason" "$case_dir/out.xml"
[ -d "$case_dir/out.xml" ] && [ "$(cat "$case_dir/out.xml/inside")" == keep ] ||
  fail "path-is-folder: the folder changed"

# A pipe stands at the output path: it is no file to replace.
setup path-is-pipe
mkfifo "$case_dir/out.xml"
convert -- report.dbf out.xml
expect_abnormal "$not_a_file_reason" "$case_dir/out.xml"
[ -p "$case_dir/out.xml" ] || fail "path-is-pipe: the pipe was replaced"

# Disk full, before the first byte and in the middle of the declaration: an
# older declaration at the path stays, and so does the default folder.
for blocks in 0 1 3; do
  for target in named default; do
    setup "disk-full-$blocks-$target"
    limit=(bash -c "ulimit -f $blocks; trap '' XFSZ; exec \"\$@\"" limit)
    if [[ $target == named ]]; then
      echo "$older" >"$case_dir/out.xml"
      convert "${limit[@]}" -- report.dbf out.xml
      [ "$(cat "$case_dir/out.xml")" == "$older" ] ||
        fail "disk-full-$blocks: the older declaration changed"
      expect_abnormal "File too large" "$case_dir/out.xml"
    else
      xml=$(find "$case_dir/prefix/drive_c" -type d -iname xml)
      convert "${limit[@]}" -- report.dbf
      [ -z "$(ls -A "$xml" | grep -v README.txt)" ] ||
        fail "disk-full-$blocks-default: a file was left in C:\\opz\\xml"
      expect_abnormal "File too large"
    fi
  done
done

# A declaration of megabytes goes out in several writes: the disk fills up
# after the first of them.
setup disk-full-large
. "$src/testing/reports.sh"
grown_report "$src/examples/report.dbf" 12000 "$case_dir/report.dbf"
inputs_before=$(fingerprint "$case_dir/prefix"; sha256sum <"$case_dir/report.dbf")
echo "$older" >"$case_dir/out.xml"
convert bash -c "ulimit -f 2048; trap '' XFSZ; exec \"\$@\"" limit -- report.dbf out.xml
expect_abnormal "File too large" "$case_dir/out.xml"
[ "$(cat "$case_dir/out.xml")" == "$older" ] ||
  fail "disk-full-large: the older declaration changed"
convert -- report.dbf out.xml
[ "$status" -eq 0 ] && [ "$(stat -c %s "$case_dir/out.xml")" -gt $((3 << 20)) ] &&
  [ "$(tail -c 11 "$case_dir/out.xml")" == "$(printf '</DECLAR>\r\n')" ] ||
  fail "disk-full-large: without the limit the declaration is not complete"

# No write permission on the folder, for a user that is not root.
nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
setup no-permission
mkdir "$case_dir/locked"
echo "$older" >"$case_dir/locked/out.xml"
chmod 555 "$case_dir/locked"
chmod -R a+rX "$case_dir"
inputs_before=$(fingerprint "$case_dir/prefix"; sha256sum <"$case_dir/report.dbf")
if "${nobody[@]}" test -x "$dekluno" -a -r "$case_dir/report.dbf" 2>/dev/null &&
   ! "${nobody[@]}" test -w "$case_dir/locked" 2>/dev/null; then
  convert "${nobody[@]}" -- report.dbf locked/out.xml
  expect_abnormal "Нет прав на запись." "$case_dir/locked/out.xml"
  [ "$(ls -A "$case_dir/locked")" == out.xml ] &&
    [ "$(cat "$case_dir/locked/out.xml")" == "$older" ] ||
    fail "no-permission: the folder's content changed"
else
  echo "SKIP: no-permission: cannot run $dekluno as an unprivileged user here" >&2
fi

# The saves of an ordinary user (through setpriv when this is root).
if [[ $(id -u) -eq 0 ]]; then
  as_user=("${nobody[@]}")
else
  as_user=()
fi
user_may_run() {
  "${as_user[@]}" test -x "$dekluno" -a -r "$case_dir/report.dbf" 2>/dev/null
}

# A file the user may not write, in a folder the user may: it stays as it
# is, and the run ends abnormally.
setup read-only-target
mkdir "$case_dir/out"
echo "$older" >"$case_dir/out/out.xml"
chmod 444 "$case_dir/out/out.xml"
chmod 777 "$case_dir/out"
chmod -R a+rX "$case_dir"
inputs_before=$(fingerprint "$case_dir/prefix"; sha256sum <"$case_dir/report.dbf")
if user_may_run; then
  convert "${as_user[@]}" -- report.dbf out/out.xml
  expect_abnormal "Файл только для чтения." "$case_dir/out/out.xml"
  [ "$(cat "$case_dir/out/out.xml")" == "$older" ] &&
    [ "$(stat -c %a "$case_dir/out/out.xml")" == 444 ] ||
    fail "read-only-target: the file changed"
else
  echo "SKIP: read-only-target: cannot run $dekluno as an unprivileged user here" >&2
fi

# A replaced file keeps its permissions, and its owner and group where the
# process may set them; a new file gets those of any new file.
setup permissions
echo "$older" >"$case_dir/private.xml"
chmod 600 "$case_dir/private.xml"
echo "$older" >"$case_dir/shared.xml"
chmod 664 "$case_dir/shared.xml"
if [[ $(id -u) -eq 0 ]]; then
  chown 65534:65534 "$case_dir/private.xml"
fi
owner_before=$(stat -c %u:%g "$case_dir/private.xml")
for file in private.xml shared.xml; do
  convert -- report.dbf $file
  [ "$status" -eq 0 ] || fail "permissions: $file: exit status $status"
done
[ "$(stat -c %a "$case_dir/private.xml")" == 600 ] ||
  fail "permissions: private.xml is now $(stat -c %a "$case_dir/private.xml")"
[ "$(stat -c %u:%g "$case_dir/private.xml")" == "$owner_before" ] ||
  fail "permissions: private.xml's owner changed to $(stat -c %u:%g "$case_dir/private.xml")"
[ "$(stat -c %a "$case_dir/shared.xml")" == 664 ] ||
  fail "permissions: shared.xml is now $(stat -c %a "$case_dir/shared.xml")"
convert bash -c 'umask 027; exec "$@"' umask -- report.dbf fresh.xml
[ "$(stat -c %a "$case_dir/fresh.xml")" == 640 ] ||
  fail "permissions: a new file under umask 027 is $(stat -c %a "$case_dir/fresh.xml")"
# In a folder whose default access list keeps everybody but the owner out, a
# new declaration, under a name given or the clock's, gets what any new file
# there gets (what touch makes), not what the umask alone would give.
xml=$(find "$case_dir/prefix/drive_c" -type d -iname xml)
mkdir "$case_dir/private"
if command -v setfacl >/dev/null &&
   setfacl -d -m u::rwx,g::---,o::--- "$case_dir/private" "$xml" 2>/dev/null; then
  convert -- report.dbf private/new.xml
  [ "$status" -eq 0 ] || fail "permissions: private/new.xml: exit status $status"
  convert -- report.dbf
  [ "$status" -eq 0 ] || fail "permissions: default name: exit status $status"
  for folder in "$case_dir/private" "$xml"; do
    touch "$folder/reference"
    for file in "$folder"/*.xml; do
      [ "$(stat -c %a "$file")" == "$(stat -c %a "$folder/reference")" ] &&
        [ "$(getfacl -cp "$file" 2>/dev/null)" == "$(getfacl -cp "$folder/reference" 2>/dev/null)" ] ||
        fail "permissions: $file is $(stat -c %a "$file"), where a new file is $(stat -c %a "$folder/reference")"
    done
    rm "$folder/reference"
  done
else
  echo "SKIP: permissions: default access list: no setfacl, or a file system without access lists" >&2
fi

# A symbolic link at the output path: the file it points to gets the
# declaration, the link stays, and no temporary file is left on either side.
setup links
mkdir "$case_dir/real"
echo "$older" >"$case_dir/real/decl.xml"
ln -s real/decl.xml "$case_dir/relative.xml"
ln -s "$case_dir/relative.xml" "$case_dir/chain.xml"
ln -s real/new.xml "$case_dir/dangling.xml"
for link in relative.xml chain.xml dangling.xml; do
  convert -- report.dbf $link
  [ "$status" -eq 0 ] && [ -L "$case_dir/$link" ] || fail "links: $link: status $status, or no link left"
done
for file in decl.xml new.xml; do
  [ "$(tail -c 11 "$case_dir/real/$file")" == "$(printf '</DECLAR>\r\n')" ] ||
    fail "links: real/$file has no declaration"
done
[ -z "$(find "$case_dir" -name '.dekluno-*')" ] || fail "links: a temporary file was left"
ln -s loop-b.xml "$case_dir/loop-a.xml"
ln -s loop-a.xml "$case_dir/loop-b.xml"
convert -- report.dbf loop-a.xml
expect_abnormal "Символические ссылки в пути замыкаются в круг." "$case_dir/loop-a.xml"

# Without an output path a declaration never replaces another: runs of the
# same second, one after another and side by side, each keep their own,
# under the names of the seconds that follow. faketime freezes the clock of
# a dynamically linked program only; a static one's runs are still checked,
# by what they leave, at the seconds the clock gives.
setup same-second
xml=$(find "$case_dir/prefix/drive_c" -type d -iname xml)
frozen=(faketime "2024-03-05 09:05:02")
echo "$older" >"$xml/2024_03_05_090502.xml"
convert "${frozen[@]}" -- report.dbf
[ "$status" -eq 0 ] || fail "same-second: exit status $status"
clock_frozen=0
[ -e "$xml/2024_03_05_090503.xml" ] && clock_frozen=1
((clock_frozen)) || echo "SKIP: same-second: faketime cannot freeze this program's clock; names not checked" >&2
pids=()
for i in 1 2 3 4 5 6; do
  (cd "$case_dir" && WINEPREFIX="$case_dir/prefix" "${frozen[@]}" "$dekluno" report.dbf \
     2>"$case_dir/stderr-$i") &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || fail "same-second: a run side by side ended with status $?"
done
[ "$(cat "$xml/2024_03_05_090502.xml")" == "$older" ] ||
  fail "same-second: the older declaration changed"
complete=0
for f in "$xml"/*.xml; do
  [ "$(tail -c 11 "$f")" == "$(printf '</DECLAR>\r\n')" ] && complete=$((complete + 1))
done
[ "$complete" -eq 7 ] && [ "$(ls -A "$xml" | grep -vc README.txt)" -eq 8 ] ||
  fail "same-second: $complete complete declarations, not 7: $(ls -A "$xml")"
if ((clock_frozen)); then
  for second in 03 04 05 06 07 08 09; do
    [ -e "$xml/2024_03_05_0905$second.xml" ] || fail "same-second: no declaration at 0905$second"
  done
fi

# A default name taken in other letter case is taken: Windows, and so OPZ
# under Wine, take the two for one name.
if ((clock_frozen)); then
  setup default-name-case
  xml=$(find "$case_dir/prefix/drive_c" -type d -iname xml)
  echo "$older" >"$xml/2024_03_05_090502.XML"
  convert "${frozen[@]}" -- report.dbf
  [ "$status" -eq 0 ] && [ -e "$xml/2024_03_05_090503.xml" ] && [ ! -e "$xml/2024_03_05_090502.xml" ] &&
    [ "$(cat "$xml/2024_03_05_090502.XML")" == "$older" ] ||
    fail "default-name-case: status $status, $(ls -A "$xml")"
fi

# Standard error a pipe whose reader has gone: the run ends with its own
# status, not killed by SIGPIPE.
closed_stderr=(perl -e 'pipe(my $r, my $w) or die; close $r; open(STDERR, ">&", $w) or die; exec @ARGV or die')
setup closed-stderr
convert "${closed_stderr[@]}" -- report.dbf missing/out.xml
[ "$status" -eq 3 ] || fail "closed-stderr: exit status $status after a failed save, expected 3"
convert "${closed_stderr[@]}" -- none.dbf out.xml
[ "$status" -eq 1 ] || fail "closed-stderr: exit status $status after a box, expected 1"

# What the kernel is asked to do, where this machine lets strace watch:
# the folder is synced after the rename that gives the declaration its
# name, a signal mid-save removes the temporary file and one after the
# rename ends nothing, and the path is judged again right before the rename.
if strace -o /dev/null true 2>/dev/null; then
  # LeakSanitizer cannot run under a tracer: a sanitizer build leaves it off.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
  setup folder-sync
  for target in out.xml default; do
    args=(report.dbf out.xml)
    [[ $target == default ]] && args=(report.dbf)
    convert strace -f -o "$case_dir/trace" -e trace=rename,renameat2,link,openat,fsync -- "${args[@]}"
    [ "$status" -eq 0 ] || fail "folder-sync: $target: exit status $status"
    # The folder, opened before the rename so that nothing after the rename
    # can fail, is synced after it.
    awk '!renamed && /O_DIRECTORY/ && match($0, /= [0-9]+$/) { dir = substr($0, RSTART + 2) }
         /^[0-9]+ +(rename|renameat2|link)\(.*\.dekluno-/ { renamed = 1; next }
         renamed && dir != "" && $0 ~ "fsync\\(" dir "\\) += 0" { synced = 1 }
         END { exit !(renamed && synced) }' "$case_dir/trace" ||
      fail "folder-sync: $target: the folder is not synced after the rename: $(grep -E 'rename|link\(|O_DIRECTORY|fsync' "$case_dir/trace")"
  done

  # A failed start of the write-back while a large declaration is being
  # written fails the save, though the sync that completes the file
  # succeeds; a failed closing sync does too.
  for call in sync_file_range fsync; do
    setup "sync-error-$call"
    # The most persons a report holds: a declaration of some 30 MiB, synced
    # several times on the way, so that the first early sync comes well
    # before the end however slow the build.
    grown_report "$src/examples/report.dbf" 99990 "$case_dir/report.dbf"
    inputs_before=$(fingerprint "$case_dir/prefix"; sha256sum <"$case_dir/report.dbf")
    echo "$older" >"$case_dir/out.xml"
    convert strace -f -o "$case_dir/trace" -e trace=sync_file_range,fsync \
      -e inject="$call":error=EIO:when=1 -- report.dbf out.xml
    # With threads about, strace may split the call over two lines:
    # "fsync(4 <unfinished ...>", then "<... fsync resumed>) = -1 EIO".
    grep -Eq "^([0-9]+ +)?($call\(|<\.\.\. $call resumed>).*EIO" "$case_dir/trace" ||
      fail "sync-error-$call: no $call failed: $(cat "$case_dir/trace")"
    expect_abnormal "Input/output error" "$case_dir/out.xml"
    [ "$(cat "$case_dir/out.xml")" == "$older" ] ||
      fail "sync-error-$call: the older declaration changed"
  done

  # wait_for_temporary <name>: waits, a minute at most (a loaded machine is
  # slow to start a traced program), until the run in the case folder has
  # made its temporary file.
  wait_for_temporary() {
    local i
    for ((i = 0; i < 1200; i++)); do
      [ -n "$(find "$case_dir" -maxdepth 1 -name '.dekluno-*')" ] && return
      sleep 0.05
    done
    fail "$1: no temporary file appeared"
  }

  # The signals whose default ends the process, sent from outside: Ctrl+C,
  # kill, a closed terminal, Ctrl+\, the user's own, timers, a CPU limit, a
  # real-time signal. Some dump core by default: not here.
  ulimit -c 0
  ending_signals=(INT TERM HUP QUIT USR1 USR2 ALRM VTALRM PROF XCPU IO PWR RTMIN)
  # A program run under a user-mode emulator (the test runs a script that
  # starts it there) gets the emulator's real-time signals, numbered as the
  # emulator's own, not its own: RTMIN is left out there.
  if [ "$(head -c 2 "$dekluno")" == "#!" ]; then
    echo "SKIP: signal-RTMIN: the program runs under an emulator, whose real-time signals are not the program's" >&2
    ending_signals=(INT TERM HUP QUIT USR1 USR2 ALRM VTALRM PROF XCPU IO PWR)
  fi
  for signal in "${ending_signals[@]}"; do
    setup "signal-$signal"
    echo "$older" >"$case_dir/out.xml"
    # Each write waits a second at the start, so that the signal arrives
    # while the declaration is being written.
    (cd "$case_dir" && WINEPREFIX="$case_dir/prefix" exec strace -o /dev/null \
       -e trace=write -e inject=write:delay_enter=1000000 "$dekluno" report.dbf out.xml \
       >/dev/null 2>&1) &
    tracer=$!
    wait_for_temporary "signal-$signal"
    pkill -"$signal" -P "$tracer"
    { wait "$tracer"; } 2>/dev/null  # the shell would name the signal
    status=$?
    [ "$status" -eq $((128 + $(kill -l "$signal"))) ] ||
      fail "signal-$signal: exit status $status, not the signal's"
    [ -z "$(find "$case_dir" -name '.dekluno-*')" ] || fail "signal-$signal: the temporary file was left"
    [ "$(cat "$case_dir/out.xml")" == "$older" ] ||
      fail "signal-$signal: the older declaration changed"
  done

  # The same signals once the declaration has its name: the sync of the
  # folder after the rename (the second fsync) waits two seconds, and the
  # signal that comes meanwhile ends nothing; the run ends with status 0.
  for signal in "${ending_signals[@]}"; do
    setup "signal-after-rename-$signal"
    echo "$older" >"$case_dir/out.xml"
    (cd "$case_dir" && WINEPREFIX="$case_dir/prefix" exec strace -o /dev/null \
       -e trace=fsync -e inject=fsync:delay_enter=2000000:when=2 "$dekluno" report.dbf out.xml \
       >/dev/null 2>&1) &
    tracer=$!
    for ((i = 0; i < 1200; i++)); do
      [ "$(tail -c 11 "$case_dir/out.xml")" == "$(printf '</DECLAR>\r\n')" ] && break
      sleep 0.05
    done
    [ "$(tail -c 11 "$case_dir/out.xml")" == "$(printf '</DECLAR>\r\n')" ] ||
      fail "signal-after-rename-$signal: the declaration did not take its name"
    pkill -"$signal" -P "$tracer"
    { wait "$tracer"; } 2>/dev/null
    status=$?
    [ "$status" -eq 0 ] || fail "signal-after-rename-$signal: exit status $status, not 0"
    [ -z "$(find "$case_dir" -name '.dekluno-*')" ] ||
      fail "signal-after-rename-$signal: a temporary file was left"
  done

  # What comes to the path while the declaration is made: the run is held
  # in the sync that completes the temporary file (the first fsync), after
  # the path was judged and before the rename, while the test changes what
  # the path holds. The save judges it again and refuses it as it would
  # have at the start; the path keeps what it got, and nothing else is left.
  # race <name> <reason> <change...>: out.xml holds an older declaration
  # unless <name> begins with "new-".
  changed_reason="Пока создавалась декларация, по этому пути появился другой файл или файл был изменен. Он оставлен как есть: проверьте, что это за файл, и запустите программу снова."
  # With race_injects set, strace also does those to the run.
  race_injects=()
  race() {
    local name=$1 reason=$2
    shift 2
    setup "race-$name"
    [[ $name == new-* ]] || echo "$older" >"$case_dir/out.xml"
    (cd "$case_dir" && WINEPREFIX="$case_dir/prefix" exec strace -o /dev/null \
       -e inject=fsync:delay_enter=3000000:when=1 "${race_injects[@]}" "$dekluno" report.dbf out.xml \
       2>&1 >"$case_dir/stdout" | cat >"$case_dir/stderr"; exit "${PIPESTATUS[0]}") &
    local tracer=$!
    wait_for_temporary "race-$name"
    (cd "$case_dir" && "$@")
    local kept
    kept=$(stat -c '%i' "$case_dir/out.xml"; sha256sum <"$case_dir/out.xml")
    wait "$tracer"
    status=$?
    expect_abnormal "$reason" "$case_dir/out.xml"
    [ "$(stat -c '%i' "$case_dir/out.xml"; sha256sum <"$case_dir/out.xml")" == "$kept" ] ||
      fail "race-$name: what came to the path was replaced"
  }
  race rewritten "$not_declaration_reason" sh -c 'printf "Зарплата\r\n" >out.xml'
  race table "$dbf_table_reason" sh -c 'cp report.dbf other && mv other out.xml'
  race renamed "$changed_reason" sh -c 'printf "<DECLAR/>" >other && mv other out.xml'
  race new-text "$not_declaration_reason" sh -c 'printf "notes\r\n" >out.xml'
  race new-empty "$changed_reason" touch out.xml
  # Where the file system cannot rename without replacing (renameat2 fails
  # with EINVAL, as on NFS), a second link under the name is made instead,
  # which a file that appeared meanwhile refuses as well; where none has, the
  # declaration takes the name, and nothing else is left.
  race_injects=(-e inject=renameat2:error=EINVAL)
  race new-text-by-link "$not_declaration_reason" sh -c 'printf "notes\r\n" >out.xml'
  setup rename-by-link
  convert strace -o "$case_dir/trace" -e trace=renameat2,link -e inject=renameat2:error=EINVAL \
    -- report.dbf out.xml
  [ "$status" -eq 0 ] && [ "$(tail -c 11 "$case_dir/out.xml")" == "$(printf '</DECLAR>\r\n')" ] &&
    grep -q '^link(.*= 0' "$case_dir/trace" && [ -z "$(find "$case_dir" -name '.dekluno-*')" ] ||
    fail "rename-by-link: status $status, $(cat "$case_dir/trace")"
  race_injects=()
else
  echo "SKIP: folder-sync, sync-error-*, signal-*, race-*, rename-by-link: strace cannot trace here" >&2
fi

# The declaration never takes the place of what the run reads, nor of
# another report: two reports dropped at once pass the second as the
# declaration's path. Through links and in other letter case too: under
# Wine, a second SETTINGS.XML beside OPZ's would stand in for it.
setup inputs
cp "$src/examples/report.dbf" "$case_dir/second.dbf"
spr=$(find "$case_dir/prefix/drive_c" -type d -iname spr)
ln -s "$spr/spr_sti.xml" "$case_dir/directory-link.xml"
inputs_before=$(fingerprint "$case_dir/prefix"; sha256sum <"$case_dir/report.dbf")
second_before=$(sha256sum <"$case_dir/second.dbf")
for refused in "second.dbf:$dbf_table_reason" \
               "report.dbf:По этому пути находится сам DBF-отчет." \
               "REPORT.DBF:По этому пути находится сам DBF-отчет." \
               "$spr/SETTINGS.XML:По этому пути находится файл OPZ." \
               "$spr/settings.xml:По этому пути находится файл OPZ." \
               "directory-link.xml:По этому пути находится файл OPZ."; do
  output=${refused%%:*}
  convert -- report.dbf "$output"
  [[ $output == /* ]] || output="$case_dir/$output"
  expect_abnormal "${refused#*:}" "$output"
done
[ "$(sha256sum <"$case_dir/second.dbf")" == "$second_before" ] || fail "inputs: the second report changed"
[ ! -e "$case_dir/REPORT.DBF" ] && [ ! -e "$spr/settings.xml" ] || fail "inputs: a second copy of an input was made"
[ -L "$case_dir/directory-link.xml" ] || fail "inputs: the link was replaced"
# A Cyrillic name in other letter case too.
cp "$src/examples/report.dbf" "$case_dir/Звіт.dbf"
convert -- Звіт.dbf ЗВІТ.DBF
expect_abnormal "По этому пути находится сам DBF-отчет." "$case_dir/ЗВІТ.DBF"
[ ! -e "$case_dir/ЗВІТ.DBF" ] || fail "inputs: a second copy of Звіт.dbf was made"

# What a path given as the second argument may hold (see
# testing/named_path_cases.sh), and a file its owner may write but not read.
setup named-path
chmod -R a+rX "$case_dir"
inputs_before=$(fingerprint "$case_dir/prefix"; sha256sum <"$case_dir/report.dbf")
for row in "${named_path_cases[@]}" "unreadable.xml:$unreadable_reason"; do
  name=${row%%:*} expected=${row#*:}
  target="$case_dir/$name"
  make_named_target "$name" "$target"
  runner=()
  if [[ $name == unreadable.xml ]]; then
    # Its owner may write it but not read it: root reads every file, so
    # root runs the program as another user, whose file it is.
    chmod 200 "$target"
    if [[ $(id -u) -eq 0 ]]; then
      chown 65534:65534 "$target"
      runner=("${nobody[@]}")
      "${runner[@]}" test -x "$dekluno" -a -r "$case_dir/report.dbf" 2>/dev/null || {
        echo "SKIP: named-path: unreadable.xml: cannot run $dekluno as an unprivileged user here" >&2
        continue
      }
    fi
  fi
  before=$(identity "$target")
  convert "${runner[@]}" -- report.dbf "$name"
  if [[ $expected == replaced ]]; then
    [ "$status" -eq 0 ] && [ "$(tail -c 11 "$target")" == "$(printf '</DECLAR>\r\n')" ] &&
      [ "$(head -c 5 "$target")" == "<?xml" ] || fail "named-path: $name: status $status, not replaced"
  else
    expect_abnormal "$expected" "$target"
    [ "$(identity "$target")" == "$before" ] || fail "named-path: $name changed"
  fi
  rm -f "$target"
done

# Standard output a pipe or a socket, named as the declaration's path: no
# file is there to replace.
setup output-is-stream
for stream in pipe socket; do
  if [[ $stream == pipe ]]; then
    (cd "$case_dir" && WINEPREFIX="$case_dir/prefix" "$dekluno" report.dbf /dev/stdout \
       2>"$case_dir/stderr" | cat >/dev/null; exit "${PIPESTATUS[0]}")
  else
    (cd "$case_dir" && WINEPREFIX="$case_dir/prefix" perl -e 'use Socket;
       socketpair(my $a, my $b, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die;
       open(STDOUT, ">&", $a) or die; exec @ARGV or die' "$dekluno" report.dbf /dev/stdout \
       2>"$case_dir/stderr")
  fi
  status=$?
  expect_abnormal "$not_a_file_reason" /dev/stdout
done

# A clock the system cannot make a local date (past the year 2^31): the run
# refuses, whether the path is named or made of the clock. Only where
# faketime sets this program's clock at all (see same-second).
setup bad-clock
far=(faketime -f "+67768036191676800")
if ((clock_frozen)) && [[ $("${far[@]}" date 2>&1) == *"out of range"* ]]; then
  xml=$(find "$case_dir/prefix/drive_c" -type d -iname xml)
  convert "${far[@]}" -- report.dbf out.xml
  expect_abnormal "Часы компьютера показывают недопустимую дату." "$case_dir/out.xml"
  [ ! -e "$case_dir/out.xml" ] || fail "bad-clock: a declaration was written"
  convert "${far[@]}" -- report.dbf
  expect_abnormal "Часы компьютера показывают недопустимую дату." "$xml"
  [ -z "$(ls -A "$xml" | grep -v README.txt)" ] || fail "bad-clock: $(ls -A "$xml")"
else
  echo "SKIP: bad-clock: faketime cannot set this program's clock past what localtime converts" >&2
fi

# An empty argument as the path (a variable a script left unset): the box
# says the path is empty, with no path line.
setup empty-path
convert -- report.dbf ""
printf 'Ошибка\nНе могу сохранить декларацию:\n%s\n\r\nAbnormal program termination\r\n' \
  "Путь к файлу декларации пуст: вторым аргументом передана пустая строка." >"$work/stderr.expected"
[ "$status" -eq 3 ] && cmp -s "$case_dir/stderr" "$work/stderr.expected" ||
  fail "empty-path: status $status, standard error '$(cat -A "$case_dir/stderr")'"
[ -z "$(find "$case_dir" -name '.dekluno-*')" ] || fail "empty-path: a temporary file was left"

# A file mounted on the path (a bind mount), which no rename can replace:
# the box says so, and both files stay.
setup mount-point
echo "$older" >"$case_dir/out.xml"
echo "$older mounted" >"$case_dir/mounted.xml"
if mount --bind "$case_dir/mounted.xml" "$case_dir/out.xml" 2>/dev/null; then
  convert -- report.dbf out.xml
  expect_abnormal "По этому пути подключен другой файл или диск (точка монтирования): заменить его нельзя." \
    "$case_dir/out.xml"
  [ "$(cat "$case_dir/out.xml")" == "$older mounted" ] || fail "mount-point: the mounted file changed"
  umount "$case_dir/out.xml"
  [ "$(cat "$case_dir/out.xml")" == "$older" ] || fail "mount-point: the file beneath changed"
else
  echo "SKIP: mount-point: cannot bind-mount a file here (needs root)" >&2
fi

# A file without a write bit is read-only for root too.
setup read-only-root
echo "$older" >"$case_dir/out.xml"
chmod 444 "$case_dir/out.xml"
convert -- report.dbf out.xml
expect_abnormal "Файл только для чтения." "$case_dir/out.xml"
[ "$(cat "$case_dir/out.xml")" == "$older" ] || fail "read-only-root: the file changed"

# What a replaced file hands on, when the user saving it is not root: a
# group the user is no member of cannot be handed on, and then loses its
# access instead of passing it to the user's own group; an access list is
# handed on whole, or where it cannot be, the file stays as it was.
user=(setpriv --reuid=1000 --regid=1000 --clear-groups)
if [[ $(id -u) -eq 0 ]] && "${user[@]}" test -x "$dekluno" 2>/dev/null; then
  setup group-bits
  chmod 777 "$case_dir"
  chmod -R a+rX "$case_dir"
  echo "$older" >"$case_dir/out.xml"
  chown 1000:2000 "$case_dir/out.xml"
  chmod 640 "$case_dir/out.xml"
  convert "${user[@]}" -- report.dbf out.xml
  [ "$status" -eq 0 ] && [ "$(stat -c %u:%g:%a "$case_dir/out.xml")" == 1000:1000:600 ] ||
    fail "group-bits: status $status, the file is $(stat -c %u:%g:%a "$case_dir/out.xml")"

  if command -v setfacl >/dev/null && setfacl -m u:1002:rw- "$case_dir/out.xml" 2>/dev/null; then
    setup acl
    chmod 777 "$case_dir"
    chmod -R a+rX "$case_dir"
    echo "$older" >"$case_dir/out.xml"
    setfacl -m u:1002:rw-,g::---,m::rw- "$case_dir/out.xml"
    acl=$(getfacl -cp "$case_dir/out.xml")
    convert -- report.dbf out.xml
    [ "$status" -eq 0 ] && [ "$(getfacl -cp "$case_dir/out.xml")" == "$acl" ] ||
      fail "acl: status $status, the list is now $(getfacl -cp "$case_dir/out.xml")"
    chown 1000:2000 "$case_dir/out.xml"
    kept=$(sha256sum <"$case_dir/out.xml")
    convert "${user[@]}" -- report.dbf out.xml
    expect_abnormal "Не могу перенести права доступа к файлу." "$case_dir/out.xml"
    [ "$(sha256sum <"$case_dir/out.xml")" == "$kept" ] &&
      [ "$(getfacl -cp "$case_dir/out.xml")" == "$acl" ] || fail "acl: the refused file changed"
  else
    echo "SKIP: acl: no setfacl, or a file system without access lists" >&2
  fi

  # A link another user left in a folder like /tmp (sticky, everybody may
  # write) is not followed: the kernel would not follow it either.
  setup planted-link
  chmod 755 "$case_dir"
  chmod -R a+rX "$case_dir"
  mkdir "$case_dir/home" "$case_dir/shared"
  chmod 1777 "$case_dir/shared"
  echo "my thesis" >"$case_dir/home/thesis.txt"
  chown -R 1000:1000 "$case_dir/home"
  ln -s "$case_dir/home/thesis.txt" "$case_dir/shared/decl.xml"
  chown -h 1001:1001 "$case_dir/shared/decl.xml"
  convert "${user[@]}" -- report.dbf shared/decl.xml
  expect_abnormal "Путь ведет через символическую ссылку другого пользователя в общей папке." \
    "$case_dir/shared/decl.xml"
  [ "$(cat "$case_dir/home/thesis.txt")" == "my thesis" ] && [ -L "$case_dir/shared/decl.xml" ] ||
    fail "planted-link: the file behind the link changed"
  # The user's own link there is followed: to a file that is no
  # declaration, which stays, and to a declaration, which is replaced.
  chown -h 1000:1000 "$case_dir/shared/decl.xml"
  convert "${user[@]}" -- report.dbf shared/decl.xml
  expect_abnormal "$not_declaration_reason" "$case_dir/shared/decl.xml"
  [ "$(cat "$case_dir/home/thesis.txt")" == "my thesis" ] || fail "planted-link: the user's thesis changed"
  echo "$older" >"$case_dir/home/decl.xml"
  chown 1000:1000 "$case_dir/home/decl.xml"
  ln -sf "$case_dir/home/decl.xml" "$case_dir/shared/decl.xml"
  chown -h 1000:1000 "$case_dir/shared/decl.xml"
  convert "${user[@]}" -- report.dbf shared/decl.xml
  [ "$status" -eq 0 ] && [ "$(tail -c 11 "$case_dir/home/decl.xml")" == "$(printf '</DECLAR>\r\n')" ] ||
    fail "planted-link: the user's own link was not followed (status $status)"

  # A folder the user may write but not read: the declaration is saved, and
  # its name put on disk through the file, since the folder cannot be opened.
  setup unreadable-folder
  chmod 755 "$case_dir"
  chmod -R a+rX "$case_dir"
  mkdir "$case_dir/drop"
  chmod 733 "$case_dir/drop"
  traced=()
  strace -o /dev/null true 2>/dev/null && traced=(strace -f -o "$case_dir/trace" -e trace=rename,syncfs)
  for run in first second; do
    convert "${traced[@]}" "${user[@]}" -- report.dbf drop/decl.xml
    [ "$status" -eq 0 ] && [ -z "$(cat "$case_dir/stderr")" ] ||
      fail "unreadable-folder: $run run: status $status, $(cat "$case_dir/stderr")"
  done
  [ "$(ls -A "$case_dir/drop")" == decl.xml ] || fail "unreadable-folder: $(ls -A "$case_dir/drop")"
  if ((${#traced[@]})); then
    after_rename=$(grep -A3 'rename(' "$case_dir/trace")
    grep -q 'syncfs(.*= 0' <<<"$after_rename" ||
      fail "unreadable-folder: no syncfs after the rename: $(cat "$case_dir/trace")"
  fi
else
  echo "SKIP: group-bits, acl, planted-link, unreadable-folder: need root, and a program user 1000 may run" >&2
fi

# A file of nearly 2 GiB named as the report, no table, is refused by its
# first bytes before it is read: with memory for a fifth of it, the fatal
# box still comes.
setup huge-report
rm "$case_dir/report.dbf"
truncate -s $(((2 << 30) - 4096)) "$case_dir/report.dbf"
inputs_before=$(fingerprint "$case_dir/prefix"; sha256sum <"$case_dir/report.dbf")
# AddressSanitizer reserves far more address space than that: there the
# limit is left off, and only the outcome is checked.
memory_limit=(bash -c 'ulimit -v 400000; exec "$@"' limit)
[[ -z ${ASAN_OPTIONS:-} ]] || memory_limit=()
convert "${memory_limit[@]}" -- report.dbf out.xml
[ "$status" -eq 1 ] && [ ! -e "$case_dir/out.xml" ] && grep -qF "Can't open DBF file!" "$case_dir/stderr" ||
  fail "huge-report: status $status, $(cat "$case_dir/stderr")"
rm -f "$case_dir/report.dbf"

# A run across midnight: the clock is read once, so both fill dates and the
# default name are of the same day. The large report of disk-full-large
# takes long enough, on a clock running a hundred times fast, to cross it.
setup midnight
cp "$work/disk-full-large/report.dbf" "$case_dir/report.dbf"
xml=$(find "$case_dir/prefix/drive_c" -type d -iname xml)
convert faketime -f "@2026-12-31 23:59:59 x100" -- report.dbf
declaration=$(find "$xml" -name '20*.xml')
if [ "$status" -ne 0 ] || [ -z "$declaration" ]; then
  fail "midnight: exit status $status, no declaration"
elif [[ $declaration != */2026_12_31_* && $declaration != */2027_01_01_* ]]; then
  echo "SKIP: midnight: faketime cannot set this program's clock" >&2
else
  day=$(basename "$declaration" | sed -E 's/^([0-9]{4})_([0-9]{2})_([0-9]{2}).*/\3\2\1/')
  [ "$(grep -cE "<(D_FILL|HFILL)>$day</" "$declaration")" -eq 2 ] ||
    fail "midnight: $(basename "$declaration") holds $(grep -E 'D_FILL|HFILL' "$declaration" | tr -d '\t\r' | tr '\n' ' ')"
fi

# Truncated copies of the report: the fatal box and nothing written while
# records are missing; the complete declaration once only the end-of-file
# mark is, and the report's copy unchanged either way.
setup truncated-reference
convert -- report.dbf out.xml
[ "$status" -eq 0 ] || fail "truncated-reference: exit status $status"
mask_dates() { sed -E 's#<(D_FILL|HFILL)>[0-9]{8}</#<\1>DDMMYYYY</#' "$1"; }
reference=$(mask_dates "$case_dir/out.xml")
size=$(stat -c %s "$src/examples/report.dbf")
# The header, then the records: where the records end and the mark begins.
record_count=$(od -An -tu4 -j4 -N4 "$src/examples/report.dbf")
header_length=$(od -An -tu2 -j8 -N2 "$src/examples/report.dbf")
record_length=$(od -An -tu2 -j10 -N2 "$src/examples/report.dbf")
records_end=$((header_length + record_count * record_length))
lengths=$( (seq 0 40; seq 41 37 "$size"; echo $((header_length - 1)) "$header_length" \
             $((records_end - 1)) "$records_end" "$size") | sort -nu)
setup truncated
for length in $lengths; do
  head -c "$length" "$src/examples/report.dbf" >"$case_dir/report.dbf"
  before=$(sha256sum <"$case_dir/report.dbf")
  rm -f "$case_dir/out.xml"
  convert -- report.dbf out.xml
  [ "$(sha256sum <"$case_dir/report.dbf")" == "$before" ] ||
    fail "truncated at $length: the report changed"
  if ((length >= records_end)); then
    [ "$status" -eq 0 ] && [ "$(mask_dates "$case_dir/out.xml")" == "$reference" ] ||
      fail "truncated at $length: status $status, not the complete declaration"
  else
    [ "$status" -eq 1 ] && [ ! -e "$case_dir/out.xml" ] &&
      grep -qF "Can't open DBF file!" "$case_dir/stderr" ||
      fail "truncated at $length: status $status, $(cat "$case_dir/stderr")"
  fi
done

if ((failures)); then
  echo "$failures fault check(s) failed" >&2
  exit 1
fi
echo "fault checks passed"
