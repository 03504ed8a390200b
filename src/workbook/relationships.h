#pragma once
// Package relationships (the _rels/*.rels parts), which lead from the package to the workbook
// and from the workbook to its sheets and shared strings.
#include <string>
#include <vector>

namespace workbook::detail {

class ZipPackage;

struct Relationship {
    std::string id;
    std::string type;
    std::string target; // resolved to a part name
    bool external = false;
};

// The relationships part of a source part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels";
// the package itself is the source "" -> "_rels/.rels".
std::string relationshipsPartOf(const std::string& sourcePart);

// Resolves a relationship target against its source part. Absolute targets
// ("/xl/worksheets/sheet1.xml", as openpyxl writes them) start at the package root; relative
// ones ("worksheets/sheet1.xml") at the source's folder. Throws when the target leaves the
// package.
std::string resolveTarget(const std::string& sourcePart, const std::string& target);

// Reads the relationships of sourcePart; an absent relationships part gives none.
std::vector<Relationship> readRelationships(const ZipPackage& package,
                                            const std::string& sourcePart);

// True when the relationship type ends in "/<kind>"; this covers both the transitional and the
// strict namespaces.
bool hasType(const Relationship& relationship, const char* kind);

// The first relationship within the package (not external) of that kind, or nullptr.
const Relationship* findByType(const std::vector<Relationship>& list, const char* kind);

} // namespace workbook::detail
