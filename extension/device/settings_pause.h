#pragma once
// The library's wait on the user-interface thread. Device dialogues and the
// firmware update wait here while the host keeps running: queued events are
// dispatched every 10 ms, so the host's receive timer keeps delivering
// characters and every window keeps painting.
namespace vytsettings {

// Waits `ms` milliseconds on platform::waiter()'s clock, dispatching the
// application's queued events (when called on its thread) before every 10 ms
// slice; returns the milliseconds that passed. A pause of 0 returns at once.
// Throws "Application closing" when the application is asked to quit during
// the pause (the request itself goes on to the application).
unsigned settingsPause(unsigned ms);

} // namespace vytsettings
