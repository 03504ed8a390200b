// varnholt-mcu-sim: a simulated gauge MCU on a pseudo-terminal. It publishes the terminal in
// the virtual port folder, so that the program's port lists show it with a COM name, sends
// frames at the given rate while a peer holds the line open, and answers replay records.
#include "mcuSimulator.h"
#include "portLister.h"
#include "publishedTerminal.h"
#include "simRunner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const char* const usage =
    "usage: varnholt-mcu-sim [options]\n"
    "  --rate HZ           frames per second, or 'max' for the full 115200-baud line rate\n"
    "                      (about 174.5 Hz); default 1\n"
    "  --frames N          send N frames, then stay silent (default: no end)\n"
    "  --fault NAME        mid-frame | odd-offset | sync-in-frame | lost-byte | garbage |\n"
    "                      long-frame | hangup-after N\n"
    "  --fault-frame N     the frame (from 0) that carries a frame fault; default 2\n"
    "  --link-name NAME    name of the published port; default 'Varnholt MCU simulator'\n"
    "  --port-dir DIR      folder to publish in; default the program's virtual port folder\n"
    "  --record FILE       append every replay record received to FILE, one line each\n"
    "  --exit-with-parent  end when the parent process ends\n"
    "  --help              this text\n";

bool parseLong(const char* text, long* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text, &end, 10);
    return errno == 0 && end && *end == '\0' && end != text;
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "varnholt-mcu-sim: %s\n%s", message.c_str(), usage);
    std::exit(2);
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

    mcusim::SimOptions options;
    std::string linkName = "Varnholt MCU simulator";
    std::string portDir = virtualPortDirectory();
    std::string recordPath;
    bool exitWithParent = false;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--rate") {
            const std::string v = value();
            if (v == "max") {
                options.rate_Hz = mcusim::fullLineRate_Hz;
            } else {
                char* end = nullptr;
                options.rate_Hz = std::strtod(v.c_str(), &end);
                if (!end || *end || !(options.rate_Hz > 0) ||
                    options.rate_Hz > mcusim::fullLineRate_Hz)
                    fail("--rate takes a rate above 0 and up to the line rate, or 'max'");
            }
        } else if (arg == "--frames") {
            if (!parseLong(value(), &options.frames) || options.frames < 0)
                fail("--frames takes a count");
        } else if (arg == "--fault") {
            const auto fault = mcusim::faultFromName(value());
            if (!fault)
                fail("unknown fault");
            options.fault = *fault;
            if (*fault == mcusim::Fault::HangupAfter &&
                (!parseLong(value(), &options.hangupAfter) || options.hangupAfter < 0))
                fail("hangup-after takes a frame count");
        } else if (arg == "--fault-frame") {
            if (!parseLong(value(), &options.faultFrame) || options.faultFrame < 0)
                fail("--fault-frame takes a frame number");
        } else if (arg == "--link-name") {
            linkName = value();
            if (linkName.empty() || linkName.find('/') != std::string::npos || linkName[0] == '.')
                fail("--link-name must be a plain file name");
        } else if (arg == "--port-dir") {
            portDir = value();
        } else if (arg == "--record") {
            recordPath = value();
        } else if (arg == "--exit-with-parent") {
            exitWithParent = true;
        } else {
            fail("unknown option " + arg);
        }
    }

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
