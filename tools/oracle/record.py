#!/usr/bin/env python3
"""Records the oracle table of the string, date and time, financial, lookup
and database functions from an independent spreadsheet engine (LibreOffice Calc, run
headless), and writes tests/functions/oracle/functions.tsv.

Run on request only (CI checks the recorded table, it never runs this):

    apt-get install -y libreoffice-calc-nogui
    python3 tools/oracle/record.py

Each case is written twice: as our formula code (the test assembler's
source, run by tests/functions/oracle_test.cpp) and as the other engine's
formula. The other engine differs in ways that the mapping below hides:

  positions     ours count from 0, the other engine's from 1: MID, REPLACE
                and FIND get start + 1, and FIND's result is taken - 1.
  dates         ours count from 1 January 1900 = 1 with 1900 a leap year;
                the other engine counts from 1899-12-30 = 0 without a 29
                February 1900. From 1 March 1900 (61) the two agree; before
                it the other engine's serial is one more. Serial arguments
                are mapped before they are written, serial results after
                they are read. Years are given and read as year - 1900.
  payments      ours are positive for a positive principal; the other
                engine's PMT, PV and FV give the opposite sign, so they
                are negated.
  argument order  PMT(principal, rate, term) is PMT(rate; term; principal);
                PV and FV likewise with the payment; RATE(fv, pv, term) is
                RRI(term; pv; fv); TERM(payment, rate, fv) is
                NPER(rate; -payment; 0; fv); CTERM(rate, fv, pv) is
                NPER(rate; 0; -pv; fv); IRR(guess, range) is
                IRR(range; guess); STRING(x, n) is FIXED(x; n; 1);
                REPEAT is REPT, LENGTH is LEN; EXACT's truth value is * 1.
  errors        every error value of the other engine is ERR, except #N/A,
                which is NA. A result that refers to a blank cell is 0.
  tables        a lookup or database case brings a small sheet (the grid):
                ours at A1, the other engine's on a sheet of its own (G<n>),
                named in its formula. Offsets count from 0 here and from 1
                there: VLOOKUP(x, range, offset) is VLOOKUP(x; range;
                offset+1; 1), or with 0 (exact) for a text key, whose
                position (offset 0) is MATCH(x; first column; 0) - 1;
                INDEX(range, column, row) is INDEX(range; row+1; column+1);
                COLS is COLUMNS; @@ is INDIRECT. Database fields count from
                0 here: DSUM(input, field, criteria) is DSUM(input; field+1;
                criteria); DCOUNT counts every non-blank cell, as DCOUNTA;
                DVAR and DSTD are the population forms DVARP and DSTDEVP.
                The other engine reads criteria with wildcards; a criteria
                formula here ("+B2>2") is its comparison text (">2"); a grid
                cell that differs between the two is written ours|theirs.

Where our rule and the other engine disagree on purpose (the 1900 leap
day, the date range, results cut at 240 characters, rounding to the
second, blank cells as periods), the case carries our value and says why
in the note column; the other engine's own result stays in its column.

Table columns (tab separated, one case a line, a header line first):
  call      our formula code
  cells     range contents for NPV and IRR: values for A1, A2, ... joined
            by ";" (an empty item is a blank position); or "g:" and a grid
            from A1: rows joined by "|", cells by ";", a label as s:<text>
  expected  n:<number> (any number kind; "~t" behind it: within t), s:<text>,
            NA or ERR
  engine    the other engine's formula
  recorded  the other engine's result, mapped back, in the expected form
  note      why expected differs from recorded (empty when they agree)

Texts escape the tab, backslash and bytes outside 32..126 as \\xNN.
"""

import csv
import math
import os
import shutil
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "tests", "functions", "oracle", "functions.tsv")

# ---------------------------------------------------------------------------
# Arguments: each knows its form in our code and in the other engine.


class Arg:
    def __init__(self, ours, theirs):
        self.ours = ours
        self.theirs = theirs


def S(text):
    return Arg("Str '" + text.replace("'", "''") + "'",
               '"' + text.replace('"', '""') + '"')


def I(n):
    if -32768 <= n <= 32767:
        return Arg("Int %d" % n, "%d" % n)
    return Arg("Long %d" % n, "%d" % n)


def R(x):
    return Arg("Real %r" % x, "%r" % x)


def Serial(s):
    """A date serial: the other engine's count is one more before March 1900."""
    return Arg("Long %d" % s if s > 32767 else "Int %d" % s, "%r" % their_serial(s))


def their_serial(s):
    return s + 1 if s < 61 else s


def our_serial(v):
    return v - 1 if v < 61 else v


NA = Arg("@NA", "NA()")


def encode_text(text):
    out = []
    for ch in text:
        c = ord(ch)
        if ch == "\\" or ch == "\t" or c < 32 or c > 126:
            out.append("\\x%02X" % (c & 0xFF))
        else:
            out.append(ch)
    return "".join(out)

# ---------------------------------------------------------------------------
# Cases


class Case:
    def __init__(self, ours, theirs, cells="", result=None, override=None, note="",
                 tolerance=None, grid=None):
        self.tolerance = tolerance              # absolute, where iterations stop early
        self.grid = grid                        # rows of cells for a sheet of its own
        self.ours = ours
        self.theirs = theirs
        self.cells = cells
        self.result = result or (lambda v: v)   # maps the other engine's number back
        self.override = override                # our expected value, or None
        self.note = note


cases = []


def call(fn, args, template, result=None, override=None, note=""):
    ours = " ".join(a.ours for a in args) + " " + fn
    theirs = template.format(*[a.theirs for a in args])
    cases.append(Case(ours, theirs, "", result, override, note))


def minus_one(v):
    return v - 1


# Strings ------------------------------------------------------------------

words = ["abcdef", "abc", "", "Hello, World", "a", "  spaced  out  "]
for w in words:
    call("@LENGTH", [S(w)], "LEN({0})")
    for start in [0, 1, 2, 3, 6, -1]:
        for count in [0, 1, 3, 99]:
            call("@MID", [S(w), I(start), I(count)], "MID({0};{1}+1;{2})")
    for count in [0, 1, 2, 5, 100000, -1]:
        call("@LEFT", [S(w), I(count)], "LEFT({0};{1})")
        call("@RIGHT", [S(w), I(count)], "RIGHT({0};{1})")
    for op, lo in [("@UPPER", "UPPER"), ("@LOWER", "LOWER"), ("@PROPER", "PROPER"),
                   ("@TRIM", "TRIM")]:
        call(op, [S(w)], lo + "({0})")

for text in ["mary ANN 2nd", "o'neil mcx-ray", "ALL CAPS", "x1y2z3", "  a   b  ", "3rd-PARTY"]:
    for op, lo in [("@UPPER", "UPPER"), ("@LOWER", "LOWER"), ("@PROPER", "PROPER"),
                   ("@TRIM", "TRIM"), ("@CLEAN", "CLEAN"), ("@LENGTH", "LEN")]:
        call(op, [S(text)], lo + "({0})")
call("@CLEAN", [Arg("Str 'a' Int 1 @CHAR Concat Str 'b' Concat", 'CONCATENATE("a";CHAR(1);"b")')],
     "CLEAN({0})")

for s, start, count, new in [("abcdef", 2, 2, "XYZ"), ("abc", 10, 0, "d"), ("abc", 0, 0, ">"),
                             ("abc", 1, 50, ""), ("abc", 3, 0, "!"), ("abcdef", 0, 6, "z"),
                             ("abc", -1, 0, "d"), ("abc", 0, -1, "d")]:
    call("@REPLACE", [S(s), I(start), I(count), S(new)], "REPLACE({0};{1}+1;{2};{3})")

for search, s, start in [("b", "abcb", 0), ("b", "abcb", 2), ("b", "abcb", 4), ("B", "abc", 0),
                         ("bc", "abcbc", 2), ("c", "abc", 2),
                         ("x", "abc", 0), ("a", "abc", -1), ("abc", "abc", 0),
                         ("abcd", "abc", 0), ("ab", "ab ab", 1)]:
    call("@FIND", [S(search), S(s), I(start)], "FIND({0};{1};{2}+1)", minus_one)
for start in [0, 1, 3]:
    call("@FIND", [S(""), S("abc"), I(start)], "FIND({0};{1};{2}+1)", minus_one,
         override="n:%d" % start, note="an empty search string is found at the start position")

for s, n in [("ab", 3), ("ab", 0), ("", 5), ("-", 10), ("ab", -1)]:
    call("@REPEAT", [S(s), I(n)], "REPT({0};{1})")
for s, n in [("ab", 200), ("xyz", 100), ("a", 241)]:
    cut = (s * n)[:240]
    call("@REPEAT", [S(s), I(n)], "REPT({0};{1})", override="s:" + cut,
         note="results stop at 240 characters")

for code in [32, 48, 65, 90, 97, 122, 126]:
    call("@CHAR", [I(code)], "CHAR({0})")
for code in [-1, 256]:
    call("@CHAR", [I(code)], "CHAR({0})")
call("@CHAR", [I(0)], "CHAR({0})", override="ERR", note="code 0 is no character here")
for s in ["A", "abc", "~", " x", "0"]:
    call("@CODE", [S(s)], "CODE({0})")
call("@CODE", [S("")], "CODE({0})", override="ERR", note="an empty string has no first code here")
call("@LENGTH", [NA], "LEN({0})")
call("@CODE", [NA], "CODE({0})")
call("@UPPER", [NA], "UPPER({0})", override="ERR", note="only a string is upper-cased here")

for a, b in [("a", "A"), ("ab", "ab"), ("", ""), ("ab", "ab "), ("Zz", "Zz")]:
    call("@EXACT", [S(a), S(b)], "EXACT({0};{1})*1")

for x, n in [(1234.5678, 2), (2.5, 0), (-2.5, 0), (0.125, 2), (0.001, 1), (1, 15),
             (123456789.123, 3), (-0.5, 0), (3.14159, 4), (1e10, 1), (99.995, 2)]:
    call("@STRING", [R(x), I(n)], "FIXED({0};{1};1)")
for x, n in [(42, 3), (-70000, 0), (7, 0)]:
    call("@STRING", [I(x), I(n)], "FIXED({0};{1};1)")

for text in ["12", " 12 ", "2.5", "-3", "70000", "1e3", "12abc", "abc"]:
    call("@VALUE", [S(text)], "VALUE({0})")

# Dates and times -------------------------------------------------------------

dates = [(0, 1, 1), (0, 1, 31), (0, 2, 28), (0, 3, 1), (0, 12, 31), (1, 1, 1), (4, 2, 29),
         (23, 6, 15), (95, 12, 25), (99, 12, 31), (100, 1, 1), (100, 2, 29), (123, 3, 22),
         (150, 7, 4), (199, 12, 31), (1, 2, 28), (96, 2, 29)]
for y, m, d in dates:
    call("@DATE", [I(y), I(m), I(d)], "DATE(1900+{0};{1};{2})", our_serial)
call("@DATE", [I(0), I(2), I(29)], "DATE(1900+{0};{1};{2})", our_serial, override="n:60",
     note="1900 is a leap year here: serial 60 is 29 February 1900")
for y, m, d in [(1, 2, 29), (0, 13, 1), (0, 4, 31), (0, 1, 0), (99, 0, 1)]:
    call("@DATE", [I(y), I(m), I(d)], "DATE(1900+{0};{1};{2})", our_serial, override="ERR",
         note="a month or day outside the calendar is ERR here; the other engine rolls it over")
for y in [200, -1]:
    call("@DATE", [I(y), I(1), I(1)], "DATE(1900+{0};{1};{2})", our_serial, override="ERR",
         note="years run from 1900 to 2099 here")

serials = [1, 2, 31, 59, 61, 62, 366, 367, 1521, 10000, 35058, 36526, 40000, 45007, 60000,
           73049, 73050]
for s in serials:
    call("@DAY", [Serial(s)], "DAY({0})")
    call("@MONTH", [Serial(s)], "MONTH({0})")
    call("@YEAR", [Serial(s)], "YEAR({0})-1900")
call("@DAY", [Arg("Int 60", "60")], "DAY({0})", override="n:29",
     note="serial 60 is 29 February 1900 here; the other engine has no such day")
call("@MONTH", [Arg("Int 60", "60")], "MONTH({0})", override="n:2",
     note="serial 60 is 29 February 1900 here")
call("@DAY", [Arg("Int 0", "1")], "DAY({0})", override="n:0",
     note="serial 0 is day 0 of January 1900 here")
for s in [73051, 100000]:
    call("@YEAR", [Serial(s)], "YEAR({0})-1900", override="ERR",
         note="serials end at 73050, 31 December 2099, here")
call("@DAY", [Arg("Int -1", "-1")], "DAY({0})", override="ERR",
     note="serials below 0 are ERR here")

for h, m, s in [(0, 0, 0), (12, 0, 0), (23, 59, 59), (6, 30, 15), (1, 1, 1), (18, 0, 0)]:
    call("@TIME", [I(h), I(m), I(s)], "TIME({0};{1};{2})")
for h, m, s in [(24, 0, 0), (0, 60, 0), (0, 0, 60), (-1, 0, 0)]:
    call("@TIME", [I(h), I(m), I(s)], "TIME({0};{1};{2})", override="ERR",
         note="hours 0-23, minutes and seconds 0-59 only; the other engine carries over")

times = [0.75, 0.5 + 1 / 1440, 0.25, 0.123456, 0.999, 35058.75, 1.5, 0.0104166666666667,
         (13 * 3600 + 7 * 60 + 42) / 86400, (59.4) / 86400,
         (3600 * 5 + 59.5) / 86400]
for t in times:
    for fn in ["HOUR", "MINUTE", "SECOND"]:
        call("@" + fn, [R(t)], fn + "({0})")
call("@MINUTE", [R((10 * 60 + 59.6) / 86400)], "MINUTE({0})", override="n:11",
     note="times are rounded to the nearest second here: 10:59.6 is minute 11")

for text in ["12/25/95", "1/1/30", "2/28/99", "3/1/00", "12/31/2099", "12/25/2005",
             "6/15/2050", "25-Dec-95", "25-dec-95", "1-Jan-30", "Dec-95", "Mar-2000",
             "12/25/1995", "13/1/95", "2/30/95", "hello", "12-25-95"]:
    note = ""
    override = None
    if text == "12/25/1995":
        override, note = "ERR", "four-digit years outside 2000-2099 are not read here"
    if text == "3/1/00":
        override, note = "n:61", "two-digit years are 1900 + year here (00 is 1900)"
    if text == "12-25-95":
        override, note = "ERR", "date order 1 reads month/day/year with '/' only"
    call("@DATEVALUE", [S(text)], "DATEVALUE({0})", our_serial, override, note)

for text in ["12:30 AM", "1:15 PM", "12:00 PM", "11:59:59 PM", "13:15", "6:07:08", "0:00",
             "23:59:59", "10:30"]:
    call("@TIMEVALUE", [S(text)], "TIMEVALUE({0})")
for text in ["24:00", "10:60", "13:00 PM"]:
    call("@TIMEVALUE", [S(text)], "TIMEVALUE({0})", override="ERR",
         note="hours above 23 and minutes above 59 are ERR here")

# Financial ----------------------------------------------------------------

for p, r, n in [(1000, 0.01, 12), (1000, 0.1, 10), (250000, 0.005, 360), (1000, 0, 10),
                (1000, -0.5, 10), (5000, 0.08, 1), (-1000, 0.05, 4)]:
    call("@PMT", [R(p), R(r), R(n)], "-PMT({1};{2};{0})")
call("@PMT", [R(1000), R(0.2), R(5000)], "-PMT({1};{2};{0})", override="n:200",
     note="a term whose growth passes e^700 pays principal * rate here")
for pay, r, n in [(100, 0.01, 12), (100, 0.1, 10), (1500, 0.005, 360), (100, -0.5, 3),
                  (100, 0.05, 0.5)]:
    call("@PV", [R(pay), R(r), R(n)], "-PV({1};{2};{0})")
    call("@FV", [R(pay), R(r), R(n)], "-FV({1};{2};{0})")
call("@PV", [R(100), R(0), R(10)], "-PV({1};{2};{0})", override="ERR",
     note="rate 0 divides by zero here")
call("@FV", [R(100), R(0), R(10)], "-FV({1};{2};{0})", override="ERR",
     note="rate 0 divides by zero here")
for fv, pv, n in [(2000, 1000, 10), (1000, 2000, 5), (1500, 1000, 0.5), (1000, 1000, 3)]:
    call("@RATE", [R(fv), R(pv), R(n)], "RRI({2};{1};{0})")
for pay, r, fv in [(100, 0.01, 1268.25), (500, 0.07, 100000), (100, 0.1, 1000)]:
    call("@TERM", [R(pay), R(r), R(fv)], "NPER({1};-{0};0;{2})")
for r, fv, pv in [(0.01, 2000, 1000), (0.07, 1500, 1000), (0.1, 1000, 100)]:
    call("@CTERM", [R(r), R(fv), R(pv)], "NPER({0};0;-{2};{1})")
for cost, salvage, life in [(1000, 100, 5), (10000, 0, 7), (500, 600, 2), (1000, 100, 0.5)]:
    call("@SLN", [R(cost), R(salvage), R(life)], "SLN({0};{1};{2})")
for cost, salvage, life, period in [(1000, 100, 5, 1), (1000, 100, 5, 3), (1000, 100, 5, 5),
                                    (30000, 7500, 10, 4)]:
    call("@SYD", [R(cost), R(salvage), R(life), R(period)], "SYD({0};{1};{2};{3})")
for period in [6, 0]:
    call("@SYD", [R(1000), R(100), R(5), R(period)], "SYD({0};{1};{2};{3})", override="ERR",
         note="a period outside 1..life is ERR here")
for cost, salvage, life, period in [(1000, 100, 5, 1), (1000, 100, 5, 2), (1000, 100, 5, 3),
                                    (1000, 100, 5, 4), (1000, 100, 5, 5), (2400, 300, 10, 2),
                                    (2400, 300, 10, 10), (1000, 500, 5, 3), (1000, 100, 5, 6)]:
    call("@DDB", [R(cost), R(salvage), R(life), R(period)], "DDB({0};{1};{2};{3})")


def flows_case(fn, rate, values, template, override=None, note="", tolerance=None):
    column = len(values)
    last = chr(ord("D") + column - 1)
    cells = ";".join("" if v is None else repr(v) for v in values)
    ours = "Real %r Range A1..A%d %s" % (rate, column, fn)
    theirs = template.format(repr(rate), "[.D{row}:.%s{row}]" % last)
    cases.append(Case(ours, theirs, cells, None, override, note, tolerance))


for rate, values in [(0.1, [100, 100]), (0.05, [-1000, 300, 400, 500]), (0, [1, 2, 3]),
                     (0.08, [1000] * 10), (-0.5, [1, 1]), (0.1, [-1000, 600, 600])]:
    flows_case("@NPV", rate, values, "NPV({0};{1})")
flows_case("@NPV", 0.1, [100, None, 100], "NPV({0};{1})",
           override="n:%r" % (100 / 1.1 + 100 / 1.331),
           note="a blank position still counts as a period here")
for guess, values in [(0.1, [-1000, 600, 600]), (0.1, [-10000] + [1000] * 20),
                      (0.05, [-500, 100, 200, 300]), (0.1, [1000, -600, -600]),
                      (-0.5, [-100, 30, 40, 50, 60]), (0.3, [-1000, 0, 0, 1500])]:
    # Both engines stop their iterations early; the rates agree to 1e-6.
    flows_case("@IRR", guess, values, "IRR({1};{0})", tolerance=1e-6)


# Lookups and the database functions -----------------------------------------
# Grid cells: a number, a text (a label), None (blank), or (ours, theirs).


def grid_text(grid):
    def item(v):
        if isinstance(v, tuple):
            v = v[0]
        if v is None:
            return ""
        if isinstance(v, str):
            return "s:" + encode_text(v).replace(";", "\\x3B").replace("|", "\\x7C")
        return repr(v)
    return "g:" + "|".join(";".join(item(v) for v in row) for row in grid)


def table_case(ours, theirs, grid, override=None, note=""):
    cases.append(Case(ours, theirs.replace("{T}", "$G{row}."), grid_text(grid), None, override,
                      note, None, grid))


def rng(text):
    """A1..B3 here; [$G<n>.A1:.B3] there."""
    a, b = text.split("..")
    return "[{T}%s:.%s]" % (a, b)


keys = [[1, "one", 10], [3, "three", 30], [7, "seven", 70]]
for x in [1, 3, 5, 7, 9, 2.5, 6.999]:
    for offset in [1, 2]:
        table_case("%s Int %d Range A1..C3 @VLOOKUP" % (R(x).ours, offset),
                   "VLOOKUP(%r;%s;%d+1;1)" % (x, rng("A1..C3"), offset), keys)
table_case("Int 5 Int 0 Range A1..C3 @VLOOKUP", "VLOOKUP(5;%s;0+1;1)" % rng("A1..C3"), keys)
for x in [0, -1]:
    table_case("Int %d Int 1 Range A1..C3 @VLOOKUP" % x, "VLOOKUP(%d;%s;1+1;1)" % (x, rng("A1..C3")),
               keys, override="ERR", note="a key below the first is ERR here")
table_case("Int 5 Int 3 Range A1..C3 @VLOOKUP", "VLOOKUP(5;%s;3+1;1)" % rng("A1..C3"), keys)
table_case("@NA Int 1 Range A1..C3 @VLOOKUP", "VLOOKUP(NA();%s;1+1;1)" % rng("A1..C3"), keys)
table_case("Int 7 Int 1 Range A1..C3 @VLOOKUP", "VLOOKUP(7;%s;1+1;1)" % rng("A1..C3"),
           [[1, 10], [3, None], [7, None]], override="n:0",
           note="a blank result cell gives 0 here")

names = [["apple", 1], ["Banana", 2], ["banana", 3], ["cherry", 4]]
for key in ["apple", "cherry", "banana"]:
    table_case("%s Int 1 Range A1..B4 @VLOOKUP" % S(key).ours,
               "VLOOKUP(%s;%s;1+1;0)" % (S(key).theirs, rng("A1..B4")), names,
               override="n:3" if key == "banana" else None,
               note="text keys match case and all here: \"banana\" is the third key")
for key in ["apple", "cherry"]:
    table_case("%s Int 0 Range A1..B4 @VLOOKUP" % S(key).ours,
               "MATCH(%s;%s;0)-1" % (S(key).theirs, rng("A1..A4")), names)
table_case("%s Int 1 Range A1..B4 @VLOOKUP" % S("plum").ours,
           "VLOOKUP(%s;%s;1+1;0)" % (S("plum").theirs, rng("A1..B4")), names, override="ERR",
           note="a text key that is not there is ERR here")

across = [[1, 3, 7], ["one", "three", "seven"], [10, 30, 70]]
for x in [1, 5, 7, 9]:
    for offset in [1, 2]:
        table_case("Int %d Int %d Range A1..C3 @HLOOKUP" % (x, offset),
                   "HLOOKUP(%d;%s;%d+1;1)" % (x, rng("A1..C3"), offset), across)
for offset in [1, 2]:
    table_case("%s Int %d Range A2..C3 @HLOOKUP" % (S("three").ours, offset),
               "HLOOKUP(%s;%s;%d+1;0)" % (S("three").theirs, rng("A2..C3"), offset), across)

square = [[11, 12, 13], [21, 22, 23], [31, 32, 33]]
for column, row in [(0, 0), (2, 2), (1, 2), (2, 0)]:
    table_case("Int %d Int %d Range A1..C3 @INDEX" % (column, row),
               "INDEX(%s;%d+1;%d+1)" % (rng("A1..C3"), row, column), square)
for column, row in [(3, 0), (0, 3)]:
    table_case("Int %d Int %d Range A1..C3 @INDEX" % (column, row),
               "INDEX(%s;%d+1;%d+1)" % (rng("A1..C3"), row, column), square)
table_case("Range A1..C3 @COLS", "COLUMNS(%s)" % rng("A1..C3"), square)
table_case("Range A1..C2 @ROWS", "ROWS(%s)" % rng("A1..C2"), square)
table_case("Str 'B3' @@", 'INDIRECT("{T}B3")', square)
table_case("Str 'C1..C3' @@", 'INDIRECT("{T}C1:C3")', square, override="n:13",
           note="a range gives its top-left cell here")
for attribute, cell in [("type", "A1"), ("type", "B1"), ("type", "D5"), ("row", "C3"),
                        ("col", "C3"), ("contents", "B2")]:
    table_case("Str '%s' Range %s..%s @CELL" % (attribute, cell, cell),
               'CELL("%s";[{T}%s])' % (attribute, cell), [["x", 2], [None, 5]])

people = [["NAME", "SIZE", "PRICE"], ["Smith", 3, 10], ["small", 7, 20.5], ["Jones", 1, 5],
          ["Sm", 3, None], [None, 9, 100], ["X", 2, 1]]


def criteria_grid(criteria):
    grid = [row + [None] + (criteria[i] if i < len(criteria) else []) for i, row in
            enumerate(people)]
    return grid


criteria_sets = [
    ("a number", [["SIZE"], [3]], "E1..E2", None, ""),
    ("a text, other case", [["name"], ["jones"]], "E1..E2", None, ""),
    ("a wildcard", [["NAME"], ["SM*"]], "E1..E2", None, ""),
    ("one-character wildcard", [["NAME"], ["J?NES"]], "E1..E2", None, ""),
    ("rows as alternatives", [["NAME"], ["Jones"], ["X"]], "E1..E3", None, ""),
    ("cells of a row together", [["NAME", "SIZE"], ["SM*", 3]], "E1..F2", None, ""),
    ("a blank criteria cell", [["NAME", "SIZE"], ["SM*", None]], "E1..F2", None, ""),
    ("no test", [["NAME"], [None]], "E1..E2", None, ""),
    ("a formula", [["SIZE"], [("+B2>2", ">2")]], "E1..E2", None, ""),
    ("a negated wildcard", [["NAME"], ["~SM*"]], "E1..E2", "negated",
     "a leading ~ selects the records the pattern does not match here; the other engine "
     "reads it as an escape"),
    ("nothing selected", [["NAME"], ["nobody"]], "E1..E2", None, ""),
]
statistics = [("@DSUM", "DSUM"), ("@DCOUNT", "DCOUNTA"), ("@DAVG", "DAVERAGE"), ("@DMIN", "DMIN"),
              ("@DMAX", "DMAX"), ("@DVAR", "DVARP"), ("@DSTD", "DSTDEVP")]
negated = {"@DSUM": "n:6", "@DCOUNT": "n:2", "@DAVG": "n:3", "@DMIN": "n:1", "@DMAX": "n:5",
           "@DVAR": "n:4", "@DSTD": "n:2"}
for what, criteria, crange, special, note in criteria_sets:
    grid = criteria_grid(criteria)
    for ours_fn, their_fn in statistics:
        field = 2
        override = None
        case_note = ""
        if special == "negated":
            override, case_note = negated[ours_fn], note
        if what == "nothing selected" and ours_fn in ("@DMIN", "@DMAX"):
            override = "ERR"
            case_note = "an extreme of no record is ERR here; the other engine gives 0"
        table_case("Int %d Range2 A1..C7 Range3 %s %s" % (field, crange, ours_fn),
                   "%s(%s;%d+1;%s)" % (their_fn, rng("A1..C7"), field, rng(crange.replace("..", ".."))),
                   grid, override, case_note)
for field in [0, 1]:
    table_case("Int %d Range2 A1..C7 Range3 E1..E2 @DCOUNT" % field,
               "DCOUNTA(%s;%d+1;%s)" % (rng("A1..C7"), field, rng("E1..E2")),
               criteria_grid([["NAME"], [None]]))
table_case("Int 3 Range2 A1..C7 Range3 E1..E2 @DSUM",
           "DSUM(%s;3+1;%s)" % (rng("A1..C7"), rng("E1..E2")), criteria_grid([["NAME"], [None]]))

# ---------------------------------------------------------------------------
# The other engine's run


def fods(rows):
    head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
            'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2" '
            'office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
            '<office:body><office:spreadsheet>'
            '<table:calculation-settings table:use-regular-expressions="false" '
            'table:use-wildcards="true"/>'
            '<table:table table:name="S">\n')
    body = []
    for i, case in enumerate(rows, start=1):
        formula = case.theirs.replace("{row}", str(i))
        kind = ('IF(ISNA([.A{0}]);"NA";IF(ISERROR([.A{0}]);"ERR";'
                'IF(ISTEXT([.A{0}]);"S";"N")))').format(i)
        # Times and dates come out in date layouts; * 1 makes them plain numbers.
        number = 'IF(ISNUMBER([.A{0}]);[.A{0}]*1;"")'.format(i)
        cells = ['<table:table-cell table:formula="of:=%s"/>' % escape(f, {'"': "&quot;"})
                 for f in (formula, kind, number)]
        if case.cells and case.grid is None:
            for v in case.cells.split(";"):
                if v == "":
                    cells.append("<table:table-cell/>")
                else:
                    cells.append('<table:table-cell office:value-type="float" office:value="%s"/>'
                                 % v)
        body.append("<table:table-row>%s</table:table-row>\n" % "".join(cells))
    grids = []
    for i, case in enumerate(rows, start=1):
        if case.grid is None:
            continue
        grid_rows = []
        for row in case.grid:
            cells = []
            for v in row:
                if isinstance(v, tuple):
                    v = v[1]
                if v is None:
                    cells.append("<table:table-cell/>")
                elif isinstance(v, str):
                    cells.append('<table:table-cell office:value-type="string"><text:p>%s</text:p>'
                                 '</table:table-cell>' % escape(v))
                else:
                    cells.append('<table:table-cell office:value-type="float" office:value="%r"/>'
                                 % v)
            grid_rows.append("<table:table-row>%s</table:table-row>" % "".join(cells))
        grids.append('<table:table table:name="G%d">%s</table:table>\n' % (i, "".join(grid_rows)))
    return (head + "".join(body) + "</table:table>" + "".join(grids) +
            "</office:spreadsheet></office:body></office:document>\n")


def run_engine(rows):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    if soffice is None:
        sys.exit("soffice not found: apt-get install -y libreoffice-calc-nogui")
    work = tempfile.mkdtemp(prefix="oracle")
    try:
        source = os.path.join(work, "cases.fods")
        with open(source, "w", encoding="utf-8") as f:
            f.write(fods(rows))
        # Tab separated, quoted text, UTF-8, full precision (not as shown).
        subprocess.run([soffice, "-env:UserInstallation=file://" + work + "/profile", "--headless",
                        "--convert-to",
                        "csv:Text - txt - csv (StarCalc):9,34,76,1,,1033,true,false,false,false,false",
                        "--outdir", work, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(work, "cases.csv"), encoding="utf-8") as f:
            return [(r[2] if r[1] == "N" else r[0], r[1]) for r in csv.reader(f, delimiter="\t")]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def number_text(v):
    if v == int(v) and abs(v) < 1e15:
        return "n:%d" % int(v)
    return "n:%r" % v


def recorded_value(case, value, kind):
    if kind == "NA":
        return "NA"
    if kind == "ERR":
        return "ERR"
    if kind == "S":
        return "s:" + encode_text(value)
    if value == "":
        return "n:0"   # a result that refers to a blank cell
    return number_text(case.result(float(value)))


def main():
    results = run_engine(cases)
    if len(results) != len(cases):
        sys.exit("the engine gave %d rows for %d cases" % (len(results), len(cases)))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w", encoding="utf-8", newline="\n") as f:
        f.write("call\tcells\texpected\tengine\trecorded\tnote\n")
        for case, (value, kind) in zip(cases, results):
            recorded = recorded_value(case, value, kind)
            expected = case.override if case.override is not None else recorded
            if case.tolerance is not None and expected.startswith("n:"):
                expected += "~%g" % case.tolerance
            note = case.note if expected != recorded else ""
            engine = case.theirs.replace("{row}", "n")
            f.write("\t".join([case.ours, case.cells, expected, engine, recorded, note]) + "\n")
    print("%d cases written to %s" % (len(cases), os.path.relpath(OUT, ROOT)))


if __name__ == "__main__":
    main()
