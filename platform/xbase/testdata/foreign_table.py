#!/usr/bin/python3
"""Writes, byte by byte, a dBASE III table as another xBase program left it,
with numeric columns wider than the 20 digits this engine creates and an index
file of that program's own format beside it, for the interop test.

Usage: foreign_table.py FOLDER NAME
Leaves FOLDER/NAME.AXT and FOLDER/NAME.AXI.  The rows are fixed; the test
holds the same values.
"""
import struct
import sys

# (name, type, width, decimals)
COLUMNS = [('ID', 'N', 10, 0), ('WIDE', 'N', 53, 0), ('HUGE', 'N', 100, 2), ('NAME', 'C', 12, 0)]
# (deleted, values as the columns hold them)
ROWS = [
    (False, ['3', '25', '1.50', 'three']),
    (False, ['1', '1234567890123456789012345678901234567890', '-7.25', 'one']),
    (True, ['2', '9', '0.00', 'gone']),
    (False, ['4', '', '', 'blank']),
]


def main():
    folder, name = sys.argv[1], sys.argv[2]
    record = 1 + sum(c[2] for c in COLUMNS)
    header = 32 + 32 * len(COLUMNS) + 1
    head = bytearray(32)
    head[0] = 0x03
    head[1:4] = bytes([99, 12, 31])
    struct.pack_into('<IHH', head, 4, len(ROWS), header, record)
    head[29] = 0x03
    out = bytes(head)
    for column, kind, width, dec in COLUMNS:
        d = bytearray(32)
        d[0:len(column)] = column.encode('ascii')
        d[11] = ord(kind)
        d[16] = width
        d[17] = dec
        out += bytes(d)
    out += b'\r'
    for deleted, values in ROWS:
        out += b'*' if deleted else b' '
        for (column, kind, width, dec), value in zip(COLUMNS, values):
            text = value.encode('ascii')
            out += text.ljust(width) if kind == 'C' else text.rjust(width)
    out += b'\x1a'
    with open('%s/%s.AXT' % (folder, name), 'wb') as table:
        table.write(out)
    # Another program's compound index: its own header, nothing of ours.
    index = bytearray(1024)
    struct.pack_into('<iiiHBB', index, 0, 512, -1, 1024, 10, 0x60, 0x01)
    with open('%s/%s.AXI' % (folder, name), 'wb') as other:
        other.write(bytes(index))


if __name__ == '__main__':
    main()
