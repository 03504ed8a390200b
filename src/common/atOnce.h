#pragma once
// Independent jobs run at once: the first on the calling thread, each other one on a
// std::thread of its own; returns when all have ended. The exception of the earliest job (in
// the order given) that threw is rethrown, as if they had run one after the other. Used where
// a program reads two logs, so that each log's reader has its own threads. Qt-free.
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace common {

inline void runAtOnce(const std::vector<std::function<void()>>& jobs) {
    std::vector<std::exception_ptr> failures(jobs.size());
    const auto run = [&](std::size_t i) {
        try {
            jobs[i]();
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<std::size_t> here; // jobs whose thread could not start
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        try {
            threads.emplace_back(run, i);
        } catch (const std::system_error&) {
            here.push_back(i);
        }
    }
    if (!jobs.empty())
        run(0);
    for (std::size_t i : here)
        run(i);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : failures)
        if (e)
            std::rethrow_exception(e);
}

} // namespace common
