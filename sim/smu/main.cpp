// varnholt-smu-sim: a simulated source-measure unit with a 3100 mAh cell on a pseudo-terminal.
// It publishes the terminal as a symbolic link <port dir>/<link name> -> /dev/pts/N, which the
// program's port lists show, answers the script commands line by line and removes the link
// when it ends (also on SIGTERM and SIGINT).
#include "benchOptions.h"
#include "commandLine.h"
#include "portFolder.h"
#include "smuCell.h"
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
#include <limits>
#include <poll.h>
#include <memory>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

struct Options {
    std::string portDir = platform::virtualPortFolder();
    std::string linkName = "Varnholt SMU simulator";
    double speed = 1.0;
    double soc = 50.0;
    smusim::Fault fault = smusim::Fault::None;
    int faultFrom = 0;
    bool exitWithParent = false;
    std::string commandLog;
    bench::BenchOptions bench;
};

// The most simulated seconds per real second: a two-hour rest in under a second.
constexpr double maxSpeed = 100000.0;

std::string localText(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

void parseFault(const QString& text, Options* o) {
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString kind = text.left(colon);
    if (colon < 0 || (kind != QLatin1String("no-reply") && kind != QLatin1String("not-a-number") &&
                      kind != QLatin1String("hang-up")))
        throw cli::UsageError(QStringLiteral("--fault takes no-reply:N, not-a-number:N or hang-up:N, not \"%1\"")
                                  .arg(text));
    o->faultFrom = int(cli::CommandLine::integerFrom(text.mid(colon + 1), QStringLiteral("the N of --fault"), 1,
                                                     std::numeric_limits<int>::max()));
    o->fault = kind == QLatin1String("no-reply")       ? smusim::Fault::NoReply
               : kind == QLatin1String("not-a-number") ? smusim::Fault::NotANumber
                                                       : smusim::Fault::HangUp;
}

// Every option is declared and read here. False when the program ends at once with *status:
// after --help or --version (0) or a refused command line (2).
bool parseOptions(int argc, char** argv, Options* o, int* status) {
    cli::CommandLine commandLine(
        QStringLiteral("varnholt-smu-sim"),
        QStringLiteral("A simulated source-measure unit with a 3100 mAh cell on a pseudo-terminal, published in\n"
                       "the virtual port folder. Prints \"ready <link> <terminal>\" once the link is published."),
        {QStringLiteral("varnholt-smu-sim [options]")});
    commandLine.add({QStringLiteral("port-dir"),
                     QStringLiteral("Folder of the published link (default $XDG_RUNTIME_DIR/varnholt-ports, else\n"
                                    "/tmp/varnholt-ports-<uid>)."),
                     QStringLiteral("DIR"), QString::fromStdString(o->portDir)});
    commandLine.add({QStringLiteral("link-name"),
                     QStringLiteral("Name of the link, shown in the port lists (default 'Varnholt SMU simulator')."),
                     QStringLiteral("NAME"), QString::fromStdString(o->linkName)});
    commandLine.add({QStringLiteral("speed"),
                     QStringLiteral("Simulated seconds per real second, above 0 and up to %1 (default 1).")
                         .arg(maxSpeed, 0, 'f', 0),
                     QStringLiteral("FACTOR"), QStringLiteral("1")});
    commandLine.add({QStringLiteral("soc"),
                     QStringLiteral("State of charge of the cell at start, 0 to 100 (default 50)."),
                     QStringLiteral("PERCENT"), QStringLiteral("50")});
    commandLine.add({QStringLiteral("fault"),
                     QStringLiteral("From the N-th query on (N from 1): no-reply, not-a-number or hang-up."),
                     QStringLiteral("KIND:N")});
    commandLine.add({QStringLiteral("exit-with-parent"), QStringLiteral("End when the parent process ends.")});
    commandLine.add({QStringLiteral("command-log"),
                     QStringLiteral("Append every command line received to FILE, written at once."),
                     QStringLiteral("FILE")});
    bench::addBenchOptions(commandLine, bench::Simulator::Smu);
    try {
        if (!commandLine.parse(argc, argv)) {
            *status = 0;
            return false;
        }
        if (!commandLine.positional().isEmpty())
            throw cli::UsageError(
                QStringLiteral("unexpected argument \"%1\"").arg(commandLine.positional().front()));
        o->portDir = localText(commandLine.text(QStringLiteral("port-dir")));
        if (o->portDir.empty())
            throw cli::UsageError(QStringLiteral("--port-dir must name a folder"));
        o->linkName = localText(commandLine.text(QStringLiteral("link-name")));
        if (o->linkName.empty() || o->linkName.find('/') != std::string::npos)
            throw cli::UsageError(QStringLiteral("a link name is one path element"));
        o->speed = commandLine.number(QStringLiteral("speed"), 0.0, maxSpeed);
        if (!(o->speed > 0))
            throw cli::UsageError(QStringLiteral("--speed must be above 0"));
        o->soc = commandLine.number(QStringLiteral("soc"), 0.0, 100.0);
        if (commandLine.isSet(QStringLiteral("fault")))
            parseFault(commandLine.text(QStringLiteral("fault")), o);
        o->exitWithParent = commandLine.isSet(QStringLiteral("exit-with-parent"));
        o->bench = bench::readBenchOptions(commandLine, bench::Simulator::Smu);
        o->commandLog = localText(commandLine.text(QStringLiteral("command-log")));
    } catch (const cli::UsageError& e) {
        *status = commandLine.refuse(e);
        return false;
    }
    return true;
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "varnholt-smu-sim: %s\n", why.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    int status = 0;
    if (!parseOptions(argc, argv, &options, &status))
        return status;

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

    smusim::SmuSimulator smu({}, options.soc);
    if (options.fault != smusim::Fault::None)
        smu.injectFault(options.fault, options.faultFrom);
    std::unique_ptr<bench::CellPublisher> cell;
    if (options.bench.enabled) {
        try {
            cell = std::make_unique<bench::CellPublisher>(bench::cellPathOf(options.bench, options.portDir));
            cell->publish(bench::cellStateOf(smu, 0.0));
        } catch (const std::exception& e) {
            port->unpublish(); // exit() runs no destructor: nothing stays published
            fail(e.what());
        }
    }
    // Ready once the bench is whole: a refused cell leaves nothing published and no ready line.
    std::printf("ready %s %s\n", port->link().c_str(), port->terminal().c_str());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    auto simNow = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * options.speed;
    };

    // Unbuffered appends, so a test sees each command as soon as it is handled.
    const int commandLog = options.commandLog.empty()
        ? -1 : ::open(options.commandLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (!options.commandLog.empty() && commandLog < 0)
        fail("cannot open the command log " + options.commandLog + ": " + std::strerror(errno));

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
            if (commandLog >= 0) {
                const std::string logged = line + "\n";
                platform::writeAll(commandLog, logged.data(), logged.size(), signals);
            }
            const double now = simNow();
            const smusim::Response r = smu.handle(line, now);
            if (cell)
                cell->publish(bench::cellStateOf(smu, now));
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
