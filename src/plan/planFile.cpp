#include "planFile.h"

#include "letterCase.h"
#include "pathName.h"
#include "planLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using sourcemeter::PlanStep;
using sourcemeter::TestPlan;

namespace plan {

namespace {

// A plan is a page of text; anything far larger is not one.
constexpr std::size_t maxPlanBytes = std::size_t(1) << 20;

std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// An open repeat block (the outermost frame is the plan itself, line 0).
struct Frame {
    int line;
    int count;
    TestPlan body;
};

class Reader {
public:
    explicit Reader(const SafeWindow& window) : window_(window) { frames_.push_back({0, 1, {}}); }

    void line(int number, const std::string& raw) {
        const std::string text = trimmed(raw.substr(0, raw.find('#')));
        if (text.empty())
            return;
        const std::vector<std::string> w = words(text);
        if (common::sameLetters(w[0], "repeat"))
            repeat(number, w);
        else if (common::sameLetters(w[0], "end"))
            end(number, w);
        else
            step(number, text);
    }

    ParsedPlan finish() {
        while (frames_.size() > 1) {
            error(frames_.back().line, "repeat has no end");
            close();
        }
        ParsedPlan out;
        if (stepLines_ == 0)
            error(0, "the plan holds no step");
        out.errors = std::move(errors_);
        if (out.errors.empty())
            out.plan = std::move(frames_.back().body);
        return out;
    }

private:
    void error(int line, std::string reason) { errors_.push_back({line, std::move(reason)}); }

    void repeat(int number, const std::vector<std::string>& w) {
        int count = 1; // a bad count still opens a block, so that its end closes it
        if (w.size() != 2) {
            error(number, w.size() < 2 ? "repeat needs a count: repeat N"
                                       : "unexpected \"" + w[2] + "\" after the count");
        } else {
            long long n = 0;
            const std::string& t = w[1];
            bool digits = !t.empty();
            for (char c : t)
                digits = digits && std::isdigit(static_cast<unsigned char>(c));
            if (digits) // more digits than any count allowed: too large, without overflowing
                n = t.size() <= 9 ? std::stoll(t) : maxRepeat + 1LL;
            if (!digits)
                error(number, "repeat count \"" + t + "\" is not a whole number");
            else if (n < 1 || n > maxRepeat)
                error(number, "repeat count " + t + " is not in 1.." + std::to_string(maxRepeat));
            else
                count = int(n);
        }
        frames_.push_back({number, count, {}});
    }

    void end(int number, const std::vector<std::string>& w) {
        if (w.size() > 1)
            error(number, "unexpected \"" + w[1] + "\" after end");
        if (frames_.size() == 1) {
            error(number, "end without repeat");
            return;
        }
        close();
    }

    // Closes the innermost block into the one around it.
    void close() {
        Frame block = std::move(frames_.back());
        frames_.pop_back();
        if (block.body.empty()) {
            error(block.line, "repeat block holds no step");
            return;
        }
        // The block, repeated, must fit beside the steps the enclosing block already holds.
        TestPlan& into = frames_.back().body;
        if (tooLong_ || block.body.size() * std::size_t(block.count) > maxPlanSteps - into.size()) {
            tooLong(block.line);
            return;
        }
        for (int k = 0; k < block.count; ++k)
            into.insert(into.end(), block.body.begin(), block.body.end());
    }

    void step(int number, const std::string& text) {
        ++stepLines_;
        StepLine parsed = parseStepLine(text, window_);
        for (std::string& reason : parsed.reasons)
            error(number, std::move(reason));
        if (!parsed.step)
            return;
        parsed.step->line = number;
        // A step after a full plan is refused, not dropped.
        TestPlan& into = frames_.back().body;
        if (into.size() >= maxPlanSteps) {
            tooLong(number);
            return;
        }
        into.push_back(std::move(*parsed.step));
    }

    void tooLong(int line) {
        if (!tooLong_)
            error(line, "the plan expands to more than " + std::to_string(maxPlanSteps) + " steps");
        tooLong_ = true;
    }

    const SafeWindow& window_;
    std::vector<Frame> frames_;
    std::vector<PlanError> errors_;
    int stepLines_ = 0;
    bool tooLong_ = false;
};

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder of the running program, or "" when it cannot be told.
std::string programFolder() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return common::folderOf(std::string(buffer, std::size_t(n)));
}

} // namespace

SafeWindow defaultSafeWindow() {
    // The envelope of the built-in cases: thresholds 2450 mV (the SOC-OCV table's pulses) to
    // 4400 mV (its charge trains and the staircases), currents up to the staircases' 2000 mA,
    // times from one sample to the two-hour rests.
    return {2450, 4400, 2000, 1, 7200};
}

ParsedPlan parsePlan(const std::string& text, const SafeWindow& window) {
    Reader reader(window);
    int number = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        reader.line(++number, text.substr(begin, end - begin));
        begin = end + 1;
    }
    return reader.finish();
}

ParsedPlan readPlanFile(const std::string& path, const SafeWindow& window) {
    std::string name = common::baseName(path);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".plan") == 0)
        name.resize(name.size() - 5);
    std::ifstream in(path, std::ios::binary);
    ParsedPlan out;
    if (!in) {
        out.errors.push_back({0, "cannot read " + path + ": " + std::strerror(errno)});
        out.name = name;
        return out;
    }
    // Read no more than one byte past the limit, so that an endless source (a device, a pipe
    // that keeps writing) is refused in bounded memory instead of read to its end.
    std::string text;
    char chunk[64 * 1024];
    while (in && text.size() <= maxPlanBytes) {
        in.read(chunk, std::streamsize(std::min(sizeof chunk, maxPlanBytes + 1 - text.size())));
        text.append(chunk, std::size_t(in.gcount()));
    }
    if (in.bad() || text.size() > maxPlanBytes) {
        out.errors.push_back(
            {0, in.bad() ? "cannot read " + path : path + " is larger than a plan can be (1 MiB)"});
    } else {
        out = parsePlan(text, window);
    }
    out.name = name;
    return out;
}

std::string errorText(const PlanError& e) {
    return (e.line > 0 ? "line " + std::to_string(e.line) : std::string("plan")) + ": " + e.reason;
}

std::string shippedPlanName(int testCase) {
    static const char* const names[] = {"batteryCharging.plan", "getSocOcvTable.plan",
                                        "currentPerformanceTest.plan", "custom.plan"};
    return testCase >= 1 && testCase <= 4 ? names[testCase - 1] : std::string();
}

std::string shippedPlanPath(int testCase) {
    const std::string name = shippedPlanName(testCase);
    if (name.empty())
        return {};
    // Found at run time, so that no path of the machine that built the program is in it:
    // beside the program's folder (installed under any prefix: <prefix>/bin and
    // <prefix>/share), one floor further up (a build folder, where the programs and tests lie
    // two floors down and the build copies the plans to its own share/), then the system's.
    const std::string relative = "/" VARNHOLT_PLAN_RELATIVE_DIR "/" + name;
    const std::string system = "/usr/" VARNHOLT_PLAN_RELATIVE_DIR "/" + name;
    const std::string folder = programFolder();
    if (!folder.empty())
        for (const char* up : {"/..", "/../.."})
            if (isFile(folder + up + relative))
                return folder + up + relative;
    return system;
}

} // namespace plan
