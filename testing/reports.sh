# Sourced by the end-to-end tests: makes dBASE tables in the shell, and
# lists the tables a run refuses, each with the box it shows.

# le <count> <value>: the <count> bytes of <value>, little-endian, as
# printf's escapes.
le() {
  local count=$1 value=$2 i
  for ((i = 0; i < count; i++)); do printf '\\x%02x' $(((value >> (8 * i)) & 255)); done
}

# make_dbf <file> <fields> [records...]: a dBASE table. <fields> is
# "NAME:TYPE:LENGTH ..."; each record is its values joined by "|", in field
# order, numbers to the right of their field and the rest to the left.
make_dbf() {
  local file=$1 fields=($2) field name type length record i
  shift 2
  local record_length=1
  for field in "${fields[@]}"; do record_length=$((record_length + ${field##*:})); done
  {
    printf '\x03\x7d\x01\x0f'  # a table of 15 January 2025
    printf "$(le 4 $#)$(le 2 $((32 + 32 * ${#fields[@]} + 1)))$(le 2 $record_length)"
    head -c 20 /dev/zero
    for field in "${fields[@]}"; do
      IFS=: read -r name type length <<<"$field"
      printf '%s' "$name"
      head -c $((11 - ${#name})) /dev/zero
      printf "%s\\0\\0\\0\\0$(le 1 "$length")" "$type"
      head -c 15 /dev/zero
    done
    printf '\r'
    for record; do
      IFS='|' read -r -a values <<<"$record|"
      printf ' '
      for i in "${!fields[@]}"; do
        IFS=: read -r name type length <<<"${fields[i]}"
        if [[ $type == N ]]; then
          printf '%*s' "$length" "${values[i]:-}"
        else
          printf '%-*s' "$length" "${values[i]:-}"
        fi
      done
    done
    printf '\x1a'
  } >"$file"
}

# The fields of a report, and two persons and the totals record in them.
report_fields="PERIOD:N:1 RIK:N:4 NP:N:6 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12 OZN_DOX:N:3"
person1="3|2013|1|2987654321|12500.00|12500.00|1875.00|1875.00|101"
person2="3|2013|2|3012345678|8735.50|8735.50|1310.33|1310.33|101"
totals="||100000||21235.50|21235.50|3185.33|3185.33"

# refused_reports: the tables that cannot make a true declaration, one a
# line: <name>~<fields>~<records joined by ";">~<status>~<which box>~<the line
# of the box that tells what is wrong>. A blank cell and an exponent convert
# as they always have (status 0).
refused_reports() {
  cat <<EOF_CASES
not-a-report~NAME:C:20 AMOUNT:N:10~Firm|100~1~fields~В таблице нет полей PERIOD, RIK, NP, TIN, S_NAR, S_DOX, S_TAXN, S_TAXP.
no-period~RIK:N:4 NP:N:6 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12~2013|1|2987654321|1|1|1|1~1~fields~В таблице нет поля PERIOD.
no-year~PERIOD:N:1 NP:N:6 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12~3|1|2987654321|1|1|1|1~1~fields~В таблице нет поля RIK.
no-row-number~PERIOD:N:1 RIK:N:4 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12~3|2013|2987654321|1|1|1|1~1~fields~В таблице нет поля NP.
no-tax-number~PERIOD:N:1 RIK:N:4 NP:N:6 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12~3|2013|1|1|1|1|1~1~fields~В таблице нет поля TIN.
no-accrued~PERIOD:N:1 RIK:N:4 NP:N:6 TIN:C:10 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12~3|2013|1|2987654321|1|1|1~1~fields~В таблице нет поля S_NAR.
no-paid~PERIOD:N:1 RIK:N:4 NP:N:6 TIN:C:10 S_NAR:N:12 S_TAXN:N:12 S_TAXP:N:12~3|2013|1|2987654321|1|1|1~1~fields~В таблице нет поля S_DOX.
no-tax-accrued~PERIOD:N:1 RIK:N:4 NP:N:6 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXP:N:12~3|2013|1|2987654321|1|1|1~1~fields~В таблице нет поля S_TAXN.
no-tax-paid~PERIOD:N:1 RIK:N:4 NP:N:6 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12~3|2013|1|2987654321|1|1|1~1~fields~В таблице нет поля S_TAXP.
no-records~$report_fields~~1~records~
damaged-row~$report_fields~$person1;3|2013|2|3012345678|8735.50|87#5,50xyz|1310.33|1310.33|101;$totals~1~number~Запись 2 (NP 2), поле S_DOX: «  87#5,50xyz».
damaged-period~$report_fields~X|2013|1|2987654321|1|1|1|1|101;$totals~1~number~Запись 1 (NP 1), поле PERIOD: «X».
damaged-year~$report_fields~3|2O13|1|2987654321|1|1|1|1|101;$totals~1~number~Запись 1 (NP 1), поле RIK: «2O13».
damaged-totals~$report_fields~$person1;$person2;||100000||21235.50|21235.50|3185,33|3185.33~1~number~Запись 3 (NP 100000), поле S_TAXN: «     3185,33».
comma~$report_fields~3|2013|1|2987654321|12,50|12.50|1.88|1.88|101;$totals~1~number~Запись 1 (NP 1), поле S_NAR: «       12,50».
asterisks~$report_fields~$person1;3|2013|2|3012345678|8735.50|8735.50|1310.33|************|101;$totals~1~number~Запись 2 (NP 2), поле S_TAXP: «************».
letters~$report_fields~$person1;3|2013|2|3012345678|8735.50|8735.50|1310.33|1310.33|1O1;$totals~1~number~Запись 2 (NP 2), поле OZN_DOX: «1O1».
blank-cell~$report_fields~$person1;3|2013|2|3012345678||8735.50|1310.33|1310.33|101;$totals~0~~
exponent~$report_fields~$person1;3|2013|2|3012345678|8.7355E3|8735.50|1310.33|1310.33|101;$totals~0~~
EOF_CASES
}

# make_case_report <file> <fields> <records joined by ";">: the table of a
# line of refused_reports.
make_case_report() {
  local rows
  IFS=';' read -r -a rows <<<"$3"
  make_dbf "$1" "$2" "${rows[@]}"
}

# grown_report <example> <persons> <path>: the report <example> grown to
# <persons> persons (at most 99,990, the most a report holds): its first
# person's record under every row number from 1, then its service records.
grown_report() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
image = open(sys.argv[1], "rb").read()
persons = int(sys.argv[2])
count, header, length = struct.unpack_from("<IHH", image, 4)
offset, np = 1, None
for at in range(32, header - 1, 32):
    if image[at] == 0x0D:
        break
    width = image[at + 16]
    if image[at:at + 11].split(b"\0")[0] == b"NP":
        np = (offset, width)
    offset += width
records = [image[header + i * length:header + (i + 1) * length] for i in range(count)]
number = lambda record: int(record[np[0]:np[0] + np[1]])
person = next(r for r in records if number(r) <= 99990)
service = [r for r in records if number(r) > 99990]
out = bytearray(image[:header])
for n in range(1, persons + 1):
    out += person[:np[0]] + str(n).rjust(np[1]).encode() + person[np[0] + np[1]:]
for record in service:
    out += record
out += b"\x1a"
struct.pack_into("<I", out, 4, persons + len(service))
open(sys.argv[3], "wb").write(out)
PY
}
