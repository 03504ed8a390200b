#pragma once
// A real pseudo-terminal pair for serial tests: the program side opens slavePath(),
// the test (or a simulator) holds the master.
#include <string>

namespace testsupport {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int masterFd() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }
    // Writes all bytes to the master side.
    bool send(const void* data, size_t size);
    // Reads up to size bytes from the master, waiting at most timeout_ms for the first one.
    long receive(void* data, size_t size, int timeout_ms);
    // Closes the master: the slave side sees a hang-up.
    void hangUp();

private:
    int master_ = -1;
    int slave_ = -1; // kept open so that data written before the program opens is not lost
    std::string slavePath_;
};

} // namespace testsupport
