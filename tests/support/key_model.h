// The tests' own reading of the key rules: what a sequence of key
// presses leaves on the screen, and how to type such a sequence at pixgrid
// through XTEST as fast as it goes.
#pragma once
#include <X11/Xlib.h>
#include <cstdint>
#include <string>
#include <vector>

#include "pattern_model.h"

// A key to press: a printable character, or an arrow key by its X keysym.
struct ModelKey {
    char character;      // 0 for an arrow
    const char *keysym;  // "Left", "Right", "Up" or "Down"; null for a character
};

// The state after start is PICTURE_START (pattern_model.h).
// Applies one key press to the state of a width x height screen, including
// the reduction of the offsets that comes before the next frame. Returns
// false for a key that quits (the state is left as it was).
bool model_apply(ScreenState *state, const ModelKey &key, int width, int height);

// A sequence of `count` key presses from a fixed seed that mixes arrows,
// presets, "+", "=", "-", patterns, colours (also typed with Shift), help and
// keys that are no command. Neighbours never share a physical key and never
// both need Shift: classic SDL's X11 driver takes a release followed within
// 2 ms by a press of the same key for auto-repeat and drops both.
std::vector<ModelKey> mixed_keys(int count, uint32_t seed);
// Every command but quitting, in both cases where a letter has two, every
// preset, and help toggled on and off.
std::vector<ModelKey> every_command_key();

// Presses and releases the key through the support's XTEST sender
// (send_key, send_text), with Shift where the keyboard needs it.
bool type_key(Display *display, const ModelKey &key, int delay_ms);
std::string key_name(const ModelKey &key);
