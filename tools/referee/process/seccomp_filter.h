// The system calls a player never needs, refused with EPERM in its sandbox
// (the keyrings, tracing, mounting and namespaces, kernel modules, bpf,
// perf_event_open, the clock, ...), as a BPF program that bwrap loads.
#pragma once

#include <string>

namespace referee {

// A memory file holding the filter, ready for bwrap --seccomp; -1 with the
// reason in `problem` when it cannot be made.
int make_seccomp_filter(std::string *problem);

}  // namespace referee
