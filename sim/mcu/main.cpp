// varnholt-mcu-sim: a simulated gauge MCU on a pseudo-terminal. It publishes the terminal in
// the virtual port folder, so that the program's port lists show it with a COM name, sends
// frames at the given rate while a peer holds the line open, and answers replay records.
#include "benchOptions.h"
#include "commandLine.h"
#include "mcuSimulator.h"
#include "portFolder.h"
#include "publishedTerminal.h"
#include "simRunner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct Config {
    mcusim::SimOptions sim;
    std::string linkName = "Varnholt MCU simulator";
    std::string portDir = platform::virtualPortFolder();
    std::string recordPath;
    bool exitWithParent = false;
    bench::BenchOptions bench;
};

std::string localText(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

// Every option is declared and read here. False when the program ends at once with *status:
// after --help or --version (0) or a refused command line (2).
bool parseOptions(int argc, char** argv, Config* config, int* status) {
    cli::CommandLine commandLine(
        QStringLiteral("varnholt-mcu-sim"),
        QStringLiteral("A simulated gauge MCU on a pseudo-terminal, published in the virtual port folder.\n"
                       "Sends frames of 32 words while a peer holds the line open and answers replay records."),
        {QStringLiteral("varnholt-mcu-sim [options]")});
    const QString max = QString::number(mcusim::fullLineRate_Hz, 'f', 1);
    commandLine.add({QStringLiteral("rate"),
                     QStringLiteral("Frames per second, above 0 and up to %1, or 'max' for the full\n"
                                    "115200-baud line rate (%1 Hz); default 1.").arg(max),
                     QStringLiteral("HZ"), QStringLiteral("1")});
    commandLine.add({QStringLiteral("frames"), QStringLiteral("Send N frames, then stay silent (default: no end)."),
                     QStringLiteral("N")});
    commandLine.add({QStringLiteral("fault"),
                     QStringLiteral("mid-frame | odd-offset | sync-in-frame | lost-byte | garbage |\n"
                                    "long-frame | hangup-after N (the count is the next argument)."),
                     QStringLiteral("NAME")});
    commandLine.add({QStringLiteral("fault-frame"),
                     QStringLiteral("The frame (from 0) that carries a frame fault; default 2."), QStringLiteral("N"),
                     QStringLiteral("2")});
    commandLine.add({QStringLiteral("link-name"),
                     QStringLiteral("Name of the published port; default 'Varnholt MCU simulator'."),
                     QStringLiteral("NAME"), QString::fromStdString(config->linkName)});
    commandLine.add({QStringLiteral("port-dir"),
                     QStringLiteral("Folder to publish in; default the program's virtual port folder."),
                     QStringLiteral("DIR"), QString::fromStdString(config->portDir)});
    commandLine.add({QStringLiteral("record"),
                     QStringLiteral("Append every replay record received to FILE, one line each."),
                     QStringLiteral("FILE")});
    commandLine.add({QStringLiteral("exit-with-parent"), QStringLiteral("End when the parent process ends.")});
    bench::addBenchOptions(commandLine, bench::Simulator::Mcu);
    constexpr long long most = std::numeric_limits<long>::max();
    try {
        if (!commandLine.parse(argc, argv)) {
            *status = 0;
            return false;
        }
        const QString rate = commandLine.text(QStringLiteral("rate"));
        config->sim.rate_Hz = rate == QLatin1String("max")
                                  ? mcusim::fullLineRate_Hz
                                  : cli::CommandLine::numberFrom(rate, QStringLiteral("--rate"), 0.0,
                                                                 mcusim::fullLineRate_Hz);
        if (!(config->sim.rate_Hz > 0))
            throw cli::UsageError(QStringLiteral("--rate must be above 0"));
        if (commandLine.isSet(QStringLiteral("frames")))
            config->sim.frames = long(commandLine.integer(QStringLiteral("frames"), 0, most));
        config->sim.faultFrame = long(commandLine.integer(QStringLiteral("fault-frame"), 0, most));
        QStringList rest = commandLine.positional();
        if (commandLine.isSet(QStringLiteral("fault"))) {
            const QString name = commandLine.text(QStringLiteral("fault"));
            const auto fault = mcusim::faultFromName(localText(name));
            if (!fault)
                throw cli::UsageError(QStringLiteral("unknown fault \"%1\"").arg(name));
            config->sim.fault = *fault;
            if (*fault == mcusim::Fault::HangupAfter) {
                if (rest.isEmpty())
                    throw cli::UsageError(QStringLiteral("hangup-after needs a frame count"));
                config->sim.hangupAfter =
                    long(cli::CommandLine::integerFrom(rest.takeFirst(), QStringLiteral("hangup-after"), 0, most));
            }
        }
        if (!rest.isEmpty())
            throw cli::UsageError(QStringLiteral("unexpected argument \"%1\"").arg(rest.front()));
        config->linkName = localText(commandLine.text(QStringLiteral("link-name")));
        if (config->linkName.empty() || config->linkName.find('/') != std::string::npos ||
            config->linkName[0] == '.')
            throw cli::UsageError(QStringLiteral("--link-name must be a plain file name"));
        config->portDir = localText(commandLine.text(QStringLiteral("port-dir")));
        if (config->portDir.empty())
            throw cli::UsageError(QStringLiteral("--port-dir must name a folder"));
        config->recordPath = localText(commandLine.text(QStringLiteral("record")));
        config->exitWithParent = commandLine.isSet(QStringLiteral("exit-with-parent"));
        config->bench = bench::readBenchOptions(commandLine, bench::Simulator::Mcu);
    } catch (const cli::UsageError& e) {
        *status = commandLine.refuse(e);
        return false;
    }
    return true;
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "varnholt-mcu-sim: %s\n", message.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    // The ending signals are taken by one thread (sigwait) that stops the runner, so the
    // published link is removed on every orderly end.
    sigset_t endSignals;
    ::sigemptyset(&endSignals);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaddset(&endSignals, sig);
    ::pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    Config config;
    int status = 0;
    if (!parseOptions(argc, argv, &config, &status))
        return status;
    const mcusim::SimOptions& options = config.sim;
    const std::string& linkName = config.linkName;
    const std::string& portDir = config.portDir;
    const std::string& recordPath = config.recordPath;
    const bool exitWithParent = config.exitWithParent;
    const bench::BenchOptions& benchOptions = config.bench;

    if (exitWithParent && !platform::endWithParent())
        return 0; // the parent ended before the death signal was set

    // With the far end closed here, the master shows when a peer holds the line.
    std::unique_ptr<platform::PublishedTerminal> port;
    try {
        port = std::make_unique<platform::PublishedTerminal>(portDir, linkName, false);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    const int master = port->master();

    mcusim::McuSimulator simulator(options);
    std::unique_ptr<bench::BenchGauge> gauge;
    if (benchOptions.enabled) {
        gauge = std::make_unique<bench::BenchGauge>(bench::cellPathOf(benchOptions, portDir), benchOptions.error);
        // A refused cell file is told once on stderr; the frames then carry the simulator's own cell.
        simulator.setFrameHook([&gauge, told = std::string()](std::vector<std::int16_t>& words) mutable {
            gauge->apply(words);
            if (gauge->refusal() != told) {
                told = gauge->refusal();
                if (!told.empty())
                    std::fprintf(stderr, "varnholt-mcu-sim: %s\n", told.c_str());
            }
        });
    }
    mcusim::SimRunner runner(simulator, master, true);

    std::ofstream recordFile;
    if (!recordPath.empty()) {
        recordFile.open(recordPath, std::ios::app);
        if (!recordFile) {
            port->unpublish();
            fail("cannot write " + recordPath);
        }
    }
    runner.onRecord([&](const mcusim::ReceivedRecord& r) {
        if (!recordFile.is_open())
            return;
        char line[160];
        std::snprintf(line, sizeof line,
                      "%02X %02X %02X %02X %02X %02X %02X vcell_mV=%d icell_mA=%d tcell_C=%d "
                      "frames_sent=%ld\n",
                      r.bytes[0], r.bytes[1], r.bytes[2], r.bytes[3], r.bytes[4], r.bytes[5],
                      r.bytes[6], r.vcell_mV, r.icell_mA, r.tcell_C, r.framesSentBefore);
        recordFile << line << std::flush;
    });

    std::thread signalThread([&] {
        int sig = 0;
        ::sigwait(&endSignals, &sig);
        runner.stop();
    });

    std::printf("varnholt-mcu-sim: %s -> %s at %.2f Hz\n", port->link().c_str(), port->terminal().c_str(),
                options.rate_Hz);
    std::fflush(stdout);

    const mcusim::SimRunner::End end = runner.run();
    port->unpublish();
    port->closeMaster(); // the peer sees a hang-up
    // A hang-up ends the run without a signal: send one to release the signal thread.
    ::kill(::getpid(), SIGTERM);
    signalThread.join();
    if (end == mcusim::SimRunner::End::HungUp)
        std::printf("varnholt-mcu-sim: hung up after %ld frames\n", simulator.framesSent());
    return 0;
}
