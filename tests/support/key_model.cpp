// The key rules as the tests read them, written from the rules and
// not from the program: one table of what each key does.
#include "key_model.h"

#include <cctype>
#include <cstring>

#include "test_support.h"

namespace {

constexpr int MODEL_MIN_SPACING = 2;
constexpr int MODEL_PRESETS[10] = {4, 8, 16, 32, 64, 96, 128, 192, 256, 320};

// As the README states the spacing keys: "+" and "=" widen the spacing by
// one pixel, up to one less than the smaller of the screen's width and
// height; a digit's spacing is taken only if smaller than both; under solid
// fill neither does anything.
int widest_spacing(int width, int height)
{
    return (width < height ? width : height) - 1;
}

void widen(ScreenState *state, int width, int height)
{
    if (state->pattern != PATTERN_SOLID && state->spacing < widest_spacing(width, height))
        state->spacing++;
}

void preset(ScreenState *state, int spacing, int width, int height)
{
    if (state->pattern != PATTERN_SOLID && spacing <= widest_spacing(width, height))
        state->spacing = spacing;
}

// One step along an axis, wrapping within [0, spacing).
int step(int offset, int delta, int spacing)
{
    return (offset + delta + spacing) % spacing;
}

bool apply_arrow(ScreenState *state, const char *keysym)
{
    if (!strcmp(keysym, "Left"))
        state->x_offset = step(state->x_offset, -1, state->spacing);
    else if (!strcmp(keysym, "Right"))
        state->x_offset = step(state->x_offset, +1, state->spacing);
    else if (!strcmp(keysym, "Up"))
        state->y_offset = step(state->y_offset, -1, state->spacing);
    else if (!strcmp(keysym, "Down"))
        state->y_offset = step(state->y_offset, +1, state->spacing);
    else
        return false;
    return true;
}

// Applies a character command; false for a character that is no command.
bool apply_character(ScreenState *state, char c, int width, int height)
{
    switch (c) {
    case 'r': state->colour = PICTURE_RED; return true;
    case 'g': state->colour = PICTURE_GREEN; return true;
    case 'b': state->colour = PICTURE_BLUE; return true;
    case 'w': state->colour = PICTURE_WHITE; return true;
    case 'k': state->colour = PICTURE_BLACK; return true;
    case 's': state->pattern = PATTERN_SOLID; return true;
    case 'v': state->pattern = PATTERN_VERTICAL; return true;
    case 'h': state->pattern = PATTERN_HORIZONTAL; return true;
    case 'c': state->pattern = PATTERN_CROSSHATCH; return true;
    case 'd': state->pattern = PATTERN_DOTS; return true;
    case 'x': state->pattern = PATTERN_DIAGONAL; return true;
    case 'a':
        state->colour = PICTURE_WHITE;
        state->spacing = MODEL_MIN_SPACING;
        state->x_offset = 0;
        state->pattern = PATTERN_VERTICAL;
        return true;
    case '+':
    case '=': widen(state, width, height); return true;
    case '-':
        if (state->pattern != PATTERN_SOLID && state->spacing > MODEL_MIN_SPACING)
            state->spacing--;
        return true;
    default: break;
    }
    if (c >= '0' && c <= '9') {
        preset(state, MODEL_PRESETS[c - '0'], width, height);
        return true;
    }
    return false;
}

// The physical key that types the character, and whether Shift is needed,
// on the US layout of Xvfb.
char physical_key(const ModelKey &key)
{
    if (!key.character)
        return key.keysym[0];  // L, R, U, D: no character key is upper case
    switch (key.character) {
    case '+': return '=';
    case '?': return '/';
    default: return static_cast<char>(tolower(static_cast<unsigned char>(key.character)));
    }
}

bool needs_shift(const ModelKey &key)
{
    char c = key.character;
    return c == '+' || c == '?' || (c >= 'A' && c <= 'Z');
}

struct WeightedKey {
    ModelKey key;
    int weight;
};

// Arrows are what a person holds down most; spacing keys keep the pitch
// moving between its bounds so that every pattern is seen at many pitches.
const WeightedKey MODEL_MIX[] = {
    {{0, "Left"}, 6}, {{0, "Right"}, 6}, {{0, "Up"}, 6}, {{0, "Down"}, 6},
    {{'+', nullptr}, 5}, {{'=', nullptr}, 5}, {{'-', nullptr}, 8},
    {{'0', nullptr}, 1}, {{'1', nullptr}, 1}, {{'2', nullptr}, 1}, {{'3', nullptr}, 1},
    {{'4', nullptr}, 1}, {{'5', nullptr}, 1}, {{'6', nullptr}, 1}, {{'7', nullptr}, 1},
    {{'8', nullptr}, 1}, {{'9', nullptr}, 1},
    {{'s', nullptr}, 1}, {{'v', nullptr}, 2}, {{'h', nullptr}, 2}, {{'c', nullptr}, 2},
    {{'d', nullptr}, 2}, {{'x', nullptr}, 2}, {{'a', nullptr}, 1},
    {{'r', nullptr}, 1}, {{'g', nullptr}, 1}, {{'b', nullptr}, 1}, {{'w', nullptr}, 1},
    {{'k', nullptr}, 1}, {{'R', nullptr}, 1}, {{'X', nullptr}, 1}, {{'D', nullptr}, 1},
    {{'/', nullptr}, 1}, {{'?', nullptr}, 1}, {{'z', nullptr}, 1}, {{' ', nullptr}, 1},
};

uint32_t next_random(uint32_t *seed)
{
    *seed = *seed * 1664525u + 1013904223u;  // a plain LCG: the same keys every run
    return *seed >> 8;
}

const ModelKey &pick(uint32_t *seed)
{
    int total = 0;
    for (const WeightedKey &entry : MODEL_MIX)
        total += entry.weight;
    int choice = static_cast<int>(next_random(seed) % static_cast<uint32_t>(total));
    for (const WeightedKey &entry : MODEL_MIX) {
        if (choice < entry.weight)
            return entry.key;
        choice -= entry.weight;
    }
    return MODEL_MIX[0].key;
}

bool may_follow(const ModelKey &previous, const ModelKey &next)
{
    return physical_key(previous) != physical_key(next) &&
           !(needs_shift(previous) && needs_shift(next));
}

}  // namespace

bool model_apply(ScreenState *state, const ModelKey &key, int width, int height)
{
    char c = static_cast<char>(tolower(static_cast<unsigned char>(key.character)));
    if (c == 'q')
        return false;
    if (c == '/' || c == '?') {
        state->overlay = state->overlay == OVERLAY_HELP ? OVERLAY_NONE : OVERLAY_HELP;
        return true;
    }
    bool command = key.keysym ? apply_arrow(state, key.keysym)
                              : apply_character(state, c, width, height);
    if (command)
        state->overlay = OVERLAY_NONE;
    // Before the next frame both offsets come back below the spacing.
    state->x_offset %= state->spacing;
    state->y_offset %= state->spacing;
    return true;
}

std::vector<ModelKey> mixed_keys(int count, uint32_t seed)
{
    std::vector<ModelKey> keys;
    keys.reserve(static_cast<size_t>(count));
    while (static_cast<int>(keys.size()) < count) {
        const ModelKey &key = pick(&seed);
        if (keys.empty() || may_follow(keys.back(), key))
            keys.push_back(key);
    }
    return keys;
}

std::vector<ModelKey> every_command_key()
{
    std::vector<ModelKey> keys;
    for (const char *text : {"rgbwk", "RGBWK", "svhcdx", "SVHCDX", "aA", "+=-", "0123456789",
                             "/", "?", "/"})
        for (const char *c = text; *c; c++)
            keys.push_back({*c, nullptr});
    for (const char *arrow : {"Left", "Right", "Up", "Down"})
        keys.push_back({0, arrow});
    return keys;
}

bool type_key(Display *display, const ModelKey &key, int delay_ms)
{
    if (key.keysym)
        return send_key(display, key.keysym, delay_ms);
    char text[2] = {key.character, 0};
    return send_text(display, text, delay_ms);
}

std::string key_name(const ModelKey &key)
{
    return key.keysym ? key.keysym : std::string("'") + key.character + "'";
}
