// How pixgrid ends. Every way out shuts SDL down, which puts back the mode
// that classic SDL switched to, while the display still answers; no way out
// waits for ever on a display that does not. A hang-up, an interrupt, a
// termination or a quit signal ends pixgrid as a close request does; a
// closed standard error ends nothing.
#pragma once
#include <SDL.h>

struct Platform;

// Once an ending has begun, the process gives up after this many whole
// seconds in a row in which it did next to no work (ENDING_BUSY_MS of CPU
// time each): it is then waiting on a display that does not answer. Slow
// work, as under valgrind on a busy machine, is no wait. Above
// ANSWER_LIMIT_MS, which the checks of the display take at most.
constexpr int ENDING_LIMIT_S = 3;
constexpr long ENDING_BUSY_MS = 20;

// First of all in main: a write to a closed pipe fails with EPIPE instead of
// killing pixgrid, so that a message lost on the way still ends with its own
// status.
void ignore_broken_pipes();
// Before the servers are asked: until hand_signals_to_sdl, SIGHUP, SIGINT,
// SIGTERM and SIGQUIT end the start-up with a message and status 2 (each
// wait before SDL's start has its own deadline, but a user need not sit it
// out). hand_signals_to_sdl, right before SDL_Init, sets them back to their
// defaults, so that SDL installs its own handlers, which watch_signals takes
// over. Inside SDL_Init sdl12-compat takes SIGINT and SIGTERM as a quit that
// nothing reads yet.
void end_start_on_signals();
void hand_signals_to_sdl();
// Right after SDL_Init, in place of atexit(SDL_Quit): at every exit SDL is
// shut down, unless the display no longer answers; then the exit says so
// and ends with status 2. The record must live until the exit (main's does).
void end_sdl_at_exit(const Platform *platform);
// Once SDL_Init has set SDL's own handlers and the driver is known: SIGHUP,
// SIGINT, SIGTERM, SIGQUIT and every other signal that would end the
// process without a fault of its own (SIGUSR1, SIGXCPU, SIGRTMIN, ...) each
// become SDL's quit event, as SIGINT and SIGTERM are in SDL, and from that
// signal on the process waits on nothing
// for more than ENDING_LIMIT_S, naming the driver's display if it has to
// give up. A signal that was ignored when pixgrid started (as
// end_start_on_signals found it) stays ignored.
void watch_signals();
// Whether a signal that ends pixgrid has come. Its handler also has SDL post
// the quit, but classic SDL's handler pushes that event from the signal,
// into a queue the loop may be reading just then, and it can be lost: the
// loop asks this too.
bool ending_signal_came();
// Before SDL_Init, so that SDL's own handlers, which let some X errors
// pass, hand the others on to pixgrid's: a failed X request ends pixgrid at
// once on sdl12-compat, which never changes the mode; through the exit
// handlers on classic SDL, which must restore the mode it switched (the
// failure then reaches end_on_event as an event of its own).
void watch_x_errors(const Platform *platform);
// Once the screen is open (SDL has set up its own handlers): the loss of the
// X server ends pixgrid at once, putting the desktop's mode back on a
// connection of its own where the server still answers (the server dropped
// only pixgrid, as xkill makes it); on classic SDL the window's destruction
// by another client reaches end_on_event as an SDL_SYSWMEVENT.
void watch_display(const Platform *platform);

// The exit status and message of a quit event, whether a signal or a close
// request made it, from how pixgrid's own connection to the display answered
// (an ANSWER_ code; ANSWER_YES where the driver's quit cannot be the
// connection's loss). Null message: status 0.
struct QuitVerdict {
    int status;
    const char *message;  // for report_fatal
};
QuitVerdict quit_verdict(int answer);

// For each event that the test loop reads: ends the process on the ones
// that end it, and returns on every other. SDL's quit event ends it as
// quit_verdict says, asking the compositor on SDL's connection where the
// quit may be its loss; the window that another client destroyed, and the
// X request that failed on classic SDL, end it with status 2.
void end_on_event(const Platform *platform, const SDL_Event *event);
