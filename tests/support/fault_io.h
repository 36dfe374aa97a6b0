// A FileIo wrapper for tests of the save: it records every operation and can
// simulate a crash after the N-th write (later writes and truncates are
// dropped silently) or make the N-th write fail (a full disk).
#pragma once

#include <cstdint>
#include <vector>

namespace zel::test {

struct IoEvent {
    enum class Kind { write, truncate, sync };
    Kind kind;
    uint64_t offset;  // a truncate's new size; a sync's file size
    uint64_t size;
    bool applied;           // reached the file
    bool dataOnly = false;  // a sync of the data alone (syncData)
};

enum class FaultMode {
    none,
    crashAfterWrite,  // writes and truncates after the N-th are lost
    failWrite,        // the N-th write or truncate fails, others succeed
    failSync,         // the N-th sync fails (an I/O error at flush), others succeed
    failFromWrite,    // the N-th write or truncate and every later one fail (a medium gone read-only)
    shortWrite,       // the N-th write puts its first half in the file, then fails (a disk that fills)
    failRead,         // the N-th read fails (a bad sector), others succeed
};
// A failed read, write, truncate or sync leaves errno EIO; a short write ENOSPC.

// While alive, every file the container layer opens goes through the wrapper.
// Writes and truncates are counted together, from 1; syncs and reads each
// apart, from 1.
class ScopedFaultIo {
public:
    explicit ScopedFaultIo(FaultMode mode = FaultMode::none, uint64_t n = 0);
    ~ScopedFaultIo();
    ScopedFaultIo(const ScopedFaultIo&) = delete;
    ScopedFaultIo& operator=(const ScopedFaultIo&) = delete;

    // Writes and truncates the layer asked for, applied or not.
    uint64_t writeCount() const;
    uint64_t syncCount() const;
    uint64_t readCount() const;
    const std::vector<IoEvent>& events() const;
};

}  // namespace zel::test
