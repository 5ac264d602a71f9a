#include "win32/presenter.h"

#ifdef FSCENE_HAVE_WAYLAND
#include "win32/window_system.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <vector>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// After this many refreshes waited for in vain the surface counts as not shown (hidden,
// minimised, in sway's scratchpad): Wayland tells nothing of it, frame callbacks just stop.
constexpr int MISSES_WHEN_HIDDEN = 3;

// Frame callbacks further apart than this are not taken as the output's refresh period.
constexpr std::uint32_t LONGEST_PERIOD_MS = 100;

// The compositor's frame callbacks as the refresh clock. It follows the output's rate by itself,
// where SDL keeps the first rate it read. One callback at most is awaited at a time, so that a
// hidden surface does not pile them up.
class FrameClock : public DisplayClock {
  public:
    FrameClock(wl_display* display, wl_surface* surface, wl_event_queue* queue)
        : display(display), surface(surface),
          surfaceOnOurQueue(static_cast<wl_surface*>(wl_proxy_create_wrapper(surface))),
          queue(queue) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surfaceOnOurQueue), queue);
    }

    ~FrameClock() override {
        if (awaited != nullptr) {
            wl_callback_destroy(awaited);
        }
        wl_proxy_wrapper_destroy(surfaceOnOurQueue);
    }

    // Before a commit: its callback tells when the compositor next shows the surface.
    void askWithNextCommit() {
        if (awaited == nullptr) {
            static const wl_callback_listener listener = {onDone};
            awaited = wl_surface_frame(surfaceOnOurQueue);
            wl_callback_add_listener(awaited, &listener, this);
        }
    }

    bool waitForRefresh(Clock::time_point deadline) override {
        if (awaited == nullptr) { // nothing committed since the last callback
            askWithNextCommit();
            wl_surface_damage(surface, 0, 0, 1, 1); // else a compositor may never repaint
            wl_surface_commit(surface);
        }
        if (periodMs > 0) {
            deadline =
                std::max(deadline, Clock::now() + std::chrono::milliseconds(periodMs * 3 / 2));
        }
        const std::uint64_t before = refreshes;
        if (awaitEvents(deadline) && refreshes != before) {
            return true;
        }
        ++misses;
        return false;
    }

    std::uint64_t lastRefresh() const override { return refreshes; }

    bool showing() override {
        wl_display_dispatch_queue_pending(display, queue);
        return misses < MISSES_WHEN_HIDDEN;
    }

    // True once after callbacks came again for a surface that counted as not shown.
    bool takeResumed() {
        const bool was = resumed;
        resumed = false;
        return was;
    }

  private:
    static void onDone(void* data, wl_callback* callback, std::uint32_t timeMs) {
        auto* self = static_cast<FrameClock*>(data);
        wl_callback_destroy(callback);
        self->awaited = nullptr;
        ++self->refreshes;
        const std::uint32_t sinceLast = timeMs - self->lastDoneMs;
        if (self->refreshes > 1 && sinceLast <= LONGEST_PERIOD_MS) {
            self->periodMs = sinceLast;
        }
        self->resumed = self->resumed || self->misses >= MISSES_WHEN_HIDDEN;
        self->misses = 0;
        self->lastDoneMs = timeMs;
    }

    // Reads and dispatches our queue's events until the awaited callback came or the deadline;
    // SDL's events read on the way wait in its queue for its own dispatching. False on an error.
    bool awaitEvents(Clock::time_point deadline) {
        pollfd socket = {wl_display_get_fd(display), POLLIN, 0};
        for (;;) {
            if (wl_display_dispatch_queue_pending(display, queue) < 0) {
                return false;
            }
            const auto left = deadline - Clock::now();
            if (awaited == nullptr || left <= Clock::duration::zero()) {
                return true;
            }
            if (wl_display_prepare_read_queue(display, queue) != 0) {
                continue;
            }
            wl_display_flush(display);
            const timespec wait = timespecOf(left);
            const int ready = ppoll(&socket, 1, &wait, nullptr);
            if (ready > 0 && wl_display_read_events(display) < 0) {
                return false;
            }
            if (ready <= 0) {
                wl_display_cancel_read(display);
                if (ready < 0 && errno != EINTR) {
                    return false;
                }
            }
        }
    }

    wl_display* display;
    wl_surface* surface;
    wl_surface* surfaceOnOurQueue;
    wl_event_queue* queue;
    wl_callback* awaited = nullptr;
    std::uint64_t refreshes = 0;
    int misses = 0; // refreshes waited for in vain since the last callback
    bool resumed = false;
    std::uint32_t lastDoneMs = 0;
    std::uint32_t periodMs = 0; // between the last two callbacks in a row; 0 until known
};

// One buffer of shared memory the compositor reads the window's pixels from. It is busy from
// the commit that shows it until the compositor releases it.
struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    std::size_t bytes = 0;
    int width = 0;
    int height = 0;
    bool busy = false;
    // What later presents changed, which it does not hold yet; all of it when missedAll.
    std::vector<PixelBounds> missed;
    bool missedAll = true;
};

void onBufferReleased(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener bufferListener = {onBufferReleased};

// Three at most: one shown, one the compositor may still be reading, one being filled.
constexpr std::size_t MAX_BUFFERS = 3;

// Beyond this many rectangles missed a buffer is redrawn whole.
constexpr std::size_t MAX_MISSED_RECTS = 256;

// Wayland's own software path: the device's X8R8G8B8 pixels go straight into wl_shm buffers
// of format XRGB8888 (the same bytes), attached to SDL's surface, each commit with a frame
// callback. Our objects' events go to a queue of our own, so that SDL's dispatching never sees
// them.
class WaylandPresenter : public Presenter {
  public:
    WaylandPresenter(wl_display* display, wl_surface* surface)
        : display(display), surface(surface), queue(wl_display_create_queue(display)),
          frames(std::make_unique<FrameClock>(display, surface, queue)) {}

    ~WaylandPresenter() override {
        frames.reset();
        for (ShmBuffer& b : buffers) {
            destroy(&b);
        }
        if (shm != nullptr) {
            wl_shm_destroy(shm);
        }
        wl_event_queue_destroy(queue);
    }

    // Finds wl_shm among the compositor's globals.
    bool bindSharedMemory() {
        auto* displayOnOurQueue = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(displayOnOurQueue), queue);
        wl_registry* registry = wl_display_get_registry(displayOnOurQueue);
        wl_proxy_wrapper_destroy(displayOnOurQueue);
        static const wl_registry_listener listener = {onGlobal, onGlobalRemoved};
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip_queue(display, queue);
        wl_registry_destroy(registry);
        return shm != nullptr;
    }

    bool begin(WindowSize size, PixelRect* target, bool* keptShown) override {
        if (size.width <= 0 || size.height <= 0 ||
            wl_display_dispatch_queue_pending(display, queue) < 0) {
            return false;
        }
        ShmBuffer* b = freeBuffer(size.width, size.height);
        if (b == nullptr) {
            return false;
        }
        if (frames->takeResumed()) { // shown again: the first picture is a whole one
            for (ShmBuffer& each : buffers) {
                each.missedAll = true;
            }
        }
        catchUp(b);
        filling = b;
        *target = {b->pixels, b->width, b->height, b->width * 4};
        *keptShown = !b->missedAll;
        return true;
    }

    // Damages only `rects` when given: the buffer held, before they were filled, the picture
    // the surface shows.
    void end(const std::vector<PixelBounds>* rects) override {
        if (filling == nullptr) {
            return;
        }
        noteMissed(rects);
        filling->missed.clear();
        filling->missedAll = false;
        filling->busy = true;
        wl_surface_attach(surface, filling->buffer, 0, 0);
        if (rects == nullptr) {
            wl_surface_damage(surface, 0, 0, filling->width, filling->height);
        } else if (rects->empty()) { // a commit without damage may bring no callback
            wl_surface_damage(surface, 0, 0, 1, 1);
        } else {
            for (const PixelBounds& r : *rects) {
                wl_surface_damage(surface, r.left, r.top, r.right - r.left, r.bottom - r.top);
            }
        }
        frames->askWithNextCommit();
        wl_surface_commit(surface);
        wl_display_flush(display);
        lastShown = filling;
        filling = nullptr;
    }

    bool shown(ConstPixelRect* shown) const override {
        if (lastShown == nullptr) {
            return false;
        }
        *shown = {lastShown->pixels, lastShown->width, lastShown->height, lastShown->width * 4};
        return true;
    }

    DisplayClock* clock() override { return frames.get(); }

  private:
    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t) {
        auto* self = static_cast<WaylandPresenter*>(data);
        if (std::strcmp(interface, wl_shm_interface.name) == 0 && self->shm == nullptr) {
            self->shm =
                static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        }
    }
    static void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

    // Every other buffer misses what this present changes.
    void noteMissed(const std::vector<PixelBounds>* rects) {
        for (ShmBuffer& b : buffers) {
            if (&b == filling || b.buffer == nullptr || b.missedAll) {
                continue;
            }
            if (rects == nullptr || b.missed.size() + rects->size() > MAX_MISSED_RECTS) {
                b.missedAll = true;
                b.missed.clear();
                continue;
            }
            try {
                b.missed.insert(b.missed.end(), rects->begin(), rects->end());
            } catch (const std::bad_alloc&) {
                b.missedAll = true;
            }
        }
    }

    // A buffer behind the one last shown catches up by copying what it missed from that one.
    // When what it missed is not known, it copies all of it.
    void catchUp(ShmBuffer* b) {
        if (b == lastShown) {
            return;
        }
        if (lastShown == nullptr || lastShown->width != b->width ||
            lastShown->height != b->height) {
            b->missedAll = true;
            return;
        }
        if (b->missedAll) {
            std::memcpy(b->pixels, lastShown->pixels, b->bytes);
        } else {
            const std::size_t pitch = static_cast<std::size_t>(b->width);
            for (const PixelBounds& r : b->missed) {
                const std::size_t bytes = static_cast<std::size_t>(r.right - r.left) * 4;
                for (int y = r.top; y < r.bottom; ++y) {
                    const std::size_t at = static_cast<std::size_t>(y) * pitch + r.left;
                    std::memcpy(b->pixels + at, lastShown->pixels + at, bytes);
                }
            }
        }
        b->missed.clear();
        b->missedAll = false;
    }

    // The buffer last shown if the compositor is done with it, else another free one, else a
    // new one. Only when all are busy does it wait for the compositor.
    ShmBuffer* freeBuffer(int width, int height) {
        for (ShmBuffer& b : buffers) {
            if (!b.busy && (b.width != width || b.height != height)) {
                destroy(&b);
            }
        }
        if (lastShown != nullptr && !lastShown->busy && lastShown->buffer != nullptr) {
            return lastShown;
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            for (ShmBuffer& b : buffers) {
                if (!b.busy && b.buffer != nullptr) {
                    return &b;
                }
            }
            for (ShmBuffer& b : buffers) {
                if (!b.busy && b.buffer == nullptr) {
                    return create(&b, width, height) ? &b : nullptr;
                }
            }
            if (wl_display_roundtrip_queue(display, queue) < 0) {
                return nullptr;
            }
        }
        return nullptr;
    }

    bool create(ShmBuffer* b, int width, int height) {
        const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
        const int fd = memfd_create("fscene-window", MFD_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        void* memory = MAP_FAILED;
        if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
            memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        if (memory == MAP_FAILED) {
            close(fd);
            return false;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
        close(fd);
        wl_buffer* buffer =
            wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        *b = ShmBuffer();
        b->buffer = buffer;
        b->pixels = static_cast<std::uint32_t*>(memory);
        b->bytes = bytes;
        b->width = width;
        b->height = height;
        wl_buffer_add_listener(buffer, &bufferListener, b);
        return true;
    }

    void destroy(ShmBuffer* b) {
        if (b->buffer == nullptr) {
            return;
        }
        wl_buffer_destroy(b->buffer);
        munmap(b->pixels, b->bytes);
        if (lastShown == b) {
            lastShown = nullptr;
        }
        *b = ShmBuffer();
    }

    wl_display* display;
    wl_surface* surface;
    wl_event_queue* queue;
    std::unique_ptr<FrameClock> frames; // gone before the queue its events go to
    wl_shm* shm = nullptr;
    ShmBuffer buffers[MAX_BUFFERS];
    ShmBuffer* filling = nullptr;
    ShmBuffer* lastShown = nullptr;
};

} // namespace

std::unique_ptr<Presenter> makeWaylandPresenter(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!windowSystemInfo(window, SDL_SYSWM_WAYLAND, &info)) {
        return nullptr;
    }
    auto presenter = std::make_unique<WaylandPresenter>(info.info.wl.display, info.info.wl.surface);
    return presenter->bindSharedMemory() ? std::move(presenter) : nullptr;
}

#else

std::unique_ptr<Presenter> makeWaylandPresenter(SDL_Window*) {
    return nullptr;
}

#endif
