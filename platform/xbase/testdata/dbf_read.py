#!/usr/bin/python3
"""Reads a table the engine wrote with python3-dbf, for the interop test.

Usage: dbf_read.py TABLE.AXT WORKFOLDER
python3-dbf wants the names NAME.dbf and NAME.fpt: the files are copied into
WORKFOLDER under those names first.  Prints one line per row: "D" or "L" (deleted
or live), then each value (text decoded as Windows-1252, memos as text
or bytes) as ascii(), tab-separated.  Exit status 3 when python3-dbf is not installed.
"""
import os
import shutil
import sys

try:
    import dbf
except ImportError:
    sys.exit(3)


def main():
    table_path, work = sys.argv[1], sys.argv[2]
    base = os.path.join(work, 'table')
    shutil.copyfile(table_path, base + '.dbf')
    memo = os.path.splitext(table_path)[0] + '.FPT'
    if os.path.exists(memo):
        shutil.copyfile(memo, base + '.fpt')
    table = dbf.Table(base + '.dbf', codepage='cp1252')
    table.open(dbf.READ_ONLY)
    for record in table:
        values = []
        for name in table.field_names:
            value = record[name]
            if isinstance(value, str):
                value = value.rstrip()
            values.append(ascii(value))
        print('\t'.join(['D' if dbf.is_deleted(record) else 'L'] + values))
    table.close()


if __name__ == '__main__':
    main()
