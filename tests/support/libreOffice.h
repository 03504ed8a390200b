#pragma once
// Independent check of workbooks: LibreOffice headless (Debian's libreoffice-calc-nogui)
// converts them, as a real spreadsheet program reads them.
#include <QString>
#include <QStringList>

namespace testsupport {

// The soffice program, or empty when LibreOffice is not installed (the caller skips then).
QString findLibreOffice();

// Converts files with one start of soffice, each into outDir under its own base name with
// the filter's extension (convertTo as soffice's --convert-to takes it, e.g.
// "xlsx:Calc MS Excel 2007 XML"). Runs in a profile of its own, so that it does not meet the
// lock of another LibreOffice. Fails the current test (ADD_FAILURE, with soffice's output)
// and returns false when soffice does not start, does not finish within three minutes or
// fails. output, when given, receives what soffice printed.
bool convertWithLibreOffice(const QString& soffice, const QStringList& files,
                            const QString& convertTo, const QString& outDir,
                            QString* output = nullptr);

} // namespace testsupport
