#pragma once
// A damaged journal is kept under a second name of the same file, so recovery's own lines go on
// in it after the journal's bytes. Tests compare what the kept file holds with that rule.
#include <fstream>
#include <iterator>
#include <string>

namespace journal {

// Whether the file at `path` holds `original` whole, followed by nothing but what recovery adds:
// a line feed that ends a torn last line, then W lines.
inline bool keepsOriginal(const std::string& path, const std::string& original) {
    std::ifstream in(path, std::ios::binary);
    const std::string kept(std::istreambuf_iterator<char>(in), {});
    if (kept.compare(0, original.size(), original) != 0 || kept.size() < original.size())
        return false;
    std::size_t at = original.size();
    if (!original.empty() && original.back() != '\n' && at < kept.size() && kept[at] == '\n')
        ++at;
    while (at < kept.size()) {
        const std::size_t lf = kept.find('\n', at);
        if (kept.compare(at, 2, "W ") != 0 || lf == std::string::npos)
            return false;
        at = lf + 1;
    }
    return true;
}

} // namespace journal
