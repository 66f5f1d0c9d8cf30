// The window icon's drawing: the 32-pixel one of tools/icon_pixels.txt,
// written into window_icon_image.cpp by tools/make_icons.
#pragma once

constexpr int WINDOW_ICON_SIZE = 32;

struct WindowIconColour {
    char key;
    unsigned char r, g, b;
};

// WINDOW_ICON_SIZE rows of as many keys each; '.' is transparent.
extern const char *const window_icon_rows[WINDOW_ICON_SIZE];
// The opaque keys' colours; the entry with key 0 ends the table.
extern const WindowIconColour window_icon_colours[];
