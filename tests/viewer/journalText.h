#pragma once
// Journal lines for the viewer's tests, written out by hand in the journal format, and a
// file that can be appended to piece by piece as a running log does.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace viewer::test {

inline std::string header(const char* kind, const std::string& stem) {
    return std::string("varnholt-journal 1 ") + kind + " " + stem + "\n";
}
inline std::string stepLine(std::int64_t ms, int testCase, int step, const std::string& text) {
    return "P " + std::to_string(ms) + " " + std::to_string(testCase) + " " + std::to_string(step) +
           " " + text + "\n";
}
inline std::string sampleLine(std::int64_t ms, int testCase, int step, std::int64_t t_s,
                              const std::string& vcell, const std::string& icell) {
    return "S " + std::to_string(ms) + " " + std::to_string(testCase) + " " + std::to_string(step) +
           " " + std::to_string(t_s) + " " + vcell + " " + icell + "\n";
}
// A frame whose words are all `fill`, with VCELL, ICELL and the three SOC figures given.
inline std::string frameLine(std::int64_t ms, int vcell, int icell, int nom, int cus, int smooth,
                             int fill = 0) {
    std::vector<int> w(32, fill);
    w[1] = vcell;
    w[2] = icell;
    w[6] = nom;
    w[7] = cus;
    w[8] = smooth;
    std::string line = "F " + std::to_string(ms);
    for (int v : w)
        line += " " + std::to_string(v);
    return line + "\n";
}

inline void append(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

} // namespace viewer::test
