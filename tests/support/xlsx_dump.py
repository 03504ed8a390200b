"""Dump a workbook as JSON with openpyxl, keeping each cell's kind."""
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


book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
result = {"sheets": book.sheetnames, "cells": {}}
for ws in book.worksheets:
    result["cells"][ws.title] = [[cell(v) for v in row] for row in ws.iter_rows(values_only=True)]
json.dump(result, sys.stdout)
