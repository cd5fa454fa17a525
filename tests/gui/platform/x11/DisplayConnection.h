// Opens a connection to the test's X display. A server left by its last client
// resets and refuses connections for a moment, so this retries for a while.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <thread>

namespace hv::testing {

inline xcb_connection_t* connectToDisplay(std::chrono::milliseconds patience = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(conn) || std::chrono::steady_clock::now() > deadline)
            return conn;
        xcb_disconnect(conn);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace hv::testing
