# Sourced by the end-to-end tests: makes dBASE tables in the shell, and
# lists the tables a run refuses, each with the box it shows.

# le <count> <value>: the <count> bytes of <value>, little-endian, as
# printf's escapes.
le() {
  local count=$1 value=$2 i
  for ((i = 0; i < count; i++)); do printf '\\x%02x' $(((value >> (8 * i)) & 255)); done
}

# make_dbf <file> <fields> [records...]: a dBASE table. <fields> is
# "NAME:TYPE:LENGTH ..." ("+" in a name stands for a blank; a length past
# 255 goes on in the decimals byte, as Clipper keeps a long text); each record is
# its values joined by "|", in field order, numbers to the right of their
# field and the rest to the left. A record that begins with "*" is marked
# deleted; "@" in a value stands for a zero byte and "%" for ESC. With
# dbf_version set (hex), the table has that version byte; with dbf_backlink,
# that text fills the 263 bytes after the header's terminator, as a table
# of a database container keeps its container's path there.
make_dbf() {
  local file=$1 fields=($2) field name type length record i flag
  shift 2
  local record_length=1 tail=1
  [[ -z ${dbf_backlink+set} ]] || tail=$((1 + 263))
  for field in "${fields[@]}"; do record_length=$((record_length + ${field##*:})); done
  {
    printf "\\x${dbf_version:-03}\\x7d\\x01\\x0f"  # a table of 15 January 2025
    printf "$(le 4 $#)$(le 2 $((32 + 32 * ${#fields[@]} + tail)))$(le 2 $record_length)"
    head -c 20 /dev/zero
    for field in "${fields[@]}"; do
      IFS=: read -r name type length <<<"$field"
      name=${name//+/ }
      printf '%s' "$name"
      head -c $((11 - ${#name})) /dev/zero
      printf "%s\\0\\0\\0\\0$(le 1 $((length & 255)))$(le 1 $((length >> 8)))" "$type"
      head -c 14 /dev/zero
    done
    printf '\r'
    if [[ -n ${dbf_backlink+set} ]]; then
      printf '%s' "$dbf_backlink"
      head -c $((263 - ${#dbf_backlink})) /dev/zero
    fi
    for record; do
      flag=' '
      if [[ $record == \** ]]; then
        flag='*'
        record=${record#\*}
      fi
      IFS='|' read -r -a values <<<"$record|"
      printf '%s' "$flag"
      for i in "${!fields[@]}"; do
        IFS=: read -r name type length <<<"${fields[i]}"
        if [[ $type == N ]]; then
          printf '%*s' "$length" "${values[i]:-}"
        else
          printf '%-*s' "$length" "${values[i]:-}"
        fi
      done | tr '@%' '\000\033'
    done
    printf '\x1a'
  } >"$file"
}

# The fields of a report, and two persons and the totals record in them.
report_fields="PERIOD:N:1 RIK:N:4 NP:N:6 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12 OZN_DOX:N:3"
person1="3|2013|1|2987654321|12500.00|12500.00|1875.00|1875.00|101"
person2="3|2013|2|3012345678|8735.50|8735.50|1310.33|1310.33|101"
totals="||100000||21235.50|21235.50|3185.33|3185.33"
# The fields of a report with one of them changed: with_field <name> <spec>.
with_field() {
  local field out=()
  for field in $report_fields; do
    [[ ${field%%:*} == "$1" ]] && out+=("$2") || out+=("$field")
  done
  echo "${out[*]}"
}

# What the boxes say besides the report's path.
not_a_report="Файл не является отчетом 1ДФ:"
wrong_record="В отчете неверная запись:"
bad_number="В отчете испорчено число:"
fix="Исправьте отчет в учетной программе."
make_again="Сделайте отчет заново в учетной программе."
row_rule="Номер строки NP должен быть целым числом от 1 до 99990, а у служебных записей — больше 99990."
not_created="Декларация не создана."
deleted_rule="Сделайте отчет заново в учетной программе или упакуйте таблицу, чтобы удалить помеченные записи; таблицу из LibreOffice Calc достаточно открыть в нем и сохранить снова."
in_sheet="и сохраните таблицу снова; иначе сделайте отчет заново в учетной программе."
tin_rule="В поле TIN пишется налоговый номер (10 цифр), номер ID-карты (9 цифр) или серия и номер паспорта (две заглавные буквы кириллицей и 6 цифр, без пробела)."
income_code_rule="Признак дохода OZN_DOX не может быть пустым или нулем."
date_rule="Дата пишется как ГГГГММДД (например, 20130715) в поле типа дата (D) или в текстовом; если даты нет, поле остается пустым, а не 00000000."
# The fields of a report with a long text of 300 bytes before NP, and its
# two persons and totals with a note there.
noted_fields="PERIOD:N:1 RIK:N:4 NOTE:C:300 NP:N:6 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12 OZN_DOX:N:3"
noted_records="3|2013|hired in July|1|2987654321|12500.00|12500.00|1875.00|1875.00|101;3|2013||2|3012345678|8735.50|8735.50|1310.33|1310.33|101;||totals|100000||21235.50|21235.50|3185.33|3185.33"

# refused_reports: tables of every shape a report may be given in, one a
# line: <name>~<fields>~<records joined by ";">~<status>~<the box's title>~
# <its lines, the report's path left out after the first, joined by
# "^">~<how the header is made: "backlink" for a table of a container,
# "short" for a record count one short of the records, "version04" and
# "version84" for those version bytes, "dbase7" for dBASE 7's layout, "slack"
# for a record a byte longer than its fields>. The tables of status 0
# convert, as they always have; where the title is "=<name>", to the
# declaration of the table of that earlier line.
refused_reports() {
  cat <<EOF_CASES
not-a-report~NAME:C:20 AMOUNT:N:10~Firm|100~1~Ошибка~$not_a_report^В таблице нет полей PERIOD, RIK, NP, TIN, S_NAR, S_DOX, S_TAXN, S_TAXP.^$not_created
no-period~RIK:N:4 NP:N:6 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12~2013|1|2987654321|1|1|1|1~1~Ошибка~$not_a_report^В таблице нет поля PERIOD.^$not_created
no-year~PERIOD:N:1 NP:N:6 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12~3|1|2987654321|1|1|1|1~1~Ошибка~$not_a_report^В таблице нет поля RIK.^$not_created
no-row-number~PERIOD:N:1 RIK:N:4 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12~3|2013|2987654321|1|1|1|1~1~Ошибка~$not_a_report^В таблице нет поля NP.^$not_created
no-tax-number~PERIOD:N:1 RIK:N:4 NP:N:6 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12~3|2013|1|1|1|1|1~1~Ошибка~$not_a_report^В таблице нет поля TIN.^$not_created
no-accrued~PERIOD:N:1 RIK:N:4 NP:N:6 TIN:C:10 S_DOX:N:12 S_TAXN:N:12 S_TAXP:N:12~3|2013|1|2987654321|1|1|1~1~Ошибка~$not_a_report^В таблице нет поля S_NAR.^$not_created
no-paid~PERIOD:N:1 RIK:N:4 NP:N:6 TIN:C:10 S_NAR:N:12 S_TAXN:N:12 S_TAXP:N:12~3|2013|1|2987654321|1|1|1~1~Ошибка~$not_a_report^В таблице нет поля S_DOX.^$not_created
no-tax-accrued~PERIOD:N:1 RIK:N:4 NP:N:6 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXP:N:12~3|2013|1|2987654321|1|1|1~1~Ошибка~$not_a_report^В таблице нет поля S_TAXN.^$not_created
no-tax-paid~PERIOD:N:1 RIK:N:4 NP:N:6 TIN:C:10 S_NAR:N:12 S_DOX:N:12 S_TAXN:N:12~3|2013|1|2987654321|1|1|1~1~Ошибка~$not_a_report^В таблице нет поля S_TAXP.^$not_created
lower-case-name~$(with_field PERIOD period:N:1)~$person1;$person2;$totals~1~Ошибка~$not_a_report^В таблице нет поля PERIOD.^Поле «period» есть, но имя поля пишется заглавными буквами, без пробелов: PERIOD.^$not_created
padded-name~$(with_field RIK +RIK:N:4)~$person1;$person2;$totals~1~Ошибка~$not_a_report^В таблице нет поля RIK.^Поле « RIK» есть, но имя поля пишется заглавными буквами, без пробелов: RIK.^$not_created
amount-as-float~$(with_field S_NAR S_NAR:F:12)~$person1;$person2;$totals~1~Ошибка~$not_a_report^Поле S_NAR имеет тип F, а в отчете 1ДФ оно числовое (тип N).^$make_again^$not_created
amount-as-text~$(with_field S_DOX S_DOX:C:12)~$person1;$person2;$totals~1~Ошибка~$not_a_report^Поле S_DOX имеет тип C, а в отчете 1ДФ оно числовое (тип N).^$make_again^$not_created
amount-as-date~$(with_field S_TAXN S_TAXN:D:8)~$person1;$person2;$totals~1~Ошибка~$not_a_report^Поле S_TAXN имеет тип D, а в отчете 1ДФ оно числовое (тип N).^$make_again^$not_created
amount-as-logical~$(with_field S_TAXP S_TAXP:L:1)~$person1;$person2;$totals~1~Ошибка~$not_a_report^Поле S_TAXP имеет тип L, а в отчете 1ДФ оно числовое (тип N).^$make_again^$not_created
period-as-text~$(with_field PERIOD PERIOD:C:1)~$person1;$person2;$totals~1~Ошибка~$not_a_report^Поле PERIOD имеет тип C, а в отчете 1ДФ оно числовое (тип N).^$make_again^$not_created
year-as-float~$(with_field RIK RIK:F:4)~$person1;$person2;$totals~1~Ошибка~$not_a_report^Поле RIK имеет тип F, а в отчете 1ДФ оно числовое (тип N).^$make_again^$not_created
row-number-as-text~$(with_field NP NP:C:6)~$person1;$person2;$totals~1~Ошибка~$not_a_report^Поле NP имеет тип C, а в отчете 1ДФ оно числовое (тип N).^$make_again^$not_created
row-number-of-no-width~$(with_field NP NP:N:0)~$person1;$person2;$totals~1~Ошибка~$not_a_report^Поле NP имеет длину 0: в нем нет места для числа.^$make_again^$not_created
no-records~$report_fields~~1~Ошибка~В отчете нет ни одной записи:^$not_created
damaged-row~$report_fields~$person1;3|2013|2|3012345678|8735.50|87#5,50xyz|1310.33|1310.33|101;$totals~1~Ошибка~$bad_number^Запись 2 (NP 2), поле S_DOX: «  87#5,50xyz».^$fix^$not_created
damaged-period~$report_fields~X|2013|1|2987654321|1|1|1|1|101;$totals~1~Ошибка~$bad_number^Запись 1 (NP 1), поле PERIOD: «X».^$fix^$not_created
damaged-year~$report_fields~3|2O13|1|2987654321|1|1|1|1|101;$totals~1~Ошибка~$bad_number^Запись 1 (NP 1), поле RIK: «2O13».^$fix^$not_created
damaged-totals~$report_fields~$person1;$person2;||100000||21235.50|21235.50|3185,33|3185.33~1~Ошибка~$bad_number^Запись 3 (NP 100000), поле S_TAXN: «     3185,33».^$fix^$not_created
comma~$report_fields~3|2013|1|2987654321|12,50|12.50|1.88|1.88|101;$totals~1~Ошибка~$bad_number^Запись 1 (NP 1), поле S_NAR: «       12,50».^$fix^$not_created
asterisks~$report_fields~$person1;3|2013|2|3012345678|8735.50|8735.50|1310.33|************|101;$totals~1~Ошибка~$bad_number^Запись 2 (NP 2), поле S_TAXP: «************».^$fix^$not_created
letters~$report_fields~$person1;3|2013|2|3012345678|8735.50|8735.50|1310.33|1310.33|1O1;$totals~1~Ошибка~$bad_number^Запись 2 (NP 2), поле OZN_DOX: «1O1».^$fix^$not_created
zero-byte-inside~$report_fields~$person1;3|2013|2|3012345678|8735.50|   12@500.00|1310.33|1310.33|101;$totals~1~Ошибка~$bad_number^Запись 2 (NP 2), поле S_DOX: «   12¤500.00».^$fix^$not_created
zero-bytes-before~$report_fields~$person1;$person2;||100000||21235.50|@@@ 21235.50|3185.33|3185.33~1~Ошибка~$bad_number^Запись 3 (NP 100000), поле S_DOX: «¤¤¤ 21235.50».^$fix^$not_created
control-bytes~$report_fields~$person1;3|2013|2|3012345678|8735.50|%[2J8735.50|1310.33|1310.33|101;$totals~1~Ошибка~$bad_number^Запись 2 (NP 2), поле S_DOX: « ¤[2J8735.50».^$fix^$not_created
infinite~$report_fields~$person1;3|2013|2|3012345678|8735.50|1e999|1310.33|1310.33|101;$totals~1~Ошибка~$bad_number^Запись 2 (NP 2), поле S_DOX: «       1e999».^Число не помещается в поле.^$fix^$not_created
too-long-written-out~$report_fields~$person1;$person2;||100000||1e300|21235.50|3185.33|3185.33~1~Ошибка~$bad_number^Запись 3 (NP 100000), поле S_NAR: «       1e300».^Число не помещается в поле.^$fix^$not_created
blank-record~$report_fields~$person1;|;$person2;$totals~1~Ошибка~$wrong_record^Запись 2, поле NP: «      ».^$row_rule^$fix^$not_created
blank-last-record~$report_fields~$person1;$person2;$totals;|~1~Ошибка~$wrong_record^Запись 4, поле NP: «      ».^$row_rule^$fix^$not_created
short-record-count~$report_fields~$person1;$person2;$totals~1~Ошибка~$wrong_record^Запись 2 (NP 2) последняя, но это не итоговая запись: отчет 1ДФ кончается служебной записью с итогами (NP больше 99990).^$make_again^$not_created~short
row-number-1.5~$report_fields~$person1;3|2013|1.5|3012345678|8735.50|8735.50|1310.33|1310.33|101;$totals~1~Ошибка~$wrong_record^Запись 2 (NP 1.5), поле NP: «   1.5».^$row_rule^$fix^$not_created
row-number-0~$report_fields~$person1;3|2013|0|3012345678|8735.50|8735.50|1310.33|1310.33|101;$totals~1~Ошибка~$wrong_record^Запись 2 (NP 0), поле NP: «     0».^$row_rule^$fix^$not_created
row-number-negative~$report_fields~$person1;3|2013|-2|3012345678|8735.50|8735.50|1310.33|1310.33|101;$totals~1~Ошибка~$wrong_record^Запись 2 (NP -2), поле NP: «    -2».^$row_rule^$fix^$not_created
row-number-twice~$report_fields~$person1;3|2013|1|3012345678|8735.50|8735.50|1310.33|1310.33|101;$totals~1~Ошибка~$wrong_record^Запись 2 (NP 1): тот же номер строки NP, что у записи 1.^$fix^$not_created
period-7~$report_fields~7|2013|1|2987654321|12500.00|12500.00|1875.00|1875.00|101;$person2;$totals~1~Ошибка~$wrong_record^Запись 1 (NP 1), поле PERIOD: «7».^Квартал PERIOD должен быть целым числом от 1 до 4.^$fix^$not_created
year-13~$report_fields~3|13|1|2987654321|12500.00|12500.00|1875.00|1875.00|101;$person2;$totals~1~Ошибка~$wrong_record^Запись 1 (NP 1), поле RIK: «  13».^Год RIK должен быть целым числом из четырех цифр.^$fix^$not_created
deleted-person~$report_fields~$person1;*$person2;$totals~1~Ошибка~$wrong_record^Запись 2 (NP 2) помечена как удаленная.^$deleted_rule^$not_created
deleted-totals~$report_fields~$person1;$person2;*$totals~1~Ошибка~$wrong_record^Запись 3 (NP 100000) помечена как удаленная.^$deleted_rule^$not_created
tax-number-as-number~$(with_field TIN TIN:N:10)~$person1;$person2;$totals~1~Ошибка~$not_a_report^Поле TIN имеет тип N, а в отчете 1ДФ оно текстовое (тип C): из числа налоговый номер выходит без ведущего нуля или с дробной частью .00.^Если отчет сохранен из электронной таблицы, задайте столбцу TIN текстовый формат $in_sheet^$not_created
hire-date-as-number~$report_fields D_PRIYN:N:8~$person1|20130715;$person2;$totals~1~Ошибка~$not_a_report^Поле D_PRIYN имеет тип N, а в отчете 1ДФ это дата (тип D) или текст ГГГГММДД (тип C).^Если отчет сохранен из электронной таблицы, задайте столбцу D_PRIYN формат даты $in_sheet^$not_created
hire-date-with-dashes~$report_fields D_PRIYN:C:10~$person1|2013-07-15;$person2;$totals~1~Ошибка~$wrong_record^Запись 1 (NP 1), поле D_PRIYN: «2013-07-15».^$date_rule^$fix^$not_created
hire-date-with-points~$report_fields D_PRIYN:C:10~$person1|15.07.2013;$person2;$totals~1~Ошибка~$wrong_record^Запись 1 (NP 1), поле D_PRIYN: «15.07.2013».^$date_rule^$fix^$not_created
leaving-date-of-zeros~$report_fields D_ZVILN:D:8~$person1;$person2|00000000;$totals~1~Ошибка~$wrong_record^Запись 2 (NP 2), поле D_ZVILN: «00000000».^$date_rule^$fix^$not_created
hire-date-31-february~$report_fields D_PRIYN:D:8~$person1|20130231;$person2;$totals~1~Ошибка~$wrong_record^Запись 1 (NP 1), поле D_PRIYN: «20130231».^$date_rule^$fix^$not_created
blank-tax-number~$report_fields~$person1;3|2013|2||8735.50|8735.50|1310.33|1310.33|101;$totals~1~Ошибка~$wrong_record^Запись 2 (NP 2), поле TIN: «          ».^$tin_rule^$fix^$not_created
short-tax-number~$report_fields~$person1;3|2013|2|30123456|8735.50|8735.50|1310.33|1310.33|101;$totals~1~Ошибка~$wrong_record^Запись 2 (NP 2), поле TIN: «30123456  ».^$tin_rule^$fix^$not_created
blank-income-code~$report_fields~$person1;3|2013|2|3012345678|8735.50|8735.50|1310.33|1310.33|;$totals~1~Ошибка~$wrong_record^Запись 2 (NP 2), поле OZN_DOX: «   ».^$income_code_rule^$fix^$not_created
income-code-0~$report_fields~$person1;3|2013|2|3012345678|8735.50|8735.50|1310.33|1310.33|0;$totals~1~Ошибка~$wrong_record^Запись 2 (NP 2), поле OZN_DOX: «  0».^$income_code_rule^$fix^$not_created
fields-short-of-record~$report_fields~$person1;$person2;$totals~1~Ошибка~Таблица DBF повреждена:^Байт в записи по заголовку: 74, а поля вместе с признаком удаления занимают 73: нельзя сказать, где в записи какое поле.^$make_again^$not_created~slack
dbase-7~$report_fields~$person1;$person2;$totals~1~Fatal error~Can't open DBF file!^Это таблица dBASE II или dBASE 7, а программа читает таблицы dBASE III, dBASE IV и FoxPro. Сохраните отчет в одном из этих форматов.~dbase7
blank-cell~$report_fields~$person1;3|2013|2|3012345678||8735.50|1310.33|1310.33|101;$totals~0~~
exponent~$report_fields~$person1;3|2013|2|3012345678|8.7355E3|8735.50|1310.33|1310.33|101;$totals~0~~
zero-bytes-after~$report_fields~$person1;3|2013|2|3012345678|8735.50@@@@|8735.50|1310.33|1310.33|101;$totals~0~~
container-backlink~$report_fields~$person1;$person2;$totals~0~~~backlink
report~$report_fields~$person1;$person2;$totals~0~~
hire-date~$report_fields D_PRIYN:D:8 D_ZVILN:C:8~$person1|20130715|20130930;$person2||;$totals~0~~
level-4-version~$report_fields~$person1;$person2;$totals~0~=report~~version04
level-4-memo-version~$report_fields~$person1;$person2;$totals~0~=report~~version84
long-text-before-row-number~$noted_fields~$noted_records~0~=report~
service-blanks~$report_fields~$person1;$person2;||99997;$totals~0~~
service-asterisks~$report_fields~$person1;$person2;|****|99997|**********|************|************|************|************|***;||100000||21235.50|21235.50|3185.33|3185.33|***~0~=service-blanks~
EOF_CASES
}

# make_case_report <file> <fields> <records joined by ";"> [<how>]: the
# table of a line of refused_reports.
make_case_report() {
  local rows
  IFS=';' read -r -a rows <<<"$3"
  case ${4:-} in
    backlink) dbf_version=30 dbf_backlink='..\data\payroll.dbc' make_dbf "$1" "$2" "${rows[@]}" ;;
    version04 | version84) dbf_version=${4#version} make_dbf "$1" "$2" "${rows[@]}" ;;
    slack)
      # Every record a byte longer than its fields, the header saying so.
      make_dbf "$1" "$2" "${rows[@]}"
      python3 - "$1" <<'PY'
import struct, sys
image = bytearray(open(sys.argv[1], "rb").read())
count, header, length = struct.unpack_from("<IHH", image, 4)
records = [image[header + i * length:header + (i + 1) * length] + b" " for i in range(count)]
struct.pack_into("<H", image, 10, length + 1)
open(sys.argv[1], "wb").write(image[:header] + b"".join(records) + b"\x1a")
PY
      ;;
    dbase7)
      # dBASE 7's header: a language driver's name and descriptors of 48
      # bytes from offset 68.
      make_dbf "$1" "$2" "${rows[@]}"
      python3 - "$1" <<'PY'
import struct, sys
image = open(sys.argv[1], "rb").read()
header = struct.unpack_from("<H", image, 8)[0]
fields = [image[at:at + 32] for at in range(32, header - 1, 32)]
out = bytearray(image[:32]) + b"DBWINUS0".ljust(32, b"\0") + bytes(4)
for field in fields:
    out += field[:11].ljust(32, b"\0") + field[11:12] + field[16:18] + bytes(13)
out += b"\r"
out[0] = 0x04
struct.pack_into("<H", out, 8, len(out))
open(sys.argv[1], "wb").write(out + image[header:])
PY
      ;;
    short)
      make_dbf "$1" "$2" "${rows[@]}"
      printf "$(le 4 $((${#rows[@]} - 1)))" | dd of="$1" bs=1 seek=4 conv=notrunc status=none
      ;;
    *) make_dbf "$1" "$2" "${rows[@]}" ;;
  esac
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
