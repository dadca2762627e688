#include "referee/process/seccomp_filter.h"

#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace referee {
namespace {

// A referee built with AddressSanitizer is one under test, whose players
// are built so too: their leak check stops their threads with ptrace. (The
// player still cannot trace the runner, which is not dumpable.)
#if defined(__SANITIZE_ADDRESS__)
constexpr const char *PTRACE = nullptr;
#else
constexpr const char *PTRACE = "ptrace";
#endif

// What a player could use to reach other processes or the kernel's state.
constexpr const char *REFUSED_CALLS[] = {"add_key",
                                         "request_key",
                                         "keyctl",
                                         PTRACE,
                                         "process_vm_readv",
                                         "process_vm_writev",
                                         "kcmp",
                                         "pidfd_getfd",
                                         "mount",
                                         "umount",
                                         "umount2",
                                         "pivot_root",
                                         "chroot",
                                         "move_mount",
                                         "open_tree",
                                         "fsopen",
                                         "fsconfig",
                                         "fsmount",
                                         "fspick",
                                         "mount_setattr",
                                         "setns",
                                         "unshare",
                                         "init_module",
                                         "finit_module",
                                         "delete_module",
                                         "kexec_load",
                                         "kexec_file_load",
                                         "bpf",
                                         "perf_event_open",
                                         "fanotify_init",
                                         "userfaultfd",
                                         "clock_settime",
                                         "clock_settime64",
                                         "clock_adjtime",
                                         "clock_adjtime64",
                                         "adjtimex",
                                         "settimeofday",
                                         "stime",
                                         "swapon",
                                         "swapoff",
                                         "reboot",
                                         "acct",
                                         "quotactl",
                                         "quotactl_fd",
                                         "syslog",
                                         "vhangup",
                                         "lookup_dcookie",
                                         "io_uring_setup",
                                         "io_uring_enter",
                                         "io_uring_register",
                                         "name_to_handle_at",
                                         "open_by_handle_at",
                                         "iopl",
                                         "ioperm",
                                         "uselib",
                                         "nfsservctl",
                                         "sethostname",
                                         "setdomainname"};

// The rules of the filter; 0, or the first error of libseccomp (negative).
int add_rules(scmp_filter_ctx filter) {
    const auto refuse = SCMP_ACT_ERRNO(EPERM);
    int failed = 0;
    for (const char *name : REFUSED_CALLS) {
        if (!name) continue;
        const int number = seccomp_syscall_resolve_name(name);
        if (number == __NR_SCMP_ERROR) continue;  // not on this machine
        // A call that some architecture lacks is left out there.
        const int added = seccomp_rule_add(filter, refuse, number, 0);
        if (added != 0 && added != -EDOM) failed = added;
    }
    // No socket of the machine's by its path, not even one in a folder it
    // sees read-only (connect needs no write access there); socketpair stays.
    if (const int added = seccomp_rule_add(filter, refuse, SCMP_SYS(socket), 1, SCMP_A0(SCMP_CMP_EQ, AF_UNIX)))
        failed = added;
    // Limits of the player's own processes only (pid 0), never another's.
    if (const int added = seccomp_rule_add(filter, refuse, SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_NE, 0)))
        failed = added;
    // New namespaces by clone; clone3 passes its flags in memory, where the
    // filter cannot look, so it is refused as unknown and callers fall back
    // to clone.
    for (const scmp_datum_t flag : {CLONE_NEWNS, CLONE_NEWUTS, CLONE_NEWIPC, CLONE_NEWUSER, CLONE_NEWPID, CLONE_NEWNET,
                                    CLONE_NEWCGROUP, 0x00000080 /* CLONE_NEWTIME */})
        if (const int added =
                seccomp_rule_add(filter, refuse, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)))
            failed = added;
    if (const int added = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0)) failed = added;
    return failed;
}

}  // namespace

int make_seccomp_filter(std::string *problem) {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter) {
        *problem = "cannot make a seccomp filter";
        return -1;
    }
    // The same rules for 32-bit programs, which the machine may run too.
    if (seccomp_arch_native() == SCMP_ARCH_X86_64)
        for (const std::uint32_t arch : {SCMP_ARCH_X86, SCMP_ARCH_X32}) seccomp_arch_add(filter, arch);
    const int failed = add_rules(filter);
    int fd = -1;
    if (failed == 0) fd = memfd_create("seccomp", MFD_CLOEXEC);
    if (failed != 0) {
        *problem = std::string("cannot make a seccomp filter: ") + std::strerror(-failed);
    } else if (fd < 0) {
        *problem = std::string("cannot make a seccomp filter: ") + std::strerror(errno);
    } else if (const int exported = seccomp_export_bpf(filter, fd); exported != 0) {
        *problem = std::string("cannot make a seccomp filter: ") + std::strerror(-exported);
        close(fd);
        fd = -1;
    }
    seccomp_release(filter);
    return fd;
}

}  // namespace referee
