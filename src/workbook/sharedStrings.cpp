#include "sharedStrings.h"

#include "textCheck.h"
#include "workbookError.h"
#include "xlsxLimits.h"
#include "xmlParser.h"
#include "zipPackage.h"

#include <cstring>

namespace workbook::detail {

namespace {

// Depths: <sst> 1, <si> 2, <t> or <r> or <rPh> 3, <t> of a run 4.
class SharedStringsHandler : public XmlHandler {
public:
    explicit SharedStringsHandler(SharedStrings* out) : out_(out) {}

    void startElement(const char* name, const char**) override {
        ++depth_;
        if (depth_ == 2) {
            inItem_ = std::strcmp(name, "si") == 0;
            current_.clear();
        } else if (inItem_ && depth_ == 3) {
            inRun_ = std::strcmp(name, "r") == 0;
            collecting_ = std::strcmp(name, "t") == 0;
        } else if (inRun_ && depth_ == 4) {
            collecting_ = std::strcmp(name, "t") == 0;
        }
    }

    void endElement(const char*) override {
        if (depth_ == 2 && inItem_) {
            decodeEscapes(current_);
            out_->text += current_;
            out_->offsets.push_back(std::uint32_t(out_->text.size()));
            inItem_ = false;
        } else if (depth_ == 3) {
            inRun_ = false;
            collecting_ = false;
        } else if (depth_ == 4) {
            collecting_ = false;
        }
        --depth_;
    }

    void characters(const char* text, int length) override {
        if (!collecting_)
            return;
        if (current_.size() + std::size_t(length) > limits::maxTextBytes)
            throw WorkbookError("shared string " + std::to_string(out_->size()) +
                                " is longer than " + std::to_string(limits::maxTextBytes) +
                                " bytes");
        current_.append(text, std::size_t(length));
    }

private:
    SharedStrings* out_;
    std::string current_;
    int depth_ = 0;
    bool inItem_ = false;
    bool inRun_ = false;
    bool collecting_ = false;
};

} // namespace

SharedStrings readSharedStrings(const ZipPackage& package, const std::string& part) {
    SharedStrings strings;
    SharedStringsHandler handler(&strings);
    package.parse(part, limits::maxSharedStringsBytes, handler);
    return strings;
}

} // namespace workbook::detail
