// Linked into every program of the ThreadSanitizer build (AX_TSAN) only.
// The ThreadSanitizer runtime of g++ 12 does not intercept
// pthread_mutex_clocklock, which std::timed_mutex::try_lock_for and the
// other waits of the standard library on the steady clock call: the lock
// goes unseen, its unlock is reported as one of an unlocked mutex and every
// access it guards as a race. Here the call goes to pthread_mutex_timedlock,
// which the runtime intercepts, with the deadline moved to the realtime
// clock (a wait of the same length).
#include <pthread.h>
#include <time.h>

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock,
                                       const struct timespec* deadline) {
    if (clock == CLOCK_REALTIME) return pthread_mutex_timedlock(mutex, deadline);
    timespec now{};
    timespec real{};
    clock_gettime(clock, &now);
    clock_gettime(CLOCK_REALTIME, &real);
    long long nanos = (static_cast<long long>(deadline->tv_sec) - now.tv_sec) * 1000000000LL +
                      (deadline->tv_nsec - now.tv_nsec) + real.tv_nsec;
    real.tv_sec += nanos / 1000000000LL;
    nanos %= 1000000000LL;
    if (nanos < 0) {
        nanos += 1000000000LL;
        real.tv_sec -= 1;
    }
    real.tv_nsec = nanos;
    return pthread_mutex_timedlock(mutex, &real);
}
