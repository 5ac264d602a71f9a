/*
 * Waits for a window's next vertical refresh through the X Present extension and keeps the refresh
 * count the server reports. The factory returns null for a window that is not X11, for a server
 * without the extension and in builds without X11 support. A wait sends a request under a new
 * serial, then alternates between draining the private event queue and sleeping on the
 * connection's socket until the answer or the deadline comes.
 */
#include "win32/display_clock.h"

#include "win32/window_system.h"

#if defined(FSCENE_HAVE_X11) && defined(FSCENE_HAVE_XCB_PRESENT)
#include <X11/Xlib-xcb.h>
#include <xcb/present.h>

#include <cerrno>
#include <cstdlib>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// Asks the X server to notify at the window's next vblank (PresentNotifyMSC), on a special
// event queue of our own so that SDL's event loop never sees the notifications.
class X11PresentClock : public DisplayClock {
  public:
    X11PresentClock(xcb_connection_t* connection, xcb_window_t window)
        : connection(connection), window(window), eventId(xcb_generate_id(connection)) {
        xcb_present_select_input(connection, eventId, window,
                                 XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
        events = xcb_register_for_special_xge(connection, &xcb_present_id, eventId, nullptr);
    }

    ~X11PresentClock() override {
        xcb_present_select_input(connection, eventId, window, 0);
        xcb_unregister_for_special_event(connection, events);
    }

    // Divisor 1, remainder 0: the first MSC after the current one.
    bool waitForRefresh(Clock::time_point deadline) override {
        // If wait 7 times out, its late notification still carries 7 while this wait looks for 8,
        // so the two cannot be confused.
        ++serial;
        xcb_present_notify_msc(connection, window, serial, 0, 1, 0);
        // Without the flush the request could sit in xcb's output buffer and the wait would run to
        // its deadline.
        xcb_flush(connection);
        return awaitSerial(deadline);
    }

    std::uint64_t lastRefresh() const override { return msc; }

  private:
    // Notifications for earlier, timed-out requests are passed over.
    bool takeNotification() {
        while (xcb_generic_event_t* event = xcb_poll_for_special_event(connection, events)) {
            auto* complete = reinterpret_cast<xcb_present_complete_notify_event_t*>(event);
            const bool ours = complete->event_type == XCB_PRESENT_EVENT_COMPLETE_NOTIFY &&
                              complete->serial == serial;
            if (ours) {
                msc = complete->msc;
            }
            // xcb hands events over as malloc'd memory, so the match has to be worked out before
            // this free.
            std::free(event);
            if (ours) {
                return true;
            }
        }
        return false;
    }

    bool awaitSerial(Clock::time_point deadline) {
        pollfd socket = {xcb_get_file_descriptor(connection), POLLIN, 0};
        for (;;) {
            // The queue comes before the sleep because xcb may already have read the event off the
            // socket, and ppoll would then not wake for it.
            if (takeNotification()) {
                return true;
            }
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero() || xcb_connection_has_error(connection) != 0) {
                return false;
            }
            // Recomputed on every pass, so wakeups for other traffic do not lengthen the wait:
            // with 16 ms left and a wakeup after 5, about 11 remain.
            const timespec wait = timespecOf(left);
            if (ppoll(&socket, 1, &wait, nullptr) < 0 && errno != EINTR) {
                return false;
            }
        }
    }

    xcb_connection_t* connection;
    xcb_window_t window;
    std::uint32_t eventId;
    xcb_special_event_t* events = nullptr;
    std::uint32_t serial = 0;
    std::uint64_t msc = 0;
};

bool hasPresent(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_present_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    xcb_present_query_version_reply_t* version = xcb_present_query_version_reply(
        connection, xcb_present_query_version(connection, 1, 0), nullptr);
    const bool known = version != nullptr;
    // The reply is ours to free, unlike the extension record above, which xcb keeps in its own
    // cache.
    std::free(version);
    return known;
}

} // namespace

std::unique_ptr<DisplayClock> makeX11PresentClock(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!windowSystemInfo(window, SDL_SYSWM_X11, &info)) {
        return nullptr;
    }
    xcb_connection_t* connection = XGetXCBConnection(info.info.x11.display);
    if (connection == nullptr || !hasPresent(connection)) {
        return nullptr;
    }
    return std::make_unique<X11PresentClock>(connection,
                                             static_cast<xcb_window_t>(info.info.x11.window));
}

#else

std::unique_ptr<DisplayClock> makeX11PresentClock(SDL_Window*) {
    return nullptr;
}

#endif
