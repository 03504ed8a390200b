// fuzz_seedWorkbooks FOLDER: writes the seed workbooks of the fuzz targets that read
// workbooks into FOLDER/<target>/: part lists (the targets' second input form, so that the
// mutations start inside the XML) and whole files written by our own writer. Made at build
// time, so that no binary workbook sits in the tree.
#include "fuzzInput.h"
#include "workbook.h"

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace {

void put(const std::string& folder, const std::string& name, const std::string& bytes) {
    ::mkdir(folder.c_str(), 0777);
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        fuzz::fail("cannot write " + folder + "/" + name);
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A row of cells in columns A.. with the values given, numbers as numbers.
std::string row(int r, const std::vector<std::string>& values) {
    std::string xml = "<row r=\"" + std::to_string(r) + "\">";
    for (std::size_t c = 0; c < values.size(); ++c)
        if (!values[c].empty())
            xml += "<c r=\"" + workbook::columnName(int(c) + 1) + std::to_string(r) + "\"><v>" +
                   values[c] + "</v></c>";
    return xml + "</row>";
}

// A small SmData log: a rest, a discharge pulse, a rest (time, mV, mA).
std::string smDataRows() {
    std::string xml =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>ICELL(mA)</t></is></c></row>";
    const int mV[] = {4100, 4100, 3900, 3900, 3900, 3950, 3990, 4010, 4020, 4025};
    const int mA[] = {0, -1, -1000, -1000, -1000, -1, -1, -1, -1, -1};
    for (int i = 0; i < 10; ++i)
        xml += row(i + 2, {std::to_string(i), std::to_string(mV[i]) + ".5", std::to_string(mA[i])});
    return xml;
}

// A small McuData log: sequence number and the first frame values, VCELL in C, ICELL in D,
// TCELL in G.
std::string mcuDataRows() {
    std::string xml = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>No.</t></is></c>"
                      "<c r=\"C1\" t=\"str\"><v>VCELL(mV)</v></c></row>";
    for (int i = 0; i < 6; ++i)
        xml += row(i + 2, {std::to_string(i + 1), "1", std::to_string(3700 - i),
                           std::to_string(-500 * (i % 2)), "0", "0", std::to_string(25 + i)});
    return xml;
}

const std::string sharedStrings = "<si><t>Time stamp</t></si><si><r><t>VCELL</t></r>"
                                  "<r><t>(mV)</t></r><rPh><t>x</t></rPh></si>";

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seedWorkbooks FOLDER\n");
        return 2;
    }
    const std::string root = argv[1];
    ::mkdir(root.c_str(), 0777);

    const std::string sm = fuzz::partListInput(wbtest::minimalWorkbook(smDataRows(), sharedStrings));
    const std::string mcu = fuzz::partListInput(wbtest::minimalWorkbook(mcuDataRows()));
    const std::string kinds = fuzz::partListInput(wbtest::minimalWorkbook(
        "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"e\"><v>#N/A</v></c>"
        "<c r=\"C2\" t=\"str\"><v>_x000D_ text</v></c><c r=\"E2\"><v>-0</v></c>"
        "<c r=\"F2\"><v>1.5E-3</v></c><c><v>7</v></c></row><row><c><v>9</v></c></row>"));

    // A log written by our own writer, whole.
    const std::string written = fuzz::scratchFolder() + "/seed.xlsx";
    {
        workbook::StreamWriter w(written);
        w.writeText(1, 1, "Time stamp");
        w.writeText(1, 2, "VCELL(mV)");
        w.writeText(1, 3, "ICELL(mA)");
        for (int r = 2; r < 12; ++r) {
            w.writeInteger(r, 1, r - 2);
            w.writeDouble(r, 2, 3900.5 + r);
            w.writeDouble(r, 3, r % 3 == 0 ? -1000.0 : -1.0);
            w.writeInteger(r, 4, 3600 + r);
            w.writeInteger(r, 7, 25);
        }
        w.finish();
    }
    const std::string file = fileBytes(written);

    for (const char* target : {"sheetReader", "runFile", "conversions"}) {
        const std::string folder = root + "/" + target;
        put(folder, "smdata-parts", sm);
        put(folder, "mcudata-parts", mcu);
        put(folder, "kinds-parts", kinds);
        put(folder, "written.xlsx", file);
    }
    return 0;
}
