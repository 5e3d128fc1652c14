#!/usr/bin/python3
"""Writes the DEFECTS table of a version 5.0 project with python3-dbf, as
another program than the old server would: a Visual FoxPro table (with its
memo file) of the 5.0 columns, its rows given as JSON.

Usage: dbf_defects.py FOLDER ROWS
ROWS is a JSON list of objects, column name -> value (numbers as numbers,
texts as texts, date-times as "YYYY-MM-DD HH:MM:SS"); columns not given stay
blank. Leaves FOLDER/DEFECTS.AXT and FOLDER/DEFECTS.FPT in place of what
was there. Exit status 3 when python3-dbf is not installed.
"""
import datetime
import json
import os
import sys

try:
    import dbf
except ImportError:
    sys.exit(3)

COLUMNS = ('idRecord N(10,0); dateCreate T; idCreateBy N(10,0); dateModify T; idModifyBy N(10,0); '
           'DefectNum N(10,0); Summary C(254); Status N(5,0); idType N(10,0); idProduct N(10,0); '
           'Reference C(254); idEnterBy N(10,0); idDisposit N(10,0); idPriority N(10,0); idCompon N(10,0); '
           'idSeverity N(10,0); dateEnter T; AddLocat N(5,0); Workaround M; idTicket N(10,0); Notify M')
DATE_TIMES = {'datecreate', 'datemodify', 'dateenter'}


def main():
    folder, rows = sys.argv[1], json.loads(sys.argv[2])
    for name in ('DEFECTS.AXT', 'DEFECTS.FPT'):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            os.remove(path)
    base = os.path.join(folder, 'defects')
    table = dbf.Table(base + '.dbf', COLUMNS, dbf_type='vfp', codepage='cp1252')
    table.open(dbf.READ_WRITE)
    for row in rows:
        values = {}
        for column, value in row.items():
            if column.lower() in DATE_TIMES:
                value = datetime.datetime.strptime(value, '%Y-%m-%d %H:%M:%S')
            values[column.lower()] = value
        table.append(values)
    table.close()
    os.rename(base + '.dbf', os.path.join(folder, 'DEFECTS.AXT'))
    os.rename(base + '.fpt', os.path.join(folder, 'DEFECTS.FPT'))


if __name__ == '__main__':
    main()
