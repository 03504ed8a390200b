#include "mcuLogCheck.h"

#include "mcuDataLog.h"
#include "openpyxl.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

namespace mcutest {

std::vector<mcu::FrameWords> readMcuLog(const QString& path, long firstSequence) {
    std::vector<mcu::FrameWords> frames;
    const QJsonObject book = testsupport::readWithOpenpyxl(path);
    EXPECT_EQ(book["sheets"].toArray(), QJsonArray{"Sheet"}) << path.toStdString();
    const QJsonArray rows = book["cells"].toObject()["Sheet"].toArray();
    if (rows.isEmpty()) {
        ADD_FAILURE() << path.toStdString() << " has no rows";
        return frames;
    }
    const QJsonArray headings = rows[0].toArray();
    EXPECT_EQ(headings.size(), 33);
    for (int c = 0; c < headings.size() && c < 33; ++c) {
        EXPECT_EQ(headings[c].toObject()["t"].toString(), "s");
        EXPECT_EQ(headings[c].toObject()["v"].toString().toStdString(), mcu::logHeading(c + 1))
            << "column " << c + 1;
    }
    for (int r = 1; r < rows.size(); ++r) {
        const QJsonArray row = rows[r].toArray();
        EXPECT_EQ(row.size(), 33) << "row " << r + 1;
        const QJsonObject seq = row[0].toObject();
        EXPECT_EQ(seq["t"].toString(), "i") << "A" << r + 1;
        EXPECT_EQ(seq["v"].toInt(), firstSequence + r - 1) << "A" << r + 1;
        mcu::FrameWords f{};
        for (int k = 0; k < mcu::frameWords && k + 1 < row.size(); ++k) {
            const QJsonObject cell = row[k + 1].toObject();
            const double v = cell["v"].toDouble();
            if (mcu::isScaled(k)) {
                // xlsx has no integer type: 100.0 reads back as 100, 95.5 as a float.
                const double tenths = v * 10.0;
                EXPECT_NEAR(tenths, std::round(tenths), 1e-9) << "row " << r + 1 << " value " << k;
                if (std::round(tenths) != std::round(v) * 10.0) {
                    EXPECT_EQ(cell["t"].toString(), "f") << "row " << r + 1 << " value " << k;
                }
                f[std::size_t(k)] = std::int16_t(std::lround(tenths));
            } else {
                EXPECT_EQ(cell["t"].toString(), "i") << "row " << r + 1 << " value " << k;
                f[std::size_t(k)] = std::int16_t(cell["v"].toInt());
            }
        }
        frames.push_back(f);
    }
    return frames;
}

} // namespace mcutest
