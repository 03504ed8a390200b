"""Reads a Battery Data Format CSV back with Python's csv module and checks it against the
logs it was made from, read here on their own (not through the program's readers):
  bdf_check.py FILE journal SMDATA_JOURNAL MCUDATA_JOURNAL CYCLES
  bdf_check.py FILE workbook SMDATA_WORKBOOK
Exits 1 with the first difference on stderr."""
import bisect
import csv
import sys
from decimal import Decimal

THRESHOLD_MA = 5.0  # the report's current threshold: the cycle rule's


def fail(text):
    print("bdf_check: " + text, file=sys.stderr)
    sys.exit(1)


def close(a, b, what, tolerance=1e-9):
    if abs(a - b) > tolerance * max(1.0, abs(b)):
        fail("%s: %r, expected %r" % (what, a, b))


def exact(cell, text, shift, what):
    """The cell is the log's decimal `text` with its point moved `shift` places, to the bit:
    4190.6 mV is 4.1906 V, never 4.190600000000001."""
    want = float(Decimal(text).scaleb(shift))
    if float(cell) != want:
        fail("%s: %s, expected %r" % (what, cell, want))


COUNTS = ("Cycle Count / 1", "Step Count / 1")


def journal_lines(path, kind):
    """A journal's lines of one kind, split, without their record number (version 3)."""
    with open(path, encoding="utf-8") as f:
        return [[w for i, w in enumerate(line.split(" ")) if i != 1]
                for line in f.read().splitlines()[1:] if line.startswith(kind + " ")]


def read_bdf(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    heading, body = rows[0], rows[1:]
    for k, row in enumerate(body):
        if len(row) != len(heading):
            fail("row %d has %d cells, the heading %d" % (k + 2, len(row), len(heading)))
        # Every number the shortest text that reads back as its value (Python's repr is that
        # form, with the same switch to exponents).
        for h, cell in zip(heading, row):
            if cell != "" and h not in COUNTS and cell != repr(float(cell)):
                fail("row %d %s: %r is not the shortest text of %r" % (k + 2, h, cell, float(cell)))
    return heading, [dict(zip(heading, row)) for row in body]


def expected_cycles(currents_ma):
    cycle, discharged, out = 1, False, []
    for i in currents_ma:
        if i > THRESHOLD_MA and discharged:
            cycle, discharged = cycle + 1, False
        elif i < -THRESHOLD_MA:
            discharged = True
        out.append(cycle)
    return out


def check_journal(path, sm_path, mcu_path, cycles):
    heading, rows = read_bdf(path)
    want = ["Test Time / s", "Unix Time / s", "Voltage / V", "Current / A", "Cycle Count / 1", "Step Count / 1",
            "MCU Test Time / s", "MCU Voltage / V", "MCU Current / A", "MCU NomSOC / %", "MCU CusSOC / %",
            "MCU SmoothSOC / %", "MCU NomFuCap / Ah", "MCU CusFuCap / Ah"]
    if heading != want:
        fail("heading %r, expected %r" % (heading, want))
    samples = journal_lines(sm_path, "S")  # S wall boot case step t v i *crc
    steps = journal_lines(sm_path, "P")    # P wall boot case step description... *crc
    if len(rows) != len(samples):
        fail("%d rows, the journal has %d samples" % (len(rows), len(samples)))
    first_boot = int(samples[0][2])
    step_boots = [int(p[2]) for p in steps]
    currents = [float(s[7]) for s in samples]
    for k, (row, s, cycle) in enumerate(zip(rows, samples, expected_cycles(currents))):
        exact(row["Test Time / s"], str(int(s[2]) - first_boot), -3, "row %d test time" % k)
        exact(row["Unix Time / s"], s[1], -3, "row %d unix time" % k)
        exact(row["Voltage / V"], s[6], -3, "row %d voltage" % k)
        exact(row["Current / A"], s[7], -3, "row %d current" % k)
        if int(row["Cycle Count / 1"]) != cycle:
            fail("row %d cycle %s, expected %d" % (k, row["Cycle Count / 1"], cycle))
        step = max(1, sum(b <= int(s[2]) for b in step_boots))
        if int(row["Step Count / 1"]) != step:
            fail("row %d step %s, expected %d" % (k, row["Step Count / 1"], step))
    if int(rows[-1]["Cycle Count / 1"]) != cycles:
        fail("last cycle %s, the record has %d" % (rows[-1]["Cycle Count / 1"], cycles))

    # Each filled row's frame: the McuData journal's frame at that time, its words scaled.
    frames = {}
    for f in journal_lines(mcu_path, "F"):  # F wall boot w1..w32 *crc
        frames[round((int(f[2]) - first_boot) / 1000.0, 3)] = [int(w) for w in f[3:35]]
    period = 1.0
    times = sorted(frames)
    filled = empty = 0
    for k, row in enumerate(rows):
        if row["MCU Test Time / s"] == "":
            if any(row[h] != "" for h in want[7:]):
                fail("row %d: MCU cells without a frame time" % k)
            empty += 1
            t = float(row["Test Time / s"])
            at = bisect.bisect_left(times, t)
            if any(abs(times[j] - t) <= period for j in (at - 1, at) if 0 <= j < len(times)):
                fail("row %d at %.3f s left empty with a frame near" % (k, t))
            continue
        filled += 1
        frame_time = float(row["MCU Test Time / s"])
        if abs(frame_time - float(row["Test Time / s"])) > period:
            fail("row %d: frame %.3f s from the sample" % (k, frame_time - float(row["Test Time / s"])))
        w = frames.get(round(frame_time, 3))
        if w is None:
            fail("row %d: no McuData frame at %r s" % (k, frame_time))
        for h, v in (("MCU Voltage / V", w[1] / 1000.0), ("MCU Current / A", w[2] / 1000.0),
                     ("MCU NomSOC / %", w[6] / 10.0), ("MCU CusSOC / %", w[7] / 10.0),
                     ("MCU SmoothSOC / %", w[8] / 10.0), ("MCU NomFuCap / Ah", w[10] / 1000.0),
                     ("MCU CusFuCap / Ah", w[11] / 1000.0)):
            close(float(row[h]), v, "row %d %s" % (k, h))
    if filled == 0 or empty == 0:
        fail("%d rows with a frame, %d without: the record has both" % (filled, empty))


def check_workbook(path, sm_path):
    import openpyxl
    heading, rows = read_bdf(path)
    want = ["Test Time / s", "Unix Time / s", "Voltage / V", "Current / A", "Cycle Count / 1"]
    if heading != want:
        fail("heading %r, expected %r" % (heading, want))
    sheet = openpyxl.load_workbook(sm_path, read_only=True).active
    cells = [r for r in sheet.iter_rows(min_row=2, values_only=True)]
    if len(rows) != len(cells):
        fail("%d rows, the workbook has %d" % (len(rows), len(cells)))
    for k, (row, cell) in enumerate(zip(rows, cells)):
        exact(row["Voltage / V"], repr(float(cell[1])), -3, "row %d voltage" % k)
        exact(row["Current / A"], repr(float(cell[2])), -3, "row %d current" % k)
        if k and not float(row["Unix Time / s"]) > float(rows[k - 1]["Unix Time / s"]):
            fail("row %d: Unix time does not go on" % k)
        if k and not float(row["Test Time / s"]) > float(rows[k - 1]["Test Time / s"]):
            fail("row %d: test time does not go on" % k)
    close(float(rows[0]["Test Time / s"]), 0.0, "first test time")


if sys.argv[2] == "journal":
    check_journal(sys.argv[1], sys.argv[3], sys.argv[4], int(sys.argv[5]))
else:
    check_workbook(sys.argv[1], sys.argv[3])
