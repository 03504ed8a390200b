#pragma once
// The program's local time zone, read once. Without TZ in the environment glibc checks
// /etc/localtime again (a stat) on every local-time conversion, and Qt's widgets convert
// local times while they repaint: at the full MCU line rate that was dozens of system calls a
// second in the GUI thread. Call before any thread starts (setenv is not thread-safe).
namespace app {

// Sets TZ to ":/etc/localtime", the system's zone file, unless TZ is set already. The zone
// is then read once: a change of the system's zone reaches the program at its next start.
void readLocalTimeZoneOnce();

} // namespace app
