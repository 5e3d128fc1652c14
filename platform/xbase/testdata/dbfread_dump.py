#!/usr/bin/python3
"""Prints every row of an xBase table as read by dbfread, for the interop test.

One line per row: "L" (live) or "D" (deleted), then one tab-separated hex field
per column.  Each field is a type tag and the value in a canonical form, hex
encoded so that memo bytes and tabs survive:
  s:<text>  b:<bytes>  i:<int>  f:<repr of float>  t/F (logical)  ?  (null)
  d:<YYYY-MM-DD HH:MM:SS.mmm>
Exit status 3 when dbfread is not installed.
"""
import datetime
import sys

try:
    from dbfread import DBF
    from dbfread.memo import BinaryMemo
except ImportError:
    sys.exit(3)


def canon(value):
    if value is None:
        return b'?'
    if isinstance(value, bool):
        return b't' if value else b'F'
    if isinstance(value, int):
        return b'i:%d' % value
    if isinstance(value, float):
        return b'f:' + repr(value).encode()
    if isinstance(value, datetime.datetime):
        return b'd:' + value.strftime('%Y-%m-%d %H:%M:%S').encode() + \
            b'.%03d' % (value.microsecond // 1000)
    if isinstance(value, BinaryMemo):
        return b'b:' + bytes(value)
    if isinstance(value, bytes):
        return b'b:' + value
    return b's:' + value.encode('cp1252')


def main():
    table = DBF(sys.argv[1], encoding='cp1252', load=True)
    out = []
    header = '\t'.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count)
                       for f in table.fields)
    out.append('H\t' + header)
    for flag, rows in (('L', table.records), ('D', table.deleted)):
        for row in rows:
            out.append('\t'.join([flag] + [canon(v).hex() for v in row.values()]))
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
