# Sourced by the tests that run a program on what a path given as the second
# argument may hold: a declaration (an XML document whose first element is
# DECLAR) or an empty file gives way to the new declaration; anything else,
# other XML among it, stays as it is, byte for byte, and the box says why. Two files dropped on the program at once arrive as a
# report and such a path. Needs $src set.

# An earlier declaration at a path: the only file, with an empty one, that a
# declaration takes the place of.
older="<DECLAR>older declaration</DECLAR>"

# The reasons the error box gives for what does not give way.
dbf_table_reason="По этому пути находится таблица DBF. Программа переводит один отчет за раз: перетаскивайте на значок программы каждый отчет отдельно."
not_declaration_reason="По этому пути находится файл, который не является декларацией. Программа заменяет только прежнюю декларацию или пустой файл."
unreadable_reason="Не могу прочитать файл по этому пути, чтобы проверить, что это декларация: нет прав на чтение, или он открыт в другой программе."
not_a_file_reason="По этому пути находится папка или устройство, а не файл."

# The cases, "<file name>:<replaced, or the reason it stays>", each made by
# make_named_target. The file that cannot be read is made in each system's
# own way by the test.
named_path_cases=(
  "decl.xml:replaced" "empty.xml:replaced" "bom.xml:replaced"
  "bare.xml:replaced" "commented.xml:replaced"
  "notes.txt:$not_declaration_reason" "salary.xlsx:$not_declaration_reason"
  "paper.pdf:$not_declaration_reason" "todo.txt:$not_declaration_reason"
  "page.html:$not_declaration_reason" "drawing.svg:$not_declaration_reason"
  "workbook.xml:$not_declaration_reason" "app.config:$not_declaration_reason"
  "schema.xsd:$not_declaration_reason" "utf16.xml:$not_declaration_reason"
  "second.dbf:$dbf_table_reason" "wide.dbf:$dbf_table_reason"
  "dbase7.dbf:$dbf_table_reason" "huge.dbf:$dbf_table_reason" "short.dbf:$dbf_table_reason"
)

# le <width> <number>: the number's <width> bytes, little-endian, as printf
# escapes.
le() {
  local i
  for ((i = 0; i < $1; i++)); do printf '\\x%02x' $(($2 >> (8 * i) & 255)); done
}

# dbf_table <path> <version> <records> <header length> <record length> <size>:
# a table's header as another program writes it, one field's descriptor,
# then zeros up to <size> bytes (a sparse file where that is large).
dbf_table() {
  printf "$(le 1 "$2")\\x7e\\x0c\\x10$(le 4 "$3")$(le 2 "$4")$(le 2 "$5")" >"$1"
  head -c 20 /dev/zero >>"$1"
  printf 'NAME\0\0\0\0\0\0\0C' >>"$1"
  head -c 20 /dev/zero >>"$1"
  printf '\r' >>"$1"
  truncate -s "$6" "$1"
}

# make_named_target <file name> <path>: the case's file at <path>.
make_named_target() {
  case $1 in
    decl.xml) printf '<?xml version="1.0" encoding="windows-1251"?>\r\n<DECLAR>older</DECLAR>\r\n' >"$2" ;;
    empty.xml) : >"$2" ;;
    bom.xml) printf '\xef\xbb\xbf\r\n \t<DECLAR>older</DECLAR>\r\n' >"$2" ;;
    # A declaration without the XML declaration line; one after a byte-order
    # mark, the line, a comment and a processing instruction.
    bare.xml) printf '<DECLAR xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\r\n</DECLAR>\r\n' >"$2" ;;
    commented.xml)
      printf '\xef\xbb\xbf<?xml version="1.0" encoding="windows-1251"?>\r\n<!-- 1DF, <DRAFT> -->\r\n' >"$2"
      printf '<?xml-stylesheet type="text/xsl" href="1df.xsl"?>\r\n<DECLAR>older</DECLAR>\r\n' >>"$2" ;;
    # XML, or text that looks like it, that is no declaration.
    todo.txt) printf '<<< TODO: сверить с 1ДФ\r\n' >"$2" ;;
    page.html) printf '<!DOCTYPE html>\r\n<html><head><title>1ДФ</title></head><body></body></html>\r\n' >"$2" ;;
    drawing.svg) printf '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>\n' >"$2" ;;
    workbook.xml)
      printf '<?xml version="1.0"?>\r\n<?mso-application progid="Excel.Sheet"?>\r\n' >"$2"
      printf '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet">\r\n</Workbook>\r\n' >>"$2" ;;
    app.config) printf '\xef\xbb\xbf<?xml version="1.0" encoding="utf-8"?>\r\n<configuration>\r\n</configuration>\r\n' >"$2" ;;
    schema.xsd) printf '<?xml version="1.0"?>\n<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema"><xs:element name="DECLAR"/></xs:schema>\n' >"$2" ;;
    # A declaration saved as UTF-16, which is not what OPZ imports.
    utf16.xml) printf '\xff\xfe<\0D\0E\0C\0L\0A\0R\0/\0>\0' >"$2" ;;
    notes.txt) printf 'Зарплата за IV квартал\r\n' >"$2" ;;
    salary.xlsx) { printf 'PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00'; printf '[Content_Types].xml'; } >"$2" ;;
    paper.pdf) printf '%%PDF-1.4\n%%\xe2\xe3\xcf\xd3\n1 0 obj\n' >"$2" ;;
    second.dbf) cp "$src/examples/report.dbf" "$2" ;;
    # Beyond what the reader opens: a FoxPro record of 40,001 bytes, a
    # dBASE 7 header of 700 fields, 2.2 GB of records, records missing.
    wide.dbf) dbf_table "$2" 0x30 1 $((32 + 32 + 1)) 40001 $((65 + 40001)) ;;
    dbase7.dbf) dbf_table "$2" 0x04 1 $((68 + 48 * 700 + 1)) 700 $((68 + 48 * 700 + 1 + 700)) ;;
    huge.dbf) dbf_table "$2" 0x03 220000000 65 10 2200000066 ;;
    short.dbf) dbf_table "$2" 0x03 1000 65 11 $((65 + 11 * 3)) ;;
    *) echo "$older" >"$2" ;;
  esac
}

# identity <path>: what tells that a file stayed as it was: its bytes' digest,
# or for a file of gigabytes its inode, size and time of change.
identity() {
  if (($(stat -c %s "$1") > (64 << 20))); then
    stat -c '%i %s %Z' "$1"
  else
    sha256sum <"$1"
  fi
}
