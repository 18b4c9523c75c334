#!/usr/bin/env bash
# Runs the built converter as a user would and checks what it leaves behind.
# Usage: end_to_end_test.sh <dekluno> <source dir>
set -uo pipefail

dekluno=$(realpath "$1")
src=$(realpath "$2")
work=$(mktemp -d /tmp/dekluno-e2e-XXXXXX)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run <name> <expected status> [args...]: runs the converter in a case folder
# with the example prefix copied beside it (unless the case made its own);
# standard output must stay empty.
run() {
  local name=$1 expected=$2
  shift 2
  case_dir="$work/$name"
  mkdir -p "$case_dir"
  [[ -d "$case_dir/prefix" ]] || cp -r "$src/examples/opz-prefix" "$case_dir/prefix"
  (cd "$case_dir" && WINEPREFIX="$case_dir/prefix" "$dekluno" "$@" \
      >"$case_dir/stdout" 2>"$case_dir/stderr")
  status=$?
  [[ $status -eq $expected ]] || fail "$name: exit status $status, expected $expected"
  [[ ! -s "$case_dir/stdout" ]] || fail "$name: standard output is not empty"
}

expect_stderr() {
  grep -qF -- "$1" "$case_dir/stderr" || fail "$case_dir: standard error lacks '$1': $(cat "$case_dir/stderr")"
}

# No report named: the usage box, nothing read or written.
run usage 0
expect_stderr "DEKLUNO 1.12"
expect_stderr "   dekluno rep.dbf rep.xml"
[[ $(find "$case_dir" -newer "$case_dir/stdout" -type f | grep -v std | wc -l) -eq 0 ]] || fail "usage wrote a file"

# The options every Debian program takes: the help and the version go to
# standard output with status 0, and nothing is converted; "--" ends the
# options, so that a report named --help converts, as ./--help does; any
# other word with a dash is a path, as before. Each case: its arguments,
# the status, a line standard output holds (none: it stays empty), a line
# standard error holds (none: it stays empty), and the file the run leaves
# (none: no file but the report).
version=$(sed -n 's/^#define DEKLUNO_VERSION_TEXT "\([0-9]*\.[0-9]*\.[0-9]*\)\..*/\1/p' "$src/app/dekluno.rc")
while IFS='~' read -r name words expected out err made; do
  [[ -n $name ]] || continue
  case_dir="$work/options-$name"
  mkdir -p "$case_dir"
  cp -r "$src/examples/opz-prefix" "$case_dir/prefix"
  cp "$src/examples/report.dbf" "$case_dir/--help"
  read -r -a args <<<"$words"
  (cd "$case_dir" && WINEPREFIX="$case_dir/prefix" "$dekluno" "${args[@]}" \
      >"$case_dir/stdout" 2>"$case_dir/stderr")
  status=$?
  [[ $status -eq $expected ]] || fail "options $name: exit status $status, expected $expected"
  for stream in stdout:"$out" stderr:"$err"; do
    file="$case_dir/${stream%%:*}" line=${stream#*:}
    if [[ -z $line ]]; then
      [[ ! -s $file ]] || fail "options $name: ${stream%%:*} is not empty: $(cat "$file")"
    else
      grep -qxF -- "$line" "$file" || fail "options $name: ${stream%%:*} lacks '$line': $(cat "$file")"
    fi
  done
  ! grep -q 'dekluno\.exe' "$case_dir/stdout" "$case_dir/stderr" || fail "options $name: the text names dekluno.exe"
  left=$(cd "$case_dir" && ls -A | grep -vxE -- 'prefix|std(out|err)|--help')
  [[ $left == "$made" ]] || fail "options $name: the run left '$left', expected '$made'"
done <<EOF
help~--help~0~   dekluno rep.dbf rep.xml~~
short-help~-h~0~   dekluno rep.dbf rep.xml~~
help-after-a-report~--help out.xml -h~0~   -h, --help      показать эту справку~~
version~--version~0~dekluno $version~~
short-version~-V~0~dekluno $version~~
no-argument~~0~~   dekluno rep.dbf rep.xml~
options-ended~-- --help out.xml~0~~~out.xml
report-named-as-a-path~./--help out.xml~0~~~out.xml
options-ended-without-report~--~0~~   dekluno rep.dbf rep.xml~
other-dash-word~-x out.xml~1~~Can't open DBF file!~
EOF

# Help that cannot be written (a full disk) is a failure, and says so.
"$dekluno" --help >/dev/full 2>"$work/full-stderr"
status=$?
[[ $status -eq 1 ]] || fail "help to a full disk: exit status $status, expected 1"
grep -qF "стандартный вывод" "$work/full-stderr" || fail "help to a full disk: $(cat "$work/full-stderr")"

. "$src/testing/reports.sh"

# expect_box <title> <line>...: standard error holds the one box the run
# showed, those lines under that title, and nothing else.
expect_box() {
  local expected
  expected=$(printf '%s\n' "$@")
  [[ $(cat "$case_dir/stderr") == "$expected" ]] ||
    fail "$case_dir: the box is not as expected:"$'\n'"$(cat "$case_dir/stderr")"$'\n'"expected:"$'\n'"$expected"
}

# nothing_new: the case folder holds only what it held before the run.
nothing_new() {
  [[ $(ls -A "$case_dir" | grep -v '^std' | sort) == $'prefix\nreport.dbf' ]] ||
    fail "$case_dir: a refused report left $(ls -A "$case_dir")"
}

# The declaration at <file> without its fill dates, which read the clock.
mask_fill_dates() { sed -E 's#<(D_FILL|HFILL)>[0-9]{8}</#<\1>DDMMYYYY</#' "$1"; }

# Tables of every shape: a report converts, and any other table is refused
# with a box that names the file and what is wrong, status 1, nothing
# written.
while IFS='~' read -r name fields records expected title lines how; do
  [[ -n $name ]] || continue
  mkdir -p "$work/$name"
  make_case_report "$work/$name/report.dbf" "$fields" "$records" "$how"
  run "$name" "$expected" report.dbf out.xml
  path=$(cd "$case_dir" && pwd -P)/report.dbf
  if ((expected == 0)); then
    [[ -s "$case_dir/out.xml" ]] || fail "$name: no declaration"
    if [[ $title == =* ]] && ! cmp -s <(mask_fill_dates "$case_dir/out.xml") \
      <(mask_fill_dates "$work/${title#=}/out.xml"); then
      fail "$name: the declaration differs from ${title#=}'s"
    fi
    continue
  fi
  nothing_new
  IFS='^' read -r -a box <<<"$lines"
  expect_box "$title" "${box[0]}" "$path" "${box[@]:1}"
done < <(refused_reports)

# Reports as the DBF writers people have make them: each converts to the
# declaration of its rows, or is refused with the box that names what is
# wrong.
. "$src/testing/writers/cases.sh"
while IFS='~' read -r file _ expected title lines; do
  [[ -n $file ]] || continue
  name=writer-${file%.dbf}
  mkdir -p "$work/$name"
  cp "$src/testing/writers/$file" "$work/$name/report.dbf"
  run "$name" "$expected" report.dbf out.xml
  if ((expected == 0)); then
    cmp -s <(mask_fill_dates "$case_dir/out.xml") <(mask_fill_dates "$src/testing/writers/report.expected.xml") ||
      fail "$name: the declaration differs from testing/writers/report.expected.xml"
    continue
  fi
  nothing_new
  IFS='^' read -r -a box <<<"$lines"
  expect_box "$title" "${box[0]}" "$(cd "$case_dir" && pwd -P)/report.dbf" "${box[@]:1}"
done < <(writer_reports)

# A report that cannot be read or is no table: the fatal box, with the
# report's full path and the reason, status 1, nothing written.
run missing-report 1 none.dbf out.xml
expect_box "Fatal error" "Can't open DBF file!" "$(cd "$case_dir" && pwd -P)/none.dbf" "Файл не найден."
[[ ! -e "$case_dir/out.xml" ]] || fail "missing-report wrote a declaration"
mkdir -p "$work/text-report"
printf 'PERIOD;RIK;NP;TIN\r\n3;2013;1;2987654321\r\n' >"$work/text-report/report.dbf"
run text-report 1 report.dbf out.xml
expect_box "Fatal error" "Can't open DBF file!" "$(cd "$case_dir" && pwd -P)/report.dbf" "Файл не является таблицей DBF."
nothing_new
mkdir -p "$work/cut-report"
head -c 1000 "$src/examples/report.dbf" >"$work/cut-report/report.dbf"
run cut-report 1 report.dbf out.xml
expect_box "Fatal error" "Can't open DBF file!" "$(cd "$case_dir" && pwd -P)/report.dbf" \
  "Таблица DBF повреждена: размер файла не совпадает с ее заголовком."
nothing_new
mkdir -p "$work/folder-report/report.dbf"
run folder-report 1 report.dbf out.xml
expect_box "Fatal error" "Can't open DBF file!" "$(cd "$case_dir" && pwd -P)/report.dbf" \
  "По этому пути находится папка или устройство, а не файл."

# Tables far from a report's shape are refused by their header before they
# are read: within a second and in little memory, whatever their size. The
# bounds are generous, measured with what the kernel reports.
# bounded <name> <line of the box>: the run of case <name> was refused with
# that line, took under a second and under 64 MiB.
bounded() {
  local name=$1 line=$2 seconds kib
  expect_stderr "$line"
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); print t[n] + 60 * t[n - 1] }' "$case_dir/time")
  kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$case_dir/time")
  awk -v s="$seconds" 'BEGIN { exit !(s < 1) }' || fail "$name: took $seconds s"
  ((kib < 64 * 1024)) || fail "$name: took $kib KiB"
}
# timed_run <name> <expected status> [args...]: run, under /usr/bin/time -v.
timed_run() {
  local name=$1 expected=$2
  shift 2
  case_dir="$work/$name"
  mkdir -p "$case_dir"
  cp -r "$src/examples/opz-prefix" "$case_dir/prefix"
  (cd "$case_dir" && WINEPREFIX="$case_dir/prefix" /usr/bin/time -v -o "$case_dir/time" \
      "$dekluno" "$@" >"$case_dir/stdout" 2>"$case_dir/stderr")
  status=$?
  [[ $status -eq $expected ]] || fail "$name: exit status $status, expected $expected"
  [[ ! -e "$case_dir/out.xml" ]] || fail "$name: a declaration was written"
}
if [[ -x /usr/bin/time ]]; then
  # Nearly 2 GiB, sparse, whose header counts no records.
  mkdir -p "$work/sparse-no-records"
  make_dbf "$work/sparse-no-records/report.dbf" "$report_fields"
  truncate -s $(((2 << 30) - 1)) "$work/sparse-no-records/report.dbf"
  timed_run sparse-no-records 1 report.dbf out.xml
  bounded sparse-no-records "В отчете нет ни одной записи:"
  # 200 million one-byte records, 200 MB sparse: key fields of no width.
  mkdir -p "$work/sparse-no-width"
  make_dbf "$work/sparse-no-width/report.dbf" \
    "PERIOD:N:0 RIK:N:0 NP:N:0 TIN:C:0 S_NAR:N:0 S_DOX:N:0 S_TAXN:N:0 S_TAXP:N:0" "|"
  printf "$(le 4 200000000)" | dd of="$work/sparse-no-width/report.dbf" bs=1 seek=4 conv=notrunc status=none
  truncate -s $((32 + 32 * 8 + 1 + 200000000)) "$work/sparse-no-width/report.dbf"
  timed_run sparse-no-width 1 report.dbf out.xml
  bounded sparse-no-width "Поле PERIOD имеет длину 0: в нем нет места для числа."
  # Twenty million records of a report's fields: far more than any report.
  mkdir -p "$work/sparse-too-large"
  make_dbf "$work/sparse-too-large/report.dbf" "$report_fields" "$person1"
  printf "$(le 4 20000000)" | dd of="$work/sparse-too-large/report.dbf" bs=1 seek=4 conv=notrunc status=none
  truncate -s $((32 + 32 * 9 + 1 + 20000000 * 73)) "$work/sparse-too-large/report.dbf"
  timed_run sparse-too-large 1 report.dbf out.xml
  bounded sparse-too-large "В таблице записей: 20000000, байт в записи: 73. Отчет 1ДФ намного меньше: не больше 1000000 записей и 512 МБ."
else
  echo "/usr/bin/time missing: the bounds of a refusal are not measured" >&2
fi

# A report path that is no plain file is refused before it is opened: a
# pipe's waiting writer is neither woken nor broken.
mkdir -p "$work/pipe-report"
mkfifo "$work/pipe-report/report.dbf"
(printf 'x' >"$work/pipe-report/report.dbf") 2>/dev/null &
writer=$!
run pipe-report 1 report.dbf out.xml
expect_box "Fatal error" "Can't open DBF file!" "$(cd "$case_dir" && pwd -P)/report.dbf" \
  "По этому пути находится папка или устройство, а не файл."
sleep 0.2
if kill -0 "$writer" 2>/dev/null; then
  # The writer still waits for a reader: one comes, and it writes.
  timeout 5 cat "$work/pipe-report/report.dbf" >/dev/null
  wait "$writer" || fail "pipe-report: the pipe's writer failed"
else
  fail "pipe-report: the pipe's writer was woken by the run"
fi

# An empty report path names no file, not the working folder.
run empty-path 1 "" out.xml
expect_box "Fatal error" "Can't open DBF file!" "Путь к файлу пуст: укажите файл DBF-отчета."

# A path in code page 1251 still gives standard error in UTF-8.
mkdir -p "$work/cp1251-path"
cp "$src/examples/report.dbf" "$work/cp1251-path/report.dbf"
make_dbf "$work/cp1251-path/"$'\xee\xf2\xf7\xe5\xf2'.dbf "$report_fields"
run cp1251-path 1 $'\xee\xf2\xf7\xe5\xf2'.dbf out.xml
iconv -f UTF-8 -t UTF-8 "$case_dir/stderr" >/dev/null 2>&1 ||
  fail "cp1251-path: standard error is no valid UTF-8"
expect_stderr "/"$'\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd'".dbf"

# OPZ's files that are folders are said to be folders.
for opz_file in SETTINGS.XML spr_sti.xml; do
  name=opz-folder-$opz_file
  mkdir -p "$work/$name"
  cp -r "$src/examples/opz-prefix" "$work/$name/prefix"
  cp "$src/examples/report.dbf" "$work/$name/report.dbf"
  rm "$work/$name/prefix/drive_c/OPZ/spr/$opz_file"
  mkdir "$work/$name/prefix/drive_c/OPZ/spr/$opz_file"
  run "$name" 1 report.dbf out.xml
  heading="Не могу загрузить настройки."
  [[ $opz_file == SETTINGS.XML ]] || heading="Не могу загрузить список ДПИ."
  expect_box "Ошибка" "$heading" "$(cd "$case_dir" && pwd -P)/prefix/drive_c/OPZ/spr/$opz_file" \
    "По этому пути находится папка или устройство, а не файл."
done

# A table of a database container gives the declaration of the same table
# without the container's back-link.
mkdir -p "$work/without-backlink"
make_dbf "$work/without-backlink/report.dbf" "$report_fields" "$person1" "$person2" "$totals"
run without-backlink 0 report.dbf out.xml
cmp -s <(mask_fill_dates "$work/without-backlink/out.xml") <(mask_fill_dates "$work/container-backlink/out.xml") ||
  fail "container-backlink: the declaration differs from the table's without the back-link"

# A read-only report converts and stays byte for byte as it was.
mkdir -p "$work/read-only"
cp "$src/examples/report.dbf" "$work/read-only/report.dbf"
chmod a-w "$work/read-only/report.dbf"
before=$(sha256sum <"$work/read-only/report.dbf")
run read-only 0 report.dbf out.xml
[[ $(sha256sum <"$case_dir/report.dbf") == "$before" ]] || fail "read-only report changed"
[[ -s "$case_dir/out.xml" ]] || fail "read-only report gave no declaration"
[[ $(ls -A "$case_dir" | grep -c dekluno) -eq 0 ]] || fail "read-only left a temporary file"

# Without an output path the declaration goes to C:\opz\xml\ under the
# clock's name, in whatever letter case the folders have.
mkdir -p "$work/default-path"
cp "$src/examples/report.dbf" "$work/default-path/report.dbf"
run default-path 0 report.dbf
produced=$(find "$case_dir/prefix/drive_c" -iname '20[0-9][0-9]_[01][0-9]_[0-3][0-9]_[0-2][0-9][0-5][0-9][0-5][0-9].xml')
[[ $(echo "$produced" | grep -c .) -eq 1 ]] || fail "default-path: no single declaration in C:\\opz\\xml: $produced"

# The example converts to the committed declaration, byte for byte; the two
# fill dates are those of the clock around the run.
mkdir -p "$work/golden"
cp "$src/examples/report.dbf" "$work/golden/report.dbf"
day_before=$(date +%d%m%Y)
run golden 0 report.dbf out.xml
day_after=$(date +%d%m%Y)
for tag in D_FILL HFILL; do
  value=$(grep -ao "<$tag>[0-9]*</$tag>" "$case_dir/out.xml" | sed -E 's/<[^>]*>//g')
  [[ $value == "$day_before" || $value == "$day_after" ]] || fail "golden: $tag is '$value', not today"
done
mask_dates() { sed -E 's#<(D_FILL|HFILL)>[0-9]{8}</#<\1>DDMMYYYY</#' "$1"; }
cmp <(mask_dates "$case_dir/out.xml") <(mask_dates "$src/examples/report.expected.xml") ||
  fail "golden: the declaration differs from examples/report.expected.xml"
[[ $(head -c 5 "$case_dir/out.xml") == "<?xml" ]] || fail "golden: the file does not begin with the XML declaration"
[[ $(tail -c 11 "$case_dir/out.xml" | od -An -c | tr -d ' \n') == '</DECLAR>\r\n' ]] ||
  fail "golden: the file does not end with </DECLAR> CR LF"
if command -v xmllint >/dev/null; then
  xmllint --noout "$case_dir/out.xml" || fail "golden: xmllint does not accept the declaration"
  [[ $(xmllint --xpath 'string(//HSTI)' "$case_dir/out.xml") == "ДПІ у Полтавському районі" ]] ||
    fail "golden: the inspection's name does not read back in Cyrillic"
else
  echo "xmllint missing: the parse check is skipped" >&2
fi

# Settings missing: the first box, status 1, the report never touched.
mkdir -p "$work/no-settings"
cp "$src/examples/report.dbf" "$work/no-settings/report.dbf"
cp -r "$src/examples/opz-prefix" "$work/no-settings/prefix"
rm "$work/no-settings/prefix/drive_c/OPZ/spr/SETTINGS.XML"
run no-settings 1 report.dbf out.xml
# The box names the prefix looked in, as WINEPREFIX gave it, and how to
# name another.
expect_box "Ошибка" "Файл конфигурации C:\OPZ\spr\SETTINGS.XML не найден." \
  "$(cd "$case_dir" && pwd -P)/prefix/drive_c/OPZ/spr/SETTINGS.XML" \
  "OPZ искали в префиксе Wine $case_dir/prefix (из переменной WINEPREFIX)." \
  "Если OPZ установлена в другом префиксе, назовите его в переменной WINEPREFIX." \
  "В терминале: WINEPREFIX=/путь/к/префиксу dekluno отчет.dbf" \
  "Для запуска с рабочего стола: строка WINEPREFIX=/путь/к/префиксу в файле ~/.config/environment.d/wine.conf (или export WINEPREFIX=/путь/к/префиксу в ~/.profile); затем выйдите из сеанса и войдите снова."
[[ ! -e "$case_dir/out.xml" ]] || fail "no-settings wrote a declaration"
cmp -s "$case_dir/report.dbf" "$src/examples/report.dbf" || fail "no-settings changed the report"

# The report named as the output too: refused, the report unchanged.
mkdir -p "$work/same-file"
cp "$src/examples/report.dbf" "$work/same-file/report.dbf"
run same-file 3 report.dbf ./report.dbf
expect_stderr "Abnormal program termination"
cmp -s "$case_dir/report.dbf" "$src/examples/report.dbf" || fail "same-file changed the report"

# The output folder is missing: no box, the exit-3 message, nothing left.
mkdir -p "$work/no-folder"
cp "$src/examples/report.dbf" "$work/no-folder/report.dbf"
run no-folder 3 report.dbf missing/out.xml
expect_stderr "Abnormal program termination"
[[ ! -e "$case_dir/missing" ]] || fail "no-folder created the folder"

if ((failures)); then
  echo "$failures end-to-end check(s) failed" >&2
  exit 1
fi
echo "end-to-end checks passed"
