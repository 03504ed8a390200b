#pragma once
// Independent check of workbooks: openpyxl (Debian's python3-openpyxl) reads or writes them.
#include <QJsonObject>
#include <QString>

namespace testsupport {

// Reads the workbook with openpyxl and returns
// {"sheets": [names], "cells": {"<sheet>": [[row...], ...]}} where each cell is
// null, {"t":"s","v":text}, {"t":"i","v":int} or {"t":"f","v":double}; rows start at row 1.
// Fails the current test (ADD_FAILURE) and returns an empty object when openpyxl fails.
// ReadOnly streams the sheets; Full is openpyxl's default load of the whole package.
enum class OpenpyxlLoad { ReadOnly, Full };
QJsonObject readWithOpenpyxl(const QString& path, OpenpyxlLoad load = OpenpyxlLoad::ReadOnly);

// Writes a workbook with openpyxl from the same JSON shape as readWithOpenpyxl returns
// (one entry per sheet under "cells"). Returns false on failure.
bool writeWithOpenpyxl(const QString& path, const QJsonObject& book);

// Runs /usr/bin/python3 with the given script and arguments; returns its exit code and stdout.
int runPython(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr);

} // namespace testsupport
