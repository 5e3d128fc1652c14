#include "platform/common/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/common/errno_text.h"

namespace ax::platform {

int RandomBytes(void* out, size_t n, std::string* why) {
    auto* p = static_cast<unsigned char*>(out);
    while (n > 0) {
        const ssize_t got = ::getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            if (why) *why = "random bytes: " + ErrnoText(err);
            return -err;
        }
        p += got;
        n -= static_cast<size_t>(got);
    }
    return 0;
}

int RandomBelow(uint32_t bound, uint32_t* out, std::string* why) {
    if (bound == 0) {
        if (why) *why = "random bytes: an empty range";
        return -EINVAL;
    }
    // Draws at or above the last whole multiple of bound would favour the
    // low values; they are drawn again.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        uint32_t r = 0;
        if (int rc = RandomBytes(&r, sizeof r, why); rc != 0) return rc;
        if (r < limit) {
            *out = r % bound;
            return 0;
        }
    }
}

}  // namespace ax::platform
