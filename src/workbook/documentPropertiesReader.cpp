#include "documentProperties.h"
#include "relationships.h"
#include "textCheck.h"
#include "workbookError.h"
#include "xlsxLimits.h"
#include "xmlParser.h"
#include "zipPackage.h"

#include <cstring>
#include <new>

namespace workbook {

namespace {

// Depths: <Properties> 1, <property> 2, its value (<vt:lpwstr>) 3.
class CustomPropertiesHandler : public detail::XmlHandler {
public:
    explicit CustomPropertiesHandler(DocumentProperties* out) : out_(out) {}

    void startElement(const char* name, const char** attributes) override {
        ++depth_;
        if (depth_ == 1 && std::strcmp(name, "Properties") != 0)
            throw WorkbookError("the custom properties part holds <" + std::string(name) +
                                "> instead of <Properties>");
        if (depth_ == 2) {
            const char* propertyName = detail::attribute(attributes, "name");
            inProperty_ = std::strcmp(name, "property") == 0 && propertyName;
            hasValue_ = false;
            if (!inProperty_)
                return;
            if (out_->size() == limits::maxDocumentProperties)
                throw WorkbookError("more than " + std::to_string(limits::maxDocumentProperties) +
                                    " custom properties");
            current_.name = propertyName;
            current_.value.clear();
            if (current_.name.size() > limits::maxTextBytes)
                throw WorkbookError("custom property " + std::to_string(out_->size() + 1) +
                                    " has a name longer than " +
                                    std::to_string(limits::maxTextBytes) + " bytes");
        } else if (depth_ == 3 && inProperty_ && !hasValue_) {
            collecting_ = std::strcmp(name, "lpwstr") == 0 || std::strcmp(name, "lpstr") == 0;
            hasValue_ = collecting_;
        }
    }

    void endElement(const char*) override {
        if (depth_ == 3) {
            collecting_ = false;
        } else if (depth_ == 2) {
            // A property whose value is no text (a number, a date, ...) is left out.
            if (inProperty_ && hasValue_) {
                detail::decodeEscapes(current_.value);
                out_->push_back(std::move(current_));
            }
            inProperty_ = false;
        }
        --depth_;
    }

    void characters(const char* text, int length) override {
        if (!collecting_ || depth_ != 3)
            return;
        if (current_.value.size() + std::size_t(length) > limits::maxTextBytes)
            throw WorkbookError("custom property '" + current_.name + "' has a value longer than " +
                                std::to_string(limits::maxTextBytes) + " bytes");
        current_.value.append(text, std::size_t(length));
    }

private:
    DocumentProperties* out_;
    DocumentProperty current_;
    int depth_ = 0;
    bool inProperty_ = false;
    bool hasValue_ = false;
    bool collecting_ = false;
};

DocumentProperties read(const std::string& path) {
    const detail::ZipPackage package(path);
    const std::vector<detail::Relationship> relationships = detail::readRelationships(package, "");
    DocumentProperties properties;
    const detail::Relationship* custom = detail::findByType(relationships, "custom-properties");
    if (!custom)
        return properties;
    CustomPropertiesHandler handler(&properties);
    package.parse(custom->target, limits::maxSmallPartBytes, handler);
    return properties;
}

} // namespace

DocumentProperties readDocumentProperties(const std::string& path) {
    try {
        return read(path);
    } catch (const WorkbookError& e) {
        throw WorkbookError("Cannot read workbook '" + path + "': " + e.what());
    } catch (const std::bad_alloc&) {
        throw WorkbookError("Cannot read workbook '" + path + "': out of memory");
    }
}

} // namespace workbook
