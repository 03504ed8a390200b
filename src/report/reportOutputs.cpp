#include "reportOutputs.h"

#include "filePlacement.h"
#include "pathName.h"
#include "reportPlot.h"

#include <QImage>
#include <QString>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace report {

namespace {

// The file at path, or at its stem's first free name, written whole by `write`.
std::string place(const std::string& path, bool freeName, const common::FileWrite& write) {
    if (!freeName)
        return common::placeFileAt(path, write);
    const std::string base = common::baseName(path);
    const std::size_t dot = base.rfind('.');
    const std::size_t cut =
        dot == std::string::npos || dot == 0 ? path.size() : path.size() - (base.size() - dot);
    return common::placeNewFile(path.substr(0, cut), path.substr(cut), write);
}

std::string placeText(const std::string& path, bool freeName,
                      const std::function<void(std::ostream&)>& write) {
    return place(path, freeName, [&](const common::TempFile& temp) {
        std::ofstream out(temp.path(), std::ios::binary | std::ios::trunc);
        write(out);
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write");
    });
}

} // namespace

OutputPaths accuracyOutputPaths(const std::string& folder, const std::string& stamp) {
    const std::string stem =
        (folder.empty() ? std::string(".") : folder) + "/" + stamp + "-Accuracy";
    return {stem + ".txt", stem + ".json", stem + ".csv", stem + ".png", true};
}

std::string smDataStamp(const std::string& smDataPath) {
    const std::string base = common::baseName(smDataPath);
    const std::size_t at = base.find("-SmData");
    if (at != std::string::npos)
        return base.substr(0, at);
    const std::size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

std::vector<std::string> WrittenOutputs::all() const {
    std::vector<std::string> out;
    for (const std::string* p : {&text, &json, &csv, &png})
        if (!p->empty())
            out.push_back(*p);
    return out;
}

WrittenOutputs writeOutputs(const Result& result, const SmLog& sm, const McuLog& mcu,
                            const OutputPaths& paths) {
    WrittenOutputs written;
    if (!paths.text.empty())
        written.text = placeText(paths.text, paths.freeNames,
                                 [&](std::ostream& out) { out << summaryText(result, sm, mcu); });
    if (!paths.json.empty())
        written.json = placeText(paths.json, paths.freeNames,
                                 [&](std::ostream& out) { writeJson(result, sm, mcu, out); });
    if (!paths.csv.empty())
        written.csv = placeText(paths.csv, paths.freeNames,
                                [&](std::ostream& out) { writeErrorCsv(result, out); });
    if (!paths.png.empty()) {
        const QImage image = plotReport(result);
        written.png = place(paths.png, paths.freeNames, [&](const common::TempFile& temp) {
            if (!image.save(QString::fromStdString(temp.path()), "PNG"))
                throw std::runtime_error("cannot write the picture");
        });
    }
    return written;
}

WrittenOutputs writeRefusal(const std::string& reason, const Result* partial,
                            const OutputPaths& paths) {
    WrittenOutputs written;
    if (!paths.text.empty())
        written.text = placeText(paths.text, paths.freeNames, [&](std::ostream& out) {
            out << "Report refused: " << reason << "\n";
        });
    if (!paths.json.empty())
        written.json = placeText(paths.json, paths.freeNames, [&](std::ostream& out) {
            writeRefusalJson(reason, partial, out);
        });
    return written;
}

} // namespace report
