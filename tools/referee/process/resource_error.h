// Errors that come from the machine (a full disk, memory, processes,
// descriptors) rather than from what a player did: the referee's own
// failure rather than the player's.
#pragma once

#include <cerrno>

namespace referee {

inline bool resource_error(int error) {
    return error == ENOSPC || error == EDQUOT || error == EAGAIN || error == EFBIG || error == ENOMEM ||
           error == EMFILE || error == ENFILE;
}

}  // namespace referee
