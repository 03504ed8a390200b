"""Reads a JUnit report as a CI server would (junitparser) and compares it with what the test
expects: junit_check.py REPORT EXPECTED_JSON. EXPECTED_JSON: {"suite", "hostname", "timestamp",
"properties": {name: value}, "cases": [{"name", "result": pass|failure|error, "message",
"out"}]}. Exits 1 with the first difference on stderr."""
import json
import sys

from junitparser import Error, Failure, JUnitXml


def fail(text):
    print("junit_check: " + text, file=sys.stderr)
    sys.exit(1)


def main():
    report = JUnitXml.fromfile(sys.argv[1])
    expected = json.loads(sys.argv[2])
    suites = list(report)
    if len(suites) != 1:
        fail("%d test suites, expected one" % len(suites))
    suite = suites[0]
    for attribute in ("name", "hostname", "timestamp"):
        want = expected["suite"] if attribute == "name" else expected[attribute]
        if getattr(suite, attribute) != want:
            fail("suite %s %r, expected %r" % (attribute, getattr(suite, attribute), want))
    properties = {p.name: p.value for p in suite.properties()}
    if properties != expected["properties"]:
        fail("properties %r, expected %r" % (properties, expected["properties"]))
    cases = list(suite)
    if [c.name for c in cases] != [c["name"] for c in expected["cases"]]:
        fail("cases %r, expected %r" % ([c.name for c in cases], [c["name"] for c in expected["cases"]]))
    for case, want in zip(cases, expected["cases"]):
        results = case.result
        kinds = {"pass": None, "failure": Failure, "error": Error}
        if want["result"] == "pass":
            if results:
                fail("%s: %r, expected a pass" % (case.name, results))
            if "out" in want and case.system_out != want["out"]:
                fail("%s: output %r, expected %r" % (case.name, case.system_out, want["out"]))
            continue
        if len(results) != 1 or not isinstance(results[0], kinds[want["result"]]):
            fail("%s: %r, expected one %s" % (case.name, results, want["result"]))
        if results[0].message != want["message"] or results[0].text != want["message"]:
            fail("%s: message %r / text %r, expected %r" % (case.name, results[0].message, results[0].text,
                                                            want["message"]))
        if want["result"] == "failure" and results[0].type != "limit":
            fail("%s: failure type %r" % (case.name, results[0].type))
    counts = (suite.tests, suite.failures, suite.errors)
    want_counts = (len(cases), sum(c["result"] == "failure" for c in expected["cases"]),
                   sum(c["result"] == "error" for c in expected["cases"]))
    if counts != want_counts:
        fail("suite counts (tests, failures, errors) %r, expected %r" % (counts, want_counts))


main()
