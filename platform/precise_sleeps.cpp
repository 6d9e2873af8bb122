/*
 * Lowers the thread's timer slack to kSlackNs while the object lives and restores the value read
 * at construction; an unreadable slack leaves it untouched.
 */
#include "platform/precise_sleeps.h"

#include <sys/prctl.h>

namespace platform {

PreciseSleeps::PreciseSleeps() : m_previous(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    if (m_previous >= 0) prctl(PR_SET_TIMERSLACK, kSlackNs, 0, 0, 0);
}

PreciseSleeps::~PreciseSleeps() {
    if (m_previous >= 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(m_previous), 0, 0, 0);
}

}  // namespace platform
