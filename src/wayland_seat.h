// What the Wayland compositor's seat offers a new client, asked before SDL
// starts (see wayland_seat.cpp).
#pragma once

// True when the seat has a keyboard but sends no keymap for it: SDL 2.26's
// Wayland driver then crashes on the keyboard's first modifier event.
// False when it sends one, has no keyboard, or there is no compositor.
bool wayland_keyboard_lacks_keymap();
