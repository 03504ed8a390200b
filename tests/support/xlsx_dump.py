"""Dump a workbook as JSON with openpyxl, keeping each cell's kind.

xlsx_dump.py FILE [--full]: read-only (streaming) load, or with --full openpyxl's default
load, which reads the whole package into memory."""
import json
import sys

import openpyxl


def cell(v):
    if v is None:
        return None
    if isinstance(v, bool):
        return {"t": "b", "v": v}
    if isinstance(v, int):
        return {"t": "i", "v": v}
    if isinstance(v, float):
        return {"t": "f", "v": v}
    return {"t": "s", "v": str(v)}


book = openpyxl.load_workbook(sys.argv[1], read_only="--full" not in sys.argv[2:], data_only=True)
result = {"sheets": book.sheetnames, "cells": {}}
for ws in book.worksheets:
    result["cells"][ws.title] = [[cell(v) for v in row] for row in ws.iter_rows(values_only=True)]
json.dump(result, sys.stdout)
