#include "relationships.h"

#include "textCheck.h"

#include "workbookError.h"
#include "xlsxLimits.h"
#include "xmlParser.h"
#include "zipPackage.h"

#include <cstring>

namespace workbook::detail {

namespace {

// The folder part of a zip part name, ready to prefix a relative target: "xl/" for
// "xl/workbook.xml", "" for a part at the root. Not common::folderOf: a package has no
// working folder, so a part at its root has no "." to go before it.
std::string partFolder(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Targets are URIs: "%20" stands for a space in a part name.
std::string percentDecoded(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

class RelationshipsHandler : public XmlHandler {
public:
    RelationshipsHandler(const std::string& source, std::vector<Relationship>* out)
        : source_(source), out_(out) {}

    void startElement(const char* name, const char** attributes) override {
        ++depth_;
        if (depth_ != 2 || std::strcmp(name, "Relationship") != 0)
            return;
        const char* id = attribute(attributes, "Id");
        const char* type = attribute(attributes, "Type");
        const char* target = attribute(attributes, "Target");
        const char* mode = attribute(attributes, "TargetMode");
        if (!id || !type || !target)
            return;
        Relationship r;
        r.id = id;
        r.type = type;
        r.external = mode && std::strcmp(mode, "External") == 0;
        r.target = r.external ? std::string(target) : resolveTarget(source_, target);
        out_->push_back(std::move(r));
    }
    void endElement(const char*) override { --depth_; }
    void characters(const char*, int) override {}

private:
    const std::string& source_;
    std::vector<Relationship>* out_;
    int depth_ = 0;
};

} // namespace

std::string relationshipsPartOf(const std::string& sourcePart) {
    const std::string folder = partFolder(sourcePart);
    return folder + "_rels/" + sourcePart.substr(folder.size()) + ".rels";
}

std::string resolveTarget(const std::string& sourcePart, const std::string& target) {
    const std::string decoded = percentDecoded(target);
    const std::string joined =
        !decoded.empty() && decoded[0] == '/' ? decoded.substr(1) : partFolder(sourcePart) + decoded;
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            if (segments.empty())
                throw WorkbookError("the relationship target '" + target +
                                    "' points outside the package");
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string part;
    for (const std::string& s : segments)
        part += (part.empty() ? "" : "/") + s;
    return part;
}

std::vector<Relationship> readRelationships(const ZipPackage& package,
                                            const std::string& sourcePart) {
    std::vector<Relationship> relationships;
    const std::string part = relationshipsPartOf(sourcePart);
    if (!package.contains(part))
        return relationships;
    RelationshipsHandler handler(sourcePart, &relationships);
    package.parse(part, limits::maxSmallPartBytes, handler);
    return relationships;
}

bool hasType(const Relationship& relationship, const char* kind) {
    const std::string suffix = std::string("/") + kind;
    const std::string& t = relationship.type;
    return t.size() >= suffix.size() &&
           t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const Relationship* findByType(const std::vector<Relationship>& list, const char* kind) {
    for (const Relationship& r : list)
        if (!r.external && hasType(r, kind))
            return &r;
    return nullptr;
}

} // namespace workbook::detail
