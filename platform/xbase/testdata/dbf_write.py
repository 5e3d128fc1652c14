#!/usr/bin/python3
"""Writes a Visual FoxPro table with python3-dbf for the interop test.

Usage: dbf_write.py FOLDER NAME
Leaves FOLDER/NAME.AXT and FOLDER/NAME.FPT.  The rows are fixed; the test
holds the same values.  Exit status 3 when python3-dbf is not installed.
"""
import datetime
import os
import sys

try:
    import dbf
except ImportError:
    sys.exit(3)

ROWS = [
    ('alpha', 1, 1.5, True, datetime.datetime(2001, 2, 3, 4, 5, 6), 'first memo'),
    ('beta', -42, -0.25, False, datetime.datetime(1999, 12, 31, 23, 59, 59), ''),
    ('gamma', 123456, 9999.75, True, datetime.datetime(2024, 2, 29, 12, 0, 0),
     'line one\r\nline two\tend'),
    ('deleted row', 7, 7.0, False, datetime.datetime(2010, 6, 15, 8, 30, 0), 'gone'),
    ('\xe9t\xe9', 0, 0.0, None, None, 'x' * 700),
]


def main():
    folder, name = sys.argv[1], sys.argv[2]
    base = os.path.join(folder, name.lower())
    table = dbf.Table(base + '.dbf',
                      'NAME C(20); QTY N(8,0); PRICE F(10,2); OK L; WHEN T; NOTE M',
                      dbf_type='vfp', codepage='cp1252')
    table.open(dbf.READ_WRITE)
    for row in ROWS:
        table.append(row)
    dbf.delete(table[3])
    table.close()
    os.rename(base + '.dbf', os.path.join(folder, name + '.AXT'))
    os.rename(base + '.fpt', os.path.join(folder, name + '.FPT'))


if __name__ == '__main__':
    main()
