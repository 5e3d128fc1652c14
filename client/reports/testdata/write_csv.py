#!/usr/bin/python3
# Writes rows as Python's csv module writes them, the way a user's script or
# spreadsheet export makes an import file.
# Usage: write_csv.py PATH ENCODING LINE_END ROWS_JSON
#   ENCODING: a Python codec ("utf-8", "utf-8-sig" for a byte-order mark, "cp1252")
#   LINE_END: "crlf" or "lf"
#   ROWS_JSON: a JSON list of rows, each a list of field texts
import csv
import json
import sys

path, encoding, line_end, rows = sys.argv[1], sys.argv[2], sys.argv[3], json.loads(sys.argv[4])
with open(path, "w", encoding=encoding, newline="") as out:
    writer = csv.writer(out, lineterminator="\r\n" if line_end == "crlf" else "\n")
    writer.writerows(rows)
