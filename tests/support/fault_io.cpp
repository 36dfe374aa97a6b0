/*
 * Wraps each file the container layer opens, counts the operations on it and makes chosen ones
 * fail or vanish. ScopedFaultIo creates one shared state and installs an opener; that opener puts
 * a FaultIo around the ordinary file. Writes and truncates pass through mutate, syncs through
 * flush, and both log an event, while reads are only counted. The counters run across all files
 * opened in the scope, and those files must be finished with before it ends, because FaultIo uses
 * the shared state on every counted operation.
 */
#include "fault_io.h"

#include <cerrno>
#include <memory>
#include <string>

#include "mp4/boxes/file_io.h"

namespace zel::test {

namespace {

struct FaultState {
    FaultMode mode = FaultMode::none;
    // Counters are raised before the comparison, so the first operation is number 1. With n = 0
    // the modes that hit a single operation never fire, while crashAfterWrite drops every write
    // and failFromWrite fails every one.
    uint64_t n = 0;
    uint64_t writes = 0;
    uint64_t syncs = 0;
    uint64_t reads = 0;
    std::vector<IoEvent> events;
};

// Plain pointer: the opener hook is a function pointer and cannot carry state.
FaultState* gState = nullptr;

class FaultIo final : public mp4::FileIo {
public:
    explicit FaultIo(std::unique_ptr<mp4::FileIo> inner) : inner_(std::move(inner)) {}

    bool readAt(uint64_t offset, void* buffer, uint64_t size) override {
        const uint64_t number = ++gState->reads;
        if (gState->mode == FaultMode::failRead && number == gState->n) {
            errno = EIO;
            return false;
        }
        return inner_->readAt(offset, buffer, size);
    }

    // For shortWrite the second callback writes the first half, rounded down: 2 bytes of 5.
    bool writeAt(uint64_t offset, const void* buffer, uint64_t size) override {
        return mutate(
            IoEvent::Kind::write, offset, size, [&] { return inner_->writeAt(offset, buffer, size); },
            [&] { return inner_->writeAt(offset, buffer, size / 2); });
    }

    bool truncate(uint64_t size) override {
        return mutate(
            IoEvent::Kind::truncate, size, 0, [&] { return inner_->truncate(size); }, [] { return false; });
    }

    bool sync() override {
        return flush(false, [&] { return inner_->sync(); });
    }

    // Counted and failed as a sync: it orders writes just the same.
    bool syncData() override {
        return flush(true, [&] { return inner_->syncData(); });
    }

    uint64_t size() const override { return inner_->size(); }
    // A rewrite reads the original through the wrapped file's own handle.
    mp4::NativeHandle nativeHandle() const override { return inner_->nativeHandle(); }

private:
    template <typename Apply>
    bool flush(bool dataOnly, Apply apply) {
        const uint64_t number = ++gState->syncs;
        const bool fails = gState->mode == FaultMode::failSync && number == gState->n;
        // Logged before the flush runs, so the event keeps its place among the writes even when
        // the sync is made to fail.
        gState->events.push_back({IoEvent::Kind::sync, inner_->size(), 0, !fails, dataOnly});
        if (fails)
            errno = EIO;
        // An injected failure stops here and the wrapped file is never flushed.
        return !fails && apply();
    }

    template <typename Apply, typename ApplyHalf>
    bool mutate(IoEvent::Kind kind, uint64_t offset, uint64_t size, Apply apply, ApplyHalf half) {
        const uint64_t number = ++gState->writes;
        bool ok = true;
        bool applied = true;
        // With n = 2, writes 1 and 2 reach the file and 3 onwards do not, yet ok stays true: the
        // caller carries on as if they had succeeded.
        if (gState->mode == FaultMode::crashAfterWrite && number > gState->n) {
            applied = false;
        } else if ((gState->mode == FaultMode::failWrite && number == gState->n) ||
                   (gState->mode == FaultMode::failFromWrite && number >= gState->n)) {
            applied = false;
            ok = false;
            errno = EIO;
        } else if (gState->mode == FaultMode::shortWrite && number == gState->n) {
            // A truncate has no half, nor has a one-byte write (1 / 2 is 0); both fail with
            // nothing applied.
            applied = kind == IoEvent::Kind::write && size / 2 > 0 && half();
            ok = false;
            errno = ENOSPC;
        } else {
            ok = apply();
        }
        gState->events.push_back({kind, offset, size, applied});
        return ok;
    }

    std::unique_ptr<mp4::FileIo> inner_;
};

std::unique_ptr<mp4::FileIo> openThroughFaults(const std::string& path, bool writable) {
    std::unique_ptr<mp4::FileIo> inner = mp4::openStdioFile(path, writable);
    // A real failure to open is passed on as null and not wrapped.
    if (!inner)
        return nullptr;
    return std::make_unique<FaultIo>(std::move(inner));
}

}  // namespace

ScopedFaultIo::ScopedFaultIo(FaultMode mode, uint64_t n) {
    // The state must exist before the opener is installed. There is one global pointer, so only
    // one scope may be alive at a time.
    gState = new FaultState{mode, n, 0, 0, 0, {}};
    mp4::setFileOpenerForTesting(&openThroughFaults);
}

ScopedFaultIo::~ScopedFaultIo() {
    // The hook goes first, so that no new wrapper can be made once the state is gone.
    mp4::setFileOpenerForTesting(nullptr);
    delete gState;
    gState = nullptr;
}

uint64_t ScopedFaultIo::writeCount() const {
    return gState->writes;
}

uint64_t ScopedFaultIo::syncCount() const {
    return gState->syncs;
}

uint64_t ScopedFaultIo::readCount() const {
    return gState->reads;
}

// Refers to the live log, which grows with further operations and dies with this object.
const std::vector<IoEvent>& ScopedFaultIo::events() const {
    return gState->events;
}

}  // namespace zel::test
