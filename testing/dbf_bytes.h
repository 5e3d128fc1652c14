// Python scripts that change a dBASE table's bytes as another program would,
// for tests that must not write their damage through the engine they test.
#pragma once

namespace ax::testing {

// python3 -c kSetDbfColumnScript FILE ROW COLUMN VALUE: writes VALUE into the
// column's bytes of row ROW (from 1), found through the header's field
// descriptors; right-aligned in a numeric column, left-aligned otherwise,
// padded with spaces to the column's width. Exits non-zero when the table has
// no such column.
inline constexpr const char* kSetDbfColumnScript = R"(
import struct, sys
path, row, column, value = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode(), sys.argv[4].encode()
with open(path, 'r+b') as f:
    head = f.read(32)
    header_len, row_len = struct.unpack_from('<HH', head, 8)
    f.seek(32)
    offset = 1
    while True:
        d = f.read(32)
        if d[0] == 0x0D:
            sys.exit('no such column')
        if d[:11].rstrip(b'\0') == column:
            break
        offset += d[16]
    width = d[16]
    f.seek(header_len + (row - 1) * row_len + offset)
    f.write(value.rjust(width) if d[11:12] == b'N' else value.ljust(width))
)";

// python3 -c kAddDbfRowCountScript FILE DELTA: adds DELTA to the row count of
// the table's header (bytes 4 to 7), nothing else: a header that overcounts
// (or, with a negative DELTA, undercounts) the rows its file holds.
inline constexpr const char* kAddDbfRowCountScript = R"(
import struct, sys
path, delta = sys.argv[1], int(sys.argv[2])
with open(path, 'r+b') as f:
    f.seek(4)
    count = struct.unpack('<I', f.read(4))[0]
    f.seek(4)
    f.write(struct.pack('<I', count + delta))
)";

}  // namespace ax::testing
