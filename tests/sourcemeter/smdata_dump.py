"""Prints an SmData workbook as openpyxl reads it, compactly: the sheet names on the first
line, then one line per row with each cell as <kind>:<value>, kind i (int), f (float),
s (text) or n (empty). Floats are printed with repr, which reads back exactly."""
import sys

import openpyxl


def cell(v):
    if v is None:
        return "n:"
    if isinstance(v, bool):
        return "b:" + str(v)
    if isinstance(v, int):
        return "i:" + str(v)
    if isinstance(v, float):
        return "f:" + repr(v)
    return "s:" + str(v).replace(" ", "\\s")


book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
out = sys.stdout
out.write(" ".join(name.replace(" ", "\\s") for name in book.sheetnames) + "\n")
for row in book["Sheet"].iter_rows(values_only=True):
    out.write(" ".join(cell(v) for v in row) + "\n")
