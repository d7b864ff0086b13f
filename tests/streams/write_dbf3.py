# Writes a dBase III table with a memo file with the dbf package: the records that
# the stream test then reads back.
import datetime
import sys

import dbf

table = dbf.Table(sys.argv[1], "NAME C(20); NOTE M; NUM N(6,0); AMOUNT N(8,2); OK L; DAY D",
                  dbf_type="db3", codepage="cp850")
table.open(dbf.READ_WRITE)
table.append(("Mail", "user\r\npw", 42, 12.5, True, datetime.date(2024, 1, 5)))
table.append(("Bank", "x" * 600 + "\r\nend", -7, -0.25, False, None))
table.append(("K\u00fcche", "", 0, 0, None, datetime.date(1999, 12, 31)))
table.close()
