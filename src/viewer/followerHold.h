#pragma once
// Holds the journal follower still while another thread reads what it parsed: the report
// thread copies the journals' contents without the window's thread waiting for the copy.
// The window's thread lends a lease and, while it is out, skips its polls (the next poll after
// it ends reads what came meanwhile) and waits for it to end before it replaces or destroys the
// follower. The lease ends when its holder calls end(), or at the latest when its last copy
// goes. Qt-free; lend, held and awaitRelease in the window's thread, end in any.
#include <condition_variable>
#include <memory>
#include <mutex>

namespace viewer {

class FollowerHold {
public:
    class Lease {
    public:
        explicit Lease(FollowerHold& hold) : hold_(hold) {}
        ~Lease() { end(); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Done reading; later calls do nothing.
        void end();

    private:
        FollowerHold& hold_;
        std::once_flag ended_;
    };

    FollowerHold() = default;
    FollowerHold(const FollowerHold&) = delete;
    FollowerHold& operator=(const FollowerHold&) = delete;

    // Holds the follower from now until the lease ends; one lease at a time.
    std::shared_ptr<Lease> lend();
    bool held() const;
    // Blocks until no lease is out (a copy's time at most).
    void awaitRelease();

private:
    void release();

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

} // namespace viewer
