#include "smDataLog.h"

#include "filestamp.h"
#include "workbook.h"

SmDataLog::SmDataLog(std::string directory) : directory_(std::move(directory)) {
    initLocked();
}

void SmDataLog::initLocked() {
    sheetTitle_ = filestamp::fileStamp() + "-SmData";
    timeStamp_ = 0;
    lineCount_ = 2;
    rows_.clear();
    rows_.shrink_to_fit();
    if (journaling_)
        journal_.start(directory_, journal::Kind::SmData, sheetTitle_);
}

void SmDataLog::enableJournal() {
    std::lock_guard<std::mutex> lock(mutex_);
    journaling_ = true;
    if (!journal_.started())
        journal_.start(directory_, journal::Kind::SmData, sheetTitle_);
}

void SmDataLog::stepStarted(int testCase, int step, const std::string& description) {
    std::lock_guard<std::mutex> lock(mutex_);
    testCase_ = testCase;
    step_ = step;
    journal_.stepStart(testCase, step, description);
}

void SmDataLog::testEnded(const std::string& how) {
    std::lock_guard<std::mutex> lock(mutex_);
    journal_.testEnd(how);
}

void SmDataLog::excelInit() {
    std::lock_guard<std::mutex> lock(mutex_);
    initLocked();
}

int SmDataLog::addRow(double vcell_mV, double icell_mA, int timeStep) {
    std::lock_guard<std::mutex> lock(mutex_);
    rows_.push_back({timeStamp_, vcell_mV, icell_mA});
    journal_.smRow(testCase_, step_, timeStamp_, vcell_mV, icell_mA);
    timeStamp_ += timeStep;
    ++lineCount_;
    return lineCount_ - 2;
}

SmDataLog::SaveResult SmDataLog::excelSave() {
    std::lock_guard<std::mutex> lock(mutex_);
    SaveResult result;
    if (!rows_.empty()) {
        const std::string stem = directory_.empty() ? sheetTitle_ : directory_ + "/" + sheetTitle_;
        result.path = filestamp::freeFileName(stem, ".xlsx");
        try {
            writeSmDataWorkbook(result.path, rows_);
            result.kind = SaveResult::Kind::Saved;
            journal_.placed(std::int64_t(rows_.size()), result.path);
        } catch (const std::exception& e) {
            result.kind = SaveResult::Kind::Failed;
            result.error = e.what();
            return result;
        }
    }
    initLocked();
    return result;
}

std::string SmDataLog::sheetTitle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sheetTitle_;
}

std::int64_t SmDataLog::timeStamp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeStamp_;
}

int SmDataLog::lineCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lineCount_;
}

std::vector<SmDataLog::Row> SmDataLog::rows() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rows_;
}

void writeSmDataWorkbook(const std::string& path, const std::vector<SmDataLog::Row>& rows) {
    workbook::StreamWriter writer(path);
    writer.writeText(1, 1, "Time stamp");
    writer.writeText(1, 2, "VCELL(mV)");
    writer.writeText(1, 3, "ICELL(mA)");
    int row = 2;
    for (const SmDataLog::Row& r : rows) {
        writer.writeInteger(row, 1, r.timeStamp);
        writer.writeDouble(row, 2, r.vcell_mV);
        writer.writeDouble(row, 3, r.icell_mA);
        ++row;
    }
    writer.finish();
}
