// varnholt-smu-sim: a simulated source-measure unit with a 3100 mAh cell on a pseudo-terminal.
// It publishes the terminal as a symbolic link <port dir>/<link name> -> /dev/pts/N, which the
// program's port lists show, answers the script commands line by line and removes the link
// when it ends (also on SIGTERM and SIGINT).
#include "portLister.h"
#include "descriptorIo.h"
#include "publishedTerminal.h"
#include "smuSimulator.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <memory>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

const char* const usage =
    "usage: varnholt-smu-sim [options]\n"
    "  --port-dir DIR      folder of the published link (default /tmp/varnholt-ports-<uid>)\n"
    "  --link-name NAME    name of the link, shown in the port lists (default 'Varnholt SMU simulator')\n"
    "  --speed FACTOR      simulated seconds per real second (default 1)\n"
    "  --soc PERCENT       state of charge of the cell at start (default 50)\n"
    "  --fault KIND:N      from the N-th query on: no-reply, not-a-number or hang-up\n"
    "  --exit-with-parent  end when the parent process ends\n"
    "Prints \"ready <link> <terminal>\" once the link is published.\n";

struct Options {
    std::string portDir = virtualPortDirectory();
    std::string linkName = "Varnholt SMU simulator";
    double speed = 1.0;
    double soc = 50.0;
    smusim::Fault fault = smusim::Fault::None;
    int faultFrom = 0;
    bool exitWithParent = false;
};

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "varnholt-smu-sim: %s\n", why.c_str());
    std::exit(2);
}

bool parseFault(const std::string& text, Options* o) {
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string kind = text.substr(0, colon);
    const int from = std::atoi(text.c_str() + colon + 1);
    if (from < 1)
        return false;
    if (kind == "no-reply")
        o->fault = smusim::Fault::NoReply;
    else if (kind == "not-a-number")
        o->fault = smusim::Fault::NotANumber;
    else if (kind == "hang-up")
        o->fault = smusim::Fault::HangUp;
    else
        return false;
    o->faultFrom = from;
    return true;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        auto value = [&]() -> std::string {
            if (k + 1 >= argc)
                fail(a + " needs a value");
            return argv[++k];
        };
        if (a == "--help") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (a == "--port-dir") {
            o.portDir = value();
        } else if (a == "--link-name") {
            o.linkName = value();
            if (o.linkName.empty() || o.linkName.find('/') != std::string::npos)
                fail("a link name is one path element");
        } else if (a == "--speed") {
            o.speed = std::atof(value().c_str());
            if (!(o.speed > 0))
                fail("--speed takes a positive factor");
        } else if (a == "--soc") {
            o.soc = std::atof(value().c_str());
        } else if (a == "--fault") {
            if (!parseFault(value(), &o))
                fail("--fault takes no-reply:N, not-a-number:N or hang-up:N");
        } else if (a == "--exit-with-parent") {
            o.exitWithParent = true;
        } else {
            fail("unknown option " + a + "\n" + usage);
        }
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signals = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (options.exitWithParent && !platform::endWithParent())
        return 0; // the parent ended before the request took hold

    std::unique_ptr<platform::PublishedTerminal> port;
    try {
        port = std::make_unique<platform::PublishedTerminal>(options.portDir, options.linkName, true);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    const int master = port->master();
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::printf("ready %s %s\n", port->link().c_str(), port->terminal().c_str());
    std::fflush(stdout);

    smusim::SmuSimulator smu({}, options.soc);
    if (options.fault != smusim::Fault::None)
        smu.injectFault(options.fault, options.faultFrom);
    const auto start = std::chrono::steady_clock::now();
    auto simNow = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * options.speed;
    };

    std::string pending;
    bool hungUp = false;
    while (!hungUp) {
        pollfd fds[2] = {{master, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        pending.append(buffer, std::size_t(n));
        for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            const smusim::Response r = smu.handle(line, simNow());
            // A peer that stops reading holds the reply back, never the ending signals.
            const std::string reply = r.text + "\n";
            if (r.kind == smusim::Response::Kind::Reply &&
                platform::writeAll(master, reply.data(), reply.size(), signals).end !=
                    platform::IoEnd::Done)
                hungUp = true;
            if (r.kind == smusim::Response::Kind::HangUp) {
                hungUp = true;
                break;
            }
        }
    }
    return 0;
}
