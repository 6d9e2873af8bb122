#pragma once
// While an object of this class lives, the timed sleeps of the thread that made it end close to
// their deadline. By default Linux lets a thread's timed sleep run up to 50 us late so that it can
// gather wake-ups; at 115200 bit/s that is half a character, and a loop that keeps a line's
// timing (the silence between frames, bytes sent at their character time) loses it on every
// sleep. The thread's own setting comes back when the object goes.
namespace platform {

class PreciseSleeps {
public:
    PreciseSleeps();
    ~PreciseSleeps();
    PreciseSleeps(const PreciseSleeps&) = delete;
    PreciseSleeps& operator=(const PreciseSleeps&) = delete;

    static constexpr unsigned long kSlackNs = 1000;

private:
    long m_previous = -1;  // the thread's slack before, or -1 when it could not be read
};

}  // namespace platform
