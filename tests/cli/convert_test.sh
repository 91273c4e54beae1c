#!/usr/bin/env bash
# Whole-file round trips through the headless converter: tabulon --convert IN OUT [--values|--display].
set -u
tabulon="$(realpath "$1")"
work="$(mktemp -d)"
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
failures=0
checks=0
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
check() {  # name expected-file actual-file
  checks=$((checks + 1))
  if ! cmp -s "$2" "$3"; then
    fail "$1"; echo "expected:"; cat -A "$2"; echo "got:"; cat -A "$3"
  fi
}
bom=$'\xef\xbb\xbf'
# convert_case NAME INPUT EXPECTED [ARGS...]: converts the CSV text INPUT with ARGS and compares the CSV written
# with EXPECTED (after the byte-order mark the writer puts first). The input stays as NAME.csv, spaces made "_".
convert_case() {
  local name="$1" input="$2" expected="$3" stem="${1// /_}"
  shift 3
  printf '%s' "$input" > "$stem.csv"
  "$tabulon" --convert "$stem.csv" "$stem.out.csv" "$@" || fail "convert: $name"
  printf '%s%s' "$bom" "$expected" > "$stem.expected.csv"
  check "$name" "$stem.expected.csv" "$stem.out.csv"
}

printf '1,2,=A1+B1\nx,=LEN(A2),=1/0\n"a,b",3.5,=SUM(A1:B2)\n' > in.csv

# Values: numbers in shortest form, texts as they are, errors as their error values (#ERR: and the type where none fits).
"$tabulon" --convert in.csv values.csv --values || fail "convert --values"
printf '%s1,2,3\r\nx,1,#DIV/0!\r\n"a,b",3.5,4\r\n' "$bom" > expected.csv
check "values" expected.csv values.csv

# Formulas survive CSV -> TBBIN -> CSV unchanged.
"$tabulon" --convert in.csv sheet.tbbin || fail "convert to TBBIN"
"$tabulon" --convert sheet.tbbin back.csv || fail "convert from TBBIN"
printf '%s1,2,=A1+B1\r\nx,=LEN(A2),=1/0\r\n"a,b",3.5,=SUM(A1:B2)\r\n' "$bom" > expected_back.csv
check "tbbin round trip" expected_back.csv back.csv

# Numbers computed by --values are written as a typed number would be: plain from 0.0001 to below 1e16.
convert_case "values in plain notation" $'100000,=A1*1,=1/10000,=1/100000,=10^16\n' \
  $'100000,100000,0.0001,1e-05,1e+16\r\n' --values

# One-column files stay one column: a date's dashes and a minus sign are no delimiters.
convert_case "one column of dates" $'date\n2024-01-15\n2024-02-01\n' $'date\r\n2024-01-15\r\n2024-02-01\r\n'
convert_case "one column of signed numbers" $'amount\n-5\n-7\n' $'amount\r\n-5\r\n-7\r\n' --values

# --delimiter sets the separator of CSV input and output: one character or the word tab.
convert_case "semicolon delimiter" $'a;b,c\n1;=A2*2\n' $'a;b,c\r\n1;2\r\n' --values --delimiter ';'
convert_case "tab delimiter" $'x,y\tz\n' $'x,y\tz\r\n' --delimiter tab
checks=$((checks + 2))
if "$tabulon" --convert semicolon_delimiter.csv bad.csv --delimiter ab 2> err.txt; then fail "two-character delimiter accepted"; fi
if "$tabulon" --convert semicolon_delimiter.csv bad.csv --delimiter 2> err.txt; then fail "delimiter without a character accepted"; fi

# Errors: a message on standard error and a non-zero exit code; no output file.
checks=$((checks + 3))
if "$tabulon" --convert missing.csv out.csv 2> err.txt; then fail "missing input accepted"; fi
grep -q "missing.csv" err.txt || fail "no message naming the missing file"
[ -e out.csv ] && fail "output written for a missing input"
checks=$((checks + 1))
if "$tabulon" --convert in.csv 2> err.txt; then fail "one file accepted"; fi

# XLS: formulas survive CSV -> XLS -> CSV; values are computed from the workbook.
"$tabulon" --convert in.csv book.xls || fail "convert to XLS"
"$tabulon" --convert book.xls xls_back.csv || fail "convert from XLS"
check "xls round trip" expected_back.csv xls_back.csv
"$tabulon" --convert book.xls xls_values.csv --values || fail "convert XLS --values"
check "xls values" expected.csv xls_values.csv

# A workbook of two sheets: --sheet picks one by number or name, %n and %s write every sheet.
two_sheets=$(/usr/bin/python3 - "$work" <<'PY' 2>/dev/null
import sys, os
try:
    import xlwt
except ImportError:
    sys.exit(1)
book = xlwt.Workbook()
a = book.add_sheet("First")
a.write(0, 0, 1.5)
a.write(0, 1, xlwt.Formula("A1*2"))
b = book.add_sheet("Second")
b.write(0, 0, "hello")
b.write(1, 0, 7)
book.save(os.path.join(sys.argv[1], "two.xls"))
print("yes")
PY
)
if [ "$two_sheets" = yes ]; then
  printf '%s1.5,3\r\n' "$bom" > first_values.csv
  printf '%shello\r\n7\r\n' "$bom" > second_values.csv
  "$tabulon" --convert two.xls 'out_%n.csv' --values || fail "convert with %n"
  check "%n first sheet" first_values.csv out_1.csv
  check "%n second sheet" second_values.csv out_2.csv
  "$tabulon" --convert two.xls 'named_%s.csv' --values || fail "convert with %s"
  check "%s second sheet" second_values.csv named_Second.csv
  "$tabulon" --convert two.xls pick2.csv --values --sheet 2 || fail "--sheet 2"
  check "--sheet by number" second_values.csv pick2.csv
  "$tabulon" --convert two.xls pickname.csv --values --sheet second || fail "--sheet by name"
  check "--sheet by name" second_values.csv pickname.csv
  "$tabulon" --convert two.xls default.csv --values || fail "default sheet"
  check "the sheet the file opens on" first_values.csv default.csv
  checks=$((checks + 2))
  if "$tabulon" --convert two.xls nothere.csv --sheet 3 2> err.txt; then fail "--sheet 3 accepted"; fi
  grep -q "no sheet 3" err.txt || fail "no message for a missing sheet"
  # tabulon's own .xls of that workbook holds both sheets.
  "$tabulon" --convert two.xls copy.xls || fail "XLS to XLS"
  "$tabulon" --convert copy.xls copy_%n.csv --values || fail "copy to CSV"
  check "XLS copy, first sheet" first_values.csv copy_1.csv
  check "XLS copy, second sheet" second_values.csv copy_2.csv
else
  echo "skipped: the two-sheet cases need python3 with xlwt"
fi
checks=$((checks + 3))
if "$tabulon" --convert in.csv out.csv --sheet 2> err.txt; then fail "--sheet without a value accepted"; fi
"$tabulon" --help | grep -q -- "--sheet N|NAME" || fail "--help does not show --sheet"
"$tabulon" --help | grep -q -- "%n" || fail "--help does not show %n"

# A file a running window has open as its document is not written over: the converter says so
# and exits non-zero. The window runs offscreen, with its settings in the work folder.
"$tabulon" --convert in.csv held.tbbin || fail "convert to the file to hold"
: > answers.txt
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work" TABULON_DIALOG_ANSWERS="$work/answers.txt" \
  "$tabulon" held.tbbin > /dev/null 2>&1 &
holder=$!
refused=no
for _ in $(seq 240); do  # until the window has opened the file
  if ! "$tabulon" --convert in.csv held.tbbin 2> err.txt; then refused=yes; break; fi
  sleep 0.25
done
checks=$((checks + 4))
[ "$refused" = yes ] || fail "a file held by a running window was written over"
grep -q "held.tbbin" err.txt && grep -q "in use" err.txt || { fail "no in-use message naming the file"; cat err.txt; }
cp held.tbbin held_before.tbbin
if "$tabulon" --convert sheet.tbbin held.tbbin 2> err.txt; then fail "written over the held file"; fi
cmp -s held.tbbin held_before.tbbin || fail "the held file changed"
kill "$holder"; wait "$holder" 2>/dev/null; holder=""
checks=$((checks + 1))
"$tabulon" --convert sheet.tbbin held.tbbin || fail "the file is not free once the window has ended"

# Files made by other programs: frozen panes keep every row and column; a multi-line cell is one
# quoted field that another program's CSV reader reads as one cell.
frozen=$(/usr/bin/python3 - "$work" <<'PY' 2>/dev/null
import sys, os
try:
    import xlwt
except ImportError:
    sys.exit(1)
for rows, cols in ((1, 2), (3, 3)):
    book = xlwt.Workbook()
    s = book.add_sheet("Frozen")
    for r in range(4):
        for c in range(4):
            s.write(r, c, "r%dc%d" % (r, c))
    s.set_panes_frozen(True)
    s.set_horz_split_pos(rows)
    s.set_vert_split_pos(cols)
    book.save(os.path.join(sys.argv[1], "frozen%d%d.xls" % (rows, cols)))
print("yes")
PY
)
if [ "$frozen" = yes ]; then
  printf '%sr0c0,r0c1,r0c2,r0c3\r\nr1c0,r1c1,r1c2,r1c3\r\nr2c0,r2c1,r2c2,r2c3\r\nr3c0,r3c1,r3c2,r3c3\r\n' "$bom" > frozen_expected.csv
  for f in frozen12 frozen33; do
    "$tabulon" --convert "$f.xls" "$f.csv" || fail "convert $f.xls"
    check "$f: every row and column" frozen_expected.csv "$f.csv"
  done
else
  echo "skipped: the frozen-pane cases need python3 with xlwt"
fi
printf '"two\r\nlines",x\r\nold\x0bstyle,"a,b"\r\n' > multiline.csv
"$tabulon" --convert multiline.csv multiline_out.csv || fail "convert multi-line cells"
checks=$((checks + 1))
read_back=$(/usr/bin/python3 -c 'import csv, sys; print(list(csv.reader(open(sys.argv[1], encoding="utf-8-sig", newline=""))))' multiline_out.csv)
[ "$read_back" = "[['two\\r\\nlines', 'x'], ['old\\r\\nstyle', 'a,b']]" ] || fail "multi-line cells read by python's csv: $read_back"

# The only copy is not replaced: an output that is the input needs --force; a FIFO is never replaced.
printf '1,=A1*2\n' > only.csv
cp only.csv only_before.csv
checks=$((checks + 6))
if "$tabulon" --convert only.csv only.csv --values 2> err.txt; then fail "the input was written over without --force"; fi
grep -q -- "--force" err.txt || fail "no hint at --force: $(cat err.txt)"
cmp -s only.csv only_before.csv || fail "the input changed"
"$tabulon" --convert only.csv ./only.csv --values --force || fail "--force refused"
printf '%s1,2\r\n' "$bom" > only_values.csv
cmp -s only.csv only_values.csv || fail "--force did not write the values"
mkfifo pipe.csv
if "$tabulon" --convert in.csv pipe.csv --force 2> err.txt; then fail "a FIFO was written"; fi
[ -p pipe.csv ] || fail "the FIFO was replaced"
"$tabulon" --help | grep -q -- "--force" || fail "--help does not show --force"

# Formulas an .XLS file cannot hold go as "//=" texts, as the window writes them, and the user is told.
printf '5,"=IF(GT(A1,0),1,2)","=EQ(A1,5)",=SUM(undefinedname),=Sheet9!A1,=A1*2\n' > kept.csv
checks=$((checks + 4))
"$tabulon" --convert kept.csv kept.xls 2> err.txt || fail "convert formulas to XLS"
grep -q "4 formulas could not be written as formulas" err.txt || fail "no count of formulas kept as texts: $(cat err.txt)"
texts=$(/usr/bin/python3 -c 'import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); print([s.cell_value(0, c) for c in range(1, 5)])' kept.xls 2>&1)
[ "$texts" = "['//=IF(GT(A1,0),1,2)', '//=EQ(A1,5)', '//=SUM(undefinedname)', '//=Sheet9!A1']" ] || fail "texts in the file: $texts"
"$tabulon" --convert kept.xls kept_back.csv || fail "convert the XLS back"
printf '%s5,"=IF(GT(A1,0),1,2)","=EQ(A1,5)",=SUM(undefinedname),=Sheet9!A1,=A1*2\r\n' "$bom" > kept_expected.csv
check "formulas kept as texts come back" kept_expected.csv kept_back.csv

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
