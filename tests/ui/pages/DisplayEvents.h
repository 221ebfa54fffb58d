#pragma once

namespace presetbar
{
/** Makes the framework handle every event the display server has sent a window so far.

    The framework reads the server's events when its connection has something to read. Its own requests that
    wait for an answer (asking which window has the keyboard, say) read the events that came before the
    answer into a queue without handling them, and there they wait until the server next writes to the
    connection. Here the server is made to: a small message is sent to the window from a connection of the
    test's own, and the framework's reader then handles the queue as well. */
void handleDisplayEvents (void* nativeWindow);
} // namespace presetbar
