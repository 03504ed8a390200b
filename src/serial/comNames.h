#pragma once
// COM names for the serial devices of a Linux machine, so that list texts carry a name of the
// form COMn that the port name rule takes out, and that name leads back to the device.
//
// Fixed rules for the usual devices keep the numbers the same from run to run:
//   /dev/ttyS<n>   -> COM(n + 1)    (n 0..98)
//   /dev/ttyUSB<n> -> COM(100 + n)  (n 0..99)
//   /dev/ttyACM<n> -> COM(200 + n)  (n 0..99)
// Any other device (pseudo-terminals of the simulators, ttyAMA, rfcomm, ...) gets the next
// free number from 300 up in order of first sight, kept for the life of the process. The
// table is one per process, shared by both workers.
#include <mutex>
#include <string>
#include <unordered_map>

namespace serial {

class ComNames {
public:
    static ComNames& instance();

    // The COM number of a device path; 0 when no number is left (all of 300..999 taken).
    int numberFor(const std::string& devicePath);
    // The device of a COM number given out by numberFor or by the fixed rules; empty if none.
    std::string deviceFor(int number);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, int> byDevice_;
    std::unordered_map<int, std::string> byNumber_;
    int next_ = 300;
};

} // namespace serial
