// A private Xorg with the dummy video driver: a real X server with several
// monitors (its RandR outputs DUMMY0 to DUMMY15, lit with xrandr) that sets
// real modes, for what Xvfb's one screen cannot show. It runs as root only.
#pragma once
#include <string>
#include <vector>

#include "edid_blob.h"
#include "test_support.h"

struct XorgServer {
    XvfbServer server;   // its pid and display, for the helpers that take an X server
    std::string folder;  // its own config and log, removed when it stops
};

// "" when this process can start one, else why not (for GTEST_SKIP).
std::string xorg_unavailable();
// Starts Xorg on a display that it picks itself, with DUMMY0 lit alone.
bool start_xorg(XorgServer *xorg);
// Ends it within a bounded time (stop_child), and removes its folder; a
// server that had to be killed leaves its socket and lock file, which go too.
void stop_xorg(XorgServer *xorg);

// One lit output: its name, mode and place on the X screen.
struct OutputPlace {
    std::string name;  // "DUMMY0"
    int width;
    int height;
    int x;
    int y;
    bool operator==(const OutputPlace &) const = default;
};
std::string describe(const std::vector<OutputPlace> &outputs);

// Lights exactly these outputs, the first one the primary, each at its
// mode and place, and turns the others off.
bool set_outputs(const XvfbServer &server, const std::vector<OutputPlace> &outputs);
// The lit outputs as the server reports them, primary first; empty when
// xrandr fails.
std::vector<OutputPlace> lit_outputs(const XvfbServer &server);
// The part of the X screen that an output shows, for read_window.
WindowInfo output_area(const OutputPlace &output);
// Gives the output an EDID, as a monitor's driver sets RandR's EDID
// property: the dummy driver has none of its own, and the server lets a
// client make the property. False where the server refused it.
bool set_output_edid(const XvfbServer &server, const std::string &output, const Bytes &edid);
