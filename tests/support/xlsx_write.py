"""Write a workbook with openpyxl from JSON of the shape xlsx_dump.py prints."""
import json
import sys

import openpyxl

book_json = json.load(open(sys.argv[1]))
book = openpyxl.Workbook()
book.remove(book.active)
for name, rows in book_json["cells"].items():
    ws = book.create_sheet(name)
    for r, row in enumerate(rows, start=1):
        for c, v in enumerate(row, start=1):
            if v is not None:
                ws.cell(row=r, column=c, value=v["v"])
book.save(sys.argv[2])
