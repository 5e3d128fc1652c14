#!/usr/bin/python3
"""Writes a project database folder of an old format (5.0, 4.0, 3.0e, 2.0u)
the way the old server's xBase library left it, byte by byte, without any code
of this project: the tables as the old formats declare them, data files in
the FoxPro 2 layout (version byte 0xF5 with memos, 0x03 without), memo files
in the FoxPro memo layout with 10-character block numbers in the rows, and
the index files left out, empty, or holding the header of another program's
compound index, as asked.

Usage: old_project_db.py DESCRIPTION

The description is a text file of lines; every text in it is hex-encoded so
that any byte passes ("-" is the empty text):
  folder HEX                      the folder to write (made when missing)
  format N                        5, 4, 3 or 2
  version HEX                     the OWNERLCK version text
  indexes absent|empty|foreign    what lies in each T.AXI
  option NUMBER HEX               one AXDBOPTN row
  droptable TABLE                 a table left out
  dropcolumn TABLE COLUMN         a column left out
  addcolumn TABLE NAME TYPE LEN DEC   a column added at the end
  rename HEX HEX                  a file left under another name
  attach HEX HEX                  a file of the Attach folder and its bytes
  row TABLE 0|1                   a row (1: marked deleted), its values follow:
  value COLUMN HEX
  raw COLUMN HEX                  a cell's bytes as they stand, exactly the column's width
                                  (a damaged cell: no old program wrote it so)

Rows of a table the format lacks and values of columns it lacks are left out;
a table or column that no format has is an error. Exit status 0 when the
folder was written, 1 with the reason on standard error otherwise.
"""

import datetime
import decimal
import os
import struct
import sys

# ---------------------------------------------------------------- the formats

def N(name, width, dec=0):
    return (name, 'N', width, dec)


def C(name, width):
    return (name, 'C', width, 0)


def L(name):
    return (name, 'L', 1, 0)


def T(name):
    return (name, 'T', 8, 0)


def M(name):
    return (name, 'M', 10, 0)


def F(name, width, dec):
    return (name, 'F', width, dec)


EVENT = [N('idDefRec', 10), N('idUser', 10), T('dateEvent'), N('OrderNum', 5), M('Notes')]
PICK = [N('FieldOrder', 10), C('Descriptor', 255)]
REPORT = [C('Name', 32), C('Title', 255), N('idOwner', 10), N('AccessStat', 1), C('StyleName', 255),
          C('StyleDir', 255), N('StylRepTyp', 2), N('StylScope', 2), N('StylDtPrv', 10)]
SORT = [N('SrtPrFldID', 10), N('SrtScFldID', 10), N('SrtPrOrder', 2), N('SrtScOrder', 2)]

# Version 5.0: every table's columns after idRecord, and its tags besides tRecordId.
V50 = {
    'EMAILTMP': ([C('Desc', 32), C('SUbject', 255), M('Template')], []),
    'DEFECTS': ([T('dateCreate'), N('idCreateBy', 10), T('dateModify'), N('idModifyBy', 10), N('DefectNum', 10),
                 C('Summary', 255), N('Status', 5), N('idType', 10), N('idProduct', 10), C('Reference', 255),
                 N('idEnterBy', 10), N('idDisposit', 10), N('idPriority', 10), N('idCompon', 10),
                 N('idSeverity', 10), T('dateEnter'), N('AddLocat', 5), M('Workaround'), N('idTicket', 10),
                 M('Notify')], [('tDefNum', 'DefectNum'), ('tStatus', 'Status')]),
    'ASSIGN': (EVENT + [N('AsgnByUser', 10)], [('tDefRecId', 'idDefRec')]),
    'REOPEN': (EVENT, [('tDefRecId', 'idDefRec')]),
    'COMMENT': (EVENT, [('tDefRecId', 'idDefRec')]),
    'RELEASE': (EVENT + [C('Version', 32)], [('tDefRecId', 'idDefRec')]),
    'RELTEST': (EVENT + [N('RelType', 1), C('Version', 32)], [('tDefRecId', 'idDefRec')]),
    'ESTFIX': (EVENT + [F('EstHours', 20, 2), C('Version', 32), T('dateComplt')], [('tDefRecId', 'idDefRec')]),
    'FIXED': (EVENT + [F('HoursToFix', 20, 2), L('AffDoc'), L('AffTstPlan'), C('NeedVerify', 1),
                       N('Resolution', 10), C('Version', 32)], [('tDefRecId', 'idDefRec')]),
    'VERIFY': (EVENT + [N('VerifyType', 1), C('PassVerify', 1), C('Version', 32)], [('tDefRecId', 'idDefRec')]),
    'CLOSED': (EVENT + [N('Resolution', 10)], [('tDefRecId', 'idDefRec')]),
    'DEFLOG': ([N('idDefRec', 10), N('idUser', 10), T('dateLog'), M('Notes')], [('tDefRecId', 'idDefRec')]),
    'REPORTBY': ([N('idDefRec', 10), N('idFoundBy', 10), T('dateFound'), N('OrderNum', 5), C('VersnFound', 32),
                  M('Descrptn'), N('idReprod', 10), M('ReproSteps'), N('TstConType', 5), N('idConfig', 10),
                  M('OtherHwSw'), C('Contact', 63)], [('tDefRecId', 'idDefRec')]),
    'ATTACHMT': ([N('idRepByRec', 10), N('Type', 1), C('FileName', 200), N('MacType', 10), N('MacCreator', 10),
                  T('dateCreate'), T('dateModify'), N('FileSize', 10), C('ArchvFile', 24), L('Compressed')],
                 [('tRepByRec', 'idRepByRec')]),
    'CUSTMVAL': ([N('idDefRec', 10), N('idCustRec', 10), C('CustValue', 255)], [('tDefRecId', 'idDefRec')]),
    'SCCFILE': ([N('idDefRec', 10), C('FileName', 255), C('FixedRev', 255), T('dateFixed')],
                [('tDefRecId', 'idDefRec')]),
    'CUSTMDEF': ([N('Position', 5), C('FieldName', 32), N('ContrType', 2), N('ContrOpts', 2), N('MaxSize', 3)], []),
    'FLDCUSTM': ([N('idCustRec', 10)] + PICK, [('tOrder', 'FieldOrder')]),
    'DEFLTFLD': ([N('FieldCode', 10), N('DefaultVal', 10), L('AllowDeflt'), L('Required')], []),
    'FIELDREL': ([N('idParent', 10), N('idChild', 10), M('Rules')], []),
    'DISPNAME': ([C('Display', 255)], []),
    'FILTER': ([N('Type', 2), C('Name', 32), C('Desc', 255), N('idOwner', 10), N('AccessStat', 1)], []),
    'FILTDISP': ([N('FilterID', 10), N('Order', 3), L('Not'), N('OpenParen', 2), N('CloseParen', 2), N('Type', 2),
                  M('Restrict')], [('tFiltID', 'FilterID')]),
    'RPDETL': (REPORT + [L('BrkAftItem'), N('TypeToShow', 2), L('PrintAll'), N('idFilter', 10), M('ShowList')] +
               SORT, []),
    'RPDIST': (REPORT + [N('ReportOn', 2), N('UserAction', 2), N('ReprtByFld', 2), N('StatsByFld', 2),
                         T('datePrFrom'), T('datePrThru'), L('IncTotals'), N('idFilter', 10), N('XAxisFldID', 5),
                         N('YAxisFldID', 5)] + SORT + [M('ExclCols'), N('RecPerPg', 53)], []),
    'RPLIST': (REPORT + [L('GridLines'), N('TypeToShow', 2), M('ShowList'), N('idFilter', 10)] + SORT +
               [N('RecPerPg', 53)], []),
    'RPTREND': (REPORT + [T('datePrFrom'), T('datePrThru'), N('PerdUnits', 2), L('IncTotals'), N('ReportOn', 2),
                          N('DefEvtRept', 2), N('SecndField', 2), N('idFilter', 10), L('IncAllSts'), L('IncTotOp'),
                          M('ExclCols'), N('RecPerPg', 53)], []),
    'RPIDS': ([N('Type', 5)], []),
    'RPCHRT': ([N('ChrtRptID', 10), N('ChrtPos', 2), N('ChrtTyp', 2), C('Title', 255), N('TitleSz', 2),
                N('DataFldID', 10), N('TitleClr', 10), N('Width', 5), N('Height', 5), N('BkgClr', 10),
                M('DatPrvLst'), L('PieLbls'), N('PieLblSz', 2), L('PieShwPcts'), N('PieLblPos', 5),
                N('PieLblClr', 10), L('BarShwGrd'), L('BarShowX'), L('BarShowY'), C('BarXTtle', 32),
                N('BarXTtleSz', 2), C('BarYTtle', 32), N('BarYTtleSz', 2), L('BarAxsLbls'), N('BarXLblSz', 2),
                N('BarXLblClr', 10), N('BarYLblSz', 2), N('BarYLblClr', 10), N('BarLblSpc', 5), N('BarDnsty', 5),
                N('BarXTtlClr', 10), N('BarYTtlClr', 10), N('BarGrdClr', 10), N('BarXClr', 10), N('BarYClr', 10)],
               []),
    'RPFRMT': ([N('ChrtRptID', 10), N('FrmtFnt', 2), N('FntSz', 5), N('FntWt', 2), N('FntClr', 10),
                N('FntBkgClr', 10), N('HAlign', 2), N('VAlign', 2), N('Width', 5), N('Height', 5), N('BrdrSz', 5),
                N('TblBkgClr', 10), N('FrmtPad', 5), N('FrmtSp', 5), N('FrmtTyp', 5), N('PrntTyp', 5),
                N('FrmtFldID', 10)], []),
    'WININFO': ([N('idUser', 10), N('idList', 10), N('PriSort', 5), N('SecSort', 5), N('SortOrder', 1),
                 N('Filter', 10), N('QuickLinks', 10)], [('tUser', 'idUser')]),
    'COLINFO': ([N('idUser', 10), N('idList', 10), N('ColOrder', 5), N('idItem', 5), N('Width', 5), N('Flags', 5)],
                [('tUser', 'idUser')]),
    'USERS': ([L('Active'), N('idUsrGroup', 10), C('FirstName', 32), C('LastName', 32), C('LoginName', 89),
               C('Password', 89), T('dateLogout'), M('Notes'), N('PhoneType1', 2), C('PhoneNum1', 32),
               N('PhoneType2', 2), C('PhoneNum2', 32), L('BetaSite'), C('Company', 63), C('Address', 255),
               N('EMailType', 2), C('EMailAddr', 63), N('idTestConf', 10), L('IsCustomer')], []),
    'USERSET': ([N('MailFlags', 10), N('idAsgNtFlt', 10), N('idAddNtFlt', 10), N('idChgNtFlt', 10), L('NotfSound'),
                 L('NotfDialog'), L('DblClkEdit'), N('NameOrder', 1), N('RecPerPage', 5), L('AsgnInStat'),
                 L('GrayClosed'), L('WarnFldRel'), N('AftDefAdd', 2), C('SCCIUname', 64), C('SCCIPwd', 177),
                 C('ProjName', 255), C('DBPath', 255), N('WebTzOpt', 1), N('WebTzOff', 6)], []),
    'USERGRP': ([C('Name', 32), C('Desc', 255), C('Notes', 255), L('InUsrPopup'), L('InCstPopup'),
                 N('idDefFilt', 10), L('OnlyMyAdd'), M('CommDenied'), M('FieldSec')], []),
    'SYSCONF': ([N('ConfType', 1), C('SysName', 32), C('Location', 255), C('CompModel', 255), C('CompBrand', 255),
                 C('CPUType', 32), C('CPUSpeed', 32), C('HDiskTypt', 255), C('HDiskSize', 255), C('RAMSize', 32),
                 C('ROMSize', 32), C('OSName', 63), C('OSVersion', 32), C('VideoName', 63), L('HasMultMon'),
                 L('HasCDROM'), C('CDROMModel', 63), L('HasScanr'), C('ScanrModel', 63), L('HasModem'),
                 C('ModemModel', 63), L('HasPrint'), C('PrintModel', 63), C('OtherHW', 255)], []),
    'TASK': ([N('TaskType', 2), N('TaskStatus', 2), N('idPriority', 10), C('Summary', 255), C('VersionDue', 32),
              T('dateDue'), T('dateAssign'), N('idAsgToUsr', 10), N('idAsgByUsr', 10), M('Desc')], []),
    'SCCPROJ': ([M('ProjPath')], []),
    'AUTOASGN': ([N('Order', 10), C('RuleName', 100), N('idFilter', 10), N('AAType', 3), N('idUser', 10),
                  N('DAType', 3), L('Disable')], [('tDAType', 'DAType')]),
}
for pick in ('FLDTYPE', 'FLDRESOL', 'FLDFXRES', 'FLDPRIOR', 'FLDSEVER', 'FLDPROD', 'FLDDISPO', 'FLDREPRO', 'FLDCOMP',
             'FLDVERSN'):
    V50[pick] = (PICK, [('tOrder', 'FieldOrder')])

STYLE = ['StyleName', 'StyleDir', 'StylRepTyp', 'StylScope', 'StylDtPrv']
SORTS = ['SrtPrFldID', 'SrtScFldID', 'SrtPrOrder', 'SrtScOrder']


def older_reports(trend_filter):
    trend = STYLE + ['IncAllSts', 'IncTotOp', 'ExclCols', 'RecPerPg'] + ([] if trend_filter else ['idFilter'])
    return {
        'RPDETL': STYLE + SORTS,
        'RPDIST': STYLE + ['idFilter', 'XAxisFldID', 'YAxisFldID'] + SORTS + ['ExclCols', 'RecPerPg'],
        'RPLIST': STYLE + SORTS + ['RecPerPg'],
        'RPTREND': trend,
        'WININFO': ['QuickLinks'],
    }


# Per older format: the tables it lacks, the columns it lacks, its own
# columns (each after the named one) and its own tags.
OLDER = {
    4: (['AUTOASGN', 'RPCHRT', 'RPFRMT'], older_reports(True), {}, {}),
    3: (['FLDFXRES', 'FIELDREL', 'SCCFILE', 'SCCPROJ', 'DISPNAME', 'AUTOASGN', 'RPCHRT', 'RPFRMT'],
        dict(older_reports(False), DEFECTS=['idTicket'],
             USERSET=['WarnFldRel', 'SCCIUname', 'SCCIPwd', 'ProjName', 'DBPath', 'WebTzOpt', 'WebTzOff']),
        {}, {}),
    2: (['DEFLOG', 'DEFLTFLD', 'FLDFXRES', 'FLDVERSN', 'FILTDISP', 'FIELDREL', 'SCCFILE', 'SCCPROJ', 'DISPNAME',
         'AUTOASGN', 'RPCHRT', 'RPFRMT'],
        dict(older_reports(False), DEFECTS=['idCreateBy', 'idModifyBy', 'idTicket'], ASSIGN=['AsgnByUser'],
             RELTEST=['Version'], FIXED=['NeedVerify'], VERIFY=['Version'],
             USERSET=['idAsgNtFlt', 'idAddNtFlt', 'idChgNtFlt', 'WarnFldRel', 'AftDefAdd', 'SCCIUname', 'SCCIPwd',
                      'ProjName', 'DBPath', 'WebTzOpt', 'WebTzOff'],
             USERGRP=['InCstPopup', 'FieldSec']),
        {'FILTER': [('AccessStat', M('Restrict'))], 'USERSET': [('MailFlags', N('idNotfFilt', 10))]},
        {'COLINFO': [('tOrder', 'ColOrder')]}),
}

# The tables the current format's classes open in an old folder too.
COMMON = {
    'OWNERLCK': ([C('DbVersion', 10)], []),
    'AXDBOPTN': ([C('OptDesc', 32), C('OptValue', 255)], []),
}


def tables_of(fmt):
    """name -> (columns with idRecord first, tags with tRecordId first)"""
    if fmt == 5:
        absent, lacking, own, own_tags = [], {}, {}, {}
    elif fmt in OLDER:
        absent, lacking, own, own_tags = OLDER[fmt]
    else:
        raise Failure('no old format has the number %s' % fmt)
    out = {}
    for name, (columns, tags) in list(V50.items()) + list(COMMON.items()):
        if name in absent:
            continue
        kept = []
        for column in columns:
            if column[0] not in lacking.get(name, []):
                kept.append(column)
            for after, added in own.get(name, []):
                if after == column[0]:
                    kept.append(added)
        out[name] = ([N('idRecord', 10)] + kept,
                     [('tRecordId', 'idRecord')] + tags + own_tags.get(name, []))
    return out


def known_names():
    """Every table of any format, and every (table, column) pair."""
    names = set()
    for fmt in (5, 4, 3, 2):
        for table, (columns, _) in tables_of(fmt).items():
            names.add(table)
            names.update((table, column[0]) for column in columns)
    return names

# ---------------------------------------------------------------- the files


class Failure(Exception):
    pass


class Raw:
    """A cell's bytes written as they stand."""

    def __init__(self, data):
        self.data = data


def julian_day(year, month, day):
    return datetime.date(year, month, day).toordinal() + 1721425


def encode(column, value):
    name, kind, width, dec = column
    if kind == 'C':
        return value[:width].ljust(width, b' ')
    if kind in ('N', 'F'):
        if value.strip() == b'':
            return b' ' * width
        try:
            number = decimal.Decimal(value.decode('ascii'))
        except (decimal.InvalidOperation, UnicodeDecodeError):
            raise Failure('%s is not a number: %r' % (name, value))
        text = ('{:.%df}' % dec).format(number).encode('ascii')
        if len(text) > width:
            raise Failure('%s does not hold %r' % (name, value))
        return text.rjust(width, b' ')
    if kind == 'L':
        if value == b'':
            return b' '
        if len(value) != 1 or value not in b'TtFfYyNn?':
            raise Failure('%s is not a logical: %r' % (name, value))
        return value
    if kind == 'T':
        if value.strip() == b'':
            return b'\0' * 8
        text = value.decode('ascii')
        try:
            stamp = datetime.datetime.strptime(text, '%Y%m%d%H:%M:%S')
        except ValueError:
            raise Failure('%s is not a date-time stamp: %r' % (name, value))
        seconds = (stamp.hour * 60 + stamp.minute) * 60 + stamp.second
        return struct.pack('<II', julian_day(stamp.year, stamp.month, stamp.day), seconds * 1000)
    raise Failure('%s has the type %s' % (name, kind))


class MemoFile:
    """The FoxPro memo layout: a 512-byte header with the next free block and
    the block size (both big-endian), then blocks of a type (1: text) and a
    length, both big-endian, and the bytes."""
    BLOCK = 64

    def __init__(self):
        self.body = bytearray()
        self.next = 512 // self.BLOCK

    def add(self, data):
        if data == b'':
            return b' ' * 10
        block = self.next
        chunk = struct.pack('>II', 1, len(data)) + data
        chunk += b'\0' * (-len(chunk) % self.BLOCK)
        self.body += chunk
        self.next += len(chunk) // self.BLOCK
        return str(block).rjust(10).encode('ascii')

    def image(self):
        header = bytearray(512)
        struct.pack_into('>I', header, 0, self.next)
        struct.pack_into('>H', header, 6, self.BLOCK)
        return bytes(header) + bytes(self.body)


def table_image(columns, rows, has_index):
    memo = MemoFile() if any(c[1] == 'M' for c in columns) else None
    record_length = 1 + sum(c[2] for c in columns)
    header_length = 32 + 32 * len(columns) + 1
    today = datetime.date(2004, 6, 30)
    head = bytearray(32)
    head[0] = 0xF5 if memo else 0x03
    head[1:4] = bytes([today.year - 1900, today.month, today.day])
    struct.pack_into('<IHH', head, 4, len(rows), header_length, record_length)
    head[28] = 0x01 if has_index else 0x00  # a structural compound index goes with the table
    head[29] = 0x03  # code page: Windows ANSI
    descriptors = bytearray()
    offset = 1
    for name, kind, width, dec in columns:
        d = bytearray(32)
        d[0:len(name)] = name.encode('ascii')
        d[11] = ord(kind)
        struct.pack_into('<I', d, 12, offset)
        d[16] = width
        d[17] = dec
        descriptors += d
        offset += width
    body = bytearray()
    for values, deleted in rows:
        body += b'*' if deleted else b' '
        for column in columns:
            value = values.get(column[0], b'')
            if isinstance(value, Raw):
                if len(value.data) != column[2]:
                    raise Failure('the raw cell %s is %d bytes, not %d' % (column[0], len(value.data), column[2]))
                body += value.data
            else:
                body += memo.add(value) if column[1] == 'M' else encode(column, value)
    data = bytes(head) + bytes(descriptors) + b'\r' + bytes(body) + b'\x1a'
    return data, (memo.image() if memo else None)


def foreign_index(tags):
    """The header of a compound index as another xBase program writes one: root
    and free-list pointers, key length, the compact and compound options and
    its signature, then a node naming the tags. Nothing here reads it."""
    header = bytearray(512)
    struct.pack_into('<iiiH', header, 0, 1024, -1, 1536, 10)
    header[14] = 0x60
    header[15] = 0x01
    struct.pack_into('<HHHH', header, 502, 0, 1, 0, 1)
    node = bytearray(512)
    struct.pack_into('<HHi', node, 0, 3, len(tags), -1)
    at = 12
    for name, _ in tags:
        node[at:at + 10] = name.upper().encode('ascii').ljust(10, b' ')
        at += 10
    return bytes(header) + bytes(512) + bytes(node)


def write_file(path, data):
    with open(path, 'wb') as out:
        out.write(data)

# ---------------------------------------------------------------- the description


def read_description(path):
    d = {'folder': None, 'format': 5, 'version': None, 'indexes': 'absent', 'options': [], 'droptables': [],
         'dropcolumns': [], 'addcolumns': [], 'renames': [], 'attach': [], 'rows': []}
    with open(path, 'rb') as source:
        for raw in source:
            words = raw.split()
            if not words:
                continue
            verb = words[0].decode('ascii')
            args = words[1:]

            def text(i):
                if i >= len(args) or args[i] == b'-':
                    return b''
                return bytes.fromhex(args[i].decode('ascii'))
            if verb == 'folder':
                d['folder'] = text(0)
            elif verb == 'format':
                d['format'] = int(args[0])
            elif verb == 'version':
                d['version'] = text(0)
            elif verb == 'indexes':
                d['indexes'] = args[0].decode('ascii')
            elif verb == 'option':
                d['options'].append((int(args[0]), text(1)))
            elif verb == 'droptable':
                d['droptables'].append(args[0].decode('ascii'))
            elif verb == 'dropcolumn':
                d['dropcolumns'].append((args[0].decode('ascii'), args[1].decode('ascii')))
            elif verb == 'addcolumn':
                d['addcolumns'].append((args[0].decode('ascii'), (args[1].decode('ascii'), args[2].decode('ascii'),
                                                                  int(args[3]), int(args[4]))))
            elif verb == 'rename':
                d['renames'].append((text(0), text(1)))
            elif verb == 'attach':
                d['attach'].append((text(0), text(1)))
            elif verb == 'row':
                d['rows'].append((args[0].decode('ascii'), {}, args[1] == b'1'))
            elif verb == 'value':
                if not d['rows']:
                    raise Failure('a value before any row')
                d['rows'][-1][1][args[0].decode('ascii')] = text(1)
            elif verb == 'raw':
                if not d['rows']:
                    raise Failure('a raw cell before any row')
                d['rows'][-1][1][args[0].decode('ascii')] = Raw(text(1))
            else:
                raise Failure('unknown line %r' % raw)
    if d['folder'] is None:
        raise Failure('no folder')
    return d


def write_folder(d):
    folder = os.fsdecode(d['folder'])
    tables = tables_of(d['format'])
    known = known_names()
    known.update((table, column[0]) for table, column in d['addcolumns'])
    for table, values, _ in d['rows']:
        if table not in known:
            raise Failure('no old format has a table ' + table)
        for column in values:
            if (table, column) not in known:
                raise Failure('no old format has a column %s.%s' % (table, column))
    rows = {name: [] for name in tables}
    rows['OWNERLCK'].append(({'idRecord': b'1', 'DbVersion': d['version'] or b''}, False))
    for number, value in d['options']:
        rows['AXDBOPTN'].append(({'idRecord': str(number).encode('ascii'),
                                  'OptDesc': ('Option %d' % number).encode('ascii'), 'OptValue': value}, False))
    for table, values, deleted in d['rows']:
        if table in rows:
            rows[table].append((values, deleted))
    os.makedirs(os.path.join(folder, 'Attach'), exist_ok=True)
    for name, (columns, tags) in tables.items():
        if name in d['droptables']:
            continue
        dropped = [column for table, column in d['dropcolumns'] if table == name]
        columns = [c for c in columns if c[0] not in dropped]
        columns += [column for table, column in d['addcolumns'] if table == name]
        data, memo = table_image(columns, rows[name], d['indexes'] == 'foreign')
        write_file(os.path.join(folder, name + '.AXT'), data)
        if memo is not None:
            write_file(os.path.join(folder, name + '.FPT'), memo)
        if d['indexes'] == 'empty':
            write_file(os.path.join(folder, name + '.AXI'), b'')
        elif d['indexes'] == 'foreign':
            write_file(os.path.join(folder, name + '.AXI'), foreign_index(tags))
        elif d['indexes'] != 'absent':
            raise Failure('unknown index kind ' + d['indexes'])
    for name, data in d['attach']:
        write_file(os.path.join(folder, 'Attach', os.fsdecode(name)), data)
    for name, as_named in d['renames']:
        os.rename(os.path.join(folder, os.fsdecode(name)), os.path.join(folder, os.fsdecode(as_named)))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: old_project_db.py DESCRIPTION\n')
        return 2
    try:
        write_folder(read_description(sys.argv[1]))
    except (Failure, OSError, ValueError, KeyError) as error:
        sys.stderr.write('%s\n' % error)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
