// The key table of the test loop through apply_key, reduce_offsets and
// key_code: every command key in both cases, the spacing bounds of the
// screen, the wrapping offsets and the overlay's state machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "case_name.h"
#include "pattern_model.h"
#include "test_loop.h"

namespace {

// Colours by name; KEYS_EARLIER stands for a value that no command maps,
// so that a colour command that did nothing shows.
constexpr int KEYS_RED = 0;
constexpr int KEYS_GREEN = 1;
constexpr int KEYS_BLUE = 2;
constexpr int KEYS_WHITE = 3;
constexpr int KEYS_BLACK = 4;
constexpr int KEYS_EARLIER = 5;
constexpr Uint32 KEYS_EARLIER_PIXEL = 0x12345678;

// A test state with its colour by name.
struct State {
    int pattern;
    int colour;
    int spacing;
    int x_offset;
    int y_offset;
    int overlay;
};

// Every command key but the quit keys, as the key table lists them.
const std::string KEYS_COMMANDS = "rRgGbBwWkKsSvVhHcCdDxXaA+=-0123456789/?";

class Keys : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_Init(SDL_INIT_VIDEO);
        // Red in the low byte, as in the panels: a colour that is not
        // mapped through the format comes out wrong here.
        surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0x000000FF, 0x0000FF00,
                                       0x00FF0000, 0);
    }
    static void TearDownTestSuite()
    {
        SDL_FreeSurface(surface);
        surface = nullptr;
        SDL_Quit();
    }
    void SetUp() override { ASSERT_NE(surface, nullptr) << SDL_GetError(); }

    static Uint32 pixel_of(Rgb colour)
    {
        return SDL_MapRGB(surface->format, colour.r, colour.g, colour.b);
    }
    static Uint32 pixel_of(int colour)
    {
        static const Rgb colours[] = {  // by KEYS_ name
            PICTURE_RED, PICTURE_GREEN, PICTURE_BLUE, PICTURE_WHITE, PICTURE_BLACK};
        return colour == KEYS_EARLIER ? KEYS_EARLIER_PIXEL : pixel_of(colours[colour]);
    }
    static TestState test_state(const State &s)
    {
        return {s.pattern, pixel_of(s.colour), s.spacing, s.x_offset, s.y_offset, s.overlay};
    }
    static TestState picture_state(const ScreenState &s)
    {
        return {s.pattern, pixel_of(s.colour), s.spacing, s.x_offset, s.y_offset, s.overlay};
    }
    static SDL_Surface *surface;
};
SDL_Surface *Keys::surface;

std::string describe(const TestState &s)
{
    return "pattern " + std::to_string(s.pattern) + " pixel " + std::to_string(s.foreground_pixel) +
           " spacing " + std::to_string(s.spacing) + " offsets " + std::to_string(s.x_offset) +
           "," + std::to_string(s.y_offset) + " overlay " + std::to_string(s.overlay);
}

bool same(const TestState &a, const TestState &b)
{
    return a.pattern == b.pattern && a.foreground_pixel == b.foreground_pixel &&
           a.spacing == b.spacing && a.x_offset == b.x_offset && a.y_offset == b.y_offset &&
           a.overlay == b.overlay;
}

// ---- the key table, case by case ----

struct KeyCase {
    const char *name;
    State before;
    Uint16 key;  // a lower-case letter stands for both of its cases
    int w;
    int h;
    State after;
};

void PrintTo(const KeyCase &c, std::ostream *out)
{
    *out << c.name;
}

class KeyTable : public Keys, public testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, ChangesTheStateAsTheTableSays)
{
    const KeyCase &c = GetParam();
    std::vector<Uint16> keys = {c.key};
    if (c.key >= 'a' && c.key <= 'z')
        keys.push_back(static_cast<Uint16>(c.key - 'a' + 'A'));
    for (Uint16 key : keys) {
        TestState state = test_state(c.before);
        EXPECT_TRUE(apply_key(&state, key, surface->format, c.w, c.h));
        TestState wanted = test_state(c.after);
        EXPECT_TRUE(same(state, wanted)) << "key " << key << " on " << c.w << "x" << c.h
                                         << ": got " << describe(state) << ", wanted "
                                         << describe(wanted);
    }
}

// A busy state: a pattern, colour and offsets that few commands give.
constexpr State BUSY = {PATTERN_DIAGONAL, KEYS_EARLIER, 40, 7, 9, OVERLAY_HINT};
constexpr State BUSY_DOTS = {PATTERN_DOTS, KEYS_EARLIER, 40, 7, 9, OVERLAY_HELP};
constexpr State SOLID = {PATTERN_SOLID, KEYS_EARLIER, 40, 7, 9, OVERLAY_HINT};

constexpr State busy_with(int pattern, int colour)
{
    return {pattern, colour, 40, 7, 9, OVERLAY_NONE};
}

constexpr State lines(int spacing, int overlay = OVERLAY_NONE)
{
    return {PATTERN_CROSSHATCH, KEYS_RED, spacing, 0, 0, overlay};
}

constexpr State solid(int spacing, int overlay = OVERLAY_NONE)
{
    return {PATTERN_SOLID, KEYS_RED, spacing, 0, 0, overlay};
}

constexpr State offsets(int x_offset, int y_offset, int pattern = PATTERN_VERTICAL)
{
    return {pattern, KEYS_GREEN, 32, x_offset, y_offset, OVERLAY_NONE};
}

constexpr State overlay(int value)
{
    return {PATTERN_HORIZONTAL, KEYS_BLUE, 16, 3, 4, value};
}

const KeyCase KEY_CASES[] = {
    // Colours and patterns hide the panel and change nothing else.
    {"Red", BUSY, 'r', 640, 480, busy_with(PATTERN_DIAGONAL, KEYS_RED)},
    {"Green", BUSY, 'g', 640, 480, busy_with(PATTERN_DIAGONAL, KEYS_GREEN)},
    {"Blue", BUSY, 'b', 640, 480, busy_with(PATTERN_DIAGONAL, KEYS_BLUE)},
    {"White", BUSY, 'w', 640, 480, busy_with(PATTERN_DIAGONAL, KEYS_WHITE)},
    {"Black", BUSY, 'k', 640, 480, busy_with(PATTERN_DIAGONAL, KEYS_BLACK)},
    {"Solid", BUSY, 's', 640, 480, busy_with(PATTERN_SOLID, KEYS_EARLIER)},
    {"Vertical", BUSY, 'v', 640, 480, busy_with(PATTERN_VERTICAL, KEYS_EARLIER)},
    {"Horizontal", BUSY, 'h', 640, 480, busy_with(PATTERN_HORIZONTAL, KEYS_EARLIER)},
    {"Crosshatch", BUSY, 'c', 640, 480, busy_with(PATTERN_CROSSHATCH, KEYS_EARLIER)},
    {"Dots", BUSY, 'd', 640, 480, busy_with(PATTERN_DOTS, KEYS_EARLIER)},
    {"Diagonal", BUSY_DOTS, 'x', 640, 480, busy_with(PATTERN_DIAGONAL, KEYS_EARLIER)},
    {"SamePatternStillHidesThePanel", BUSY, 'x', 640, 480,
     busy_with(PATTERN_DIAGONAL, KEYS_EARLIER)},
    // "a" without any test: spacing 2, x at 0, y kept (reduced at the next turn).
    {"TwoPixelWhite", BUSY, 'a', 640, 480, {PATTERN_VERTICAL, KEYS_WHITE, 2, 0, 9, OVERLAY_NONE}},
    {"TwoPixelWhiteFromSolidOnATinyScreen", {PATTERN_SOLID, KEYS_BLACK, 100, 50, 77, OVERLAY_HELP},
     'a', 2, 2, {PATTERN_VERTICAL, KEYS_WHITE, 2, 0, 77, OVERLAY_NONE}},
    // "+" and "=": below both sizes, strictly.
    {"PlusOnePixel", lines(32, OVERLAY_HINT), '+', 640, 480, lines(33)},
    {"EqualsOnePixel", lines(32), '=', 640, 480, lines(33)},
    {"PlusReaches479", lines(478), '+', 640, 480, lines(479)},
    {"PlusStopsAt479", lines(479), '+', 640, 480, lines(479)},
    {"EqualsStopsAt479", lines(479), '=', 640, 480, lines(479)},
    {"PlusStopsBelowANarrowWidth", lines(199), '+', 200, 300, lines(199)},
    {"PlusUnderSolid", solid(32, OVERLAY_HINT), '+', 640, 480, solid(32)},
    {"EqualsUnderSolid", solid(32, OVERLAY_HELP), '=', 640, 480, solid(32)},
    // "-": down to 2, with no screen test.
    {"MinusFrom3", lines(3, OVERLAY_HELP), '-', 640, 480, lines(2)},
    {"MinusStaysAt2", lines(2), '-', 640, 480, lines(2)},
    {"MinusAboveTheScreen", lines(600), '-', 640, 480, lines(599)},
    {"MinusUnderSolid", solid(10, OVERLAY_HINT), '-', 640, 480, solid(10)},
    // Presets: taken only when both sizes exceed them.
    {"Preset0", lines(2), '0', 1000, 1000, lines(4)},
    {"Preset1", lines(2), '1', 1000, 1000, lines(8)},
    {"Preset2", lines(2), '2', 1000, 1000, lines(16)},
    {"Preset3", lines(2), '3', 1000, 1000, lines(32)},
    {"Preset4", lines(2), '4', 1000, 1000, lines(64)},
    {"Preset5", lines(2), '5', 1000, 1000, lines(96)},
    {"Preset6", lines(2), '6', 1000, 1000, lines(128)},
    {"Preset7", lines(2), '7', 1000, 1000, lines(192)},
    {"Preset8", lines(2), '8', 1000, 1000, lines(256)},
    {"Preset9", lines(2), '9', 1000, 1000, lines(320)},
    {"Preset9NotBelowHeight320", lines(32, OVERLAY_HINT), '9', 640, 320, lines(32)},
    {"Preset8BelowHeight320", lines(32), '8', 640, 320, lines(256)},
    {"Preset9NotBelowWidth320", lines(32), '9', 320, 640, lines(32)},
    {"Preset9Below321", lines(32), '9', 321, 321, lines(320)},
    {"PresetUnderSolid", solid(32, OVERLAY_HINT), '0', 640, 480, solid(32)},
    {"PresetTakesASmallerSpacingToo", lines(320), '1', 640, 480, lines(8)},
    // Arrows wrap within the spacing, under every pattern.
    {"LeftFrom0", offsets(0, 5), KEY_LEFT, 640, 480, offsets(31, 5)},
    {"LeftFrom5", offsets(5, 5), KEY_LEFT, 640, 480, offsets(4, 5)},
    {"RightFrom31", offsets(31, 5), KEY_RIGHT, 640, 480, offsets(0, 5)},
    {"RightFrom5", offsets(5, 5), KEY_RIGHT, 640, 480, offsets(6, 5)},
    {"UpFrom0", offsets(5, 0), KEY_UP, 640, 480, offsets(5, 31)},
    {"UpFrom5", offsets(5, 5), KEY_UP, 640, 480, offsets(5, 4)},
    {"DownFrom31", offsets(5, 31), KEY_DOWN, 640, 480, offsets(5, 0)},
    {"DownFrom5", offsets(5, 5), KEY_DOWN, 640, 480, offsets(5, 6)},
    {"LeftUnderSolid", offsets(0, 0, PATTERN_SOLID), KEY_LEFT, 640, 480,
     offsets(31, 0, PATTERN_SOLID)},
    {"DownUnderSolid", offsets(0, 0, PATTERN_SOLID), KEY_DOWN, 640, 480,
     offsets(0, 1, PATTERN_SOLID)},
    {"ArrowHidesThePanel", {PATTERN_VERTICAL, KEYS_GREEN, 32, 1, 1, OVERLAY_HINT}, KEY_RIGHT, 640,
     480, offsets(2, 1)},
    // The overlay: "/" and "?" toggle help, from the hint too.
    {"SlashFromHint", overlay(OVERLAY_HINT), '/', 640, 480, overlay(OVERLAY_HELP)},
    {"SlashFromHelp", overlay(OVERLAY_HELP), '/', 640, 480, overlay(OVERLAY_NONE)},
    {"SlashFromNone", overlay(OVERLAY_NONE), '/', 640, 480, overlay(OVERLAY_HELP)},
    {"QuestionFromHint", overlay(OVERLAY_HINT), '?', 640, 480, overlay(OVERLAY_HELP)},
    {"QuestionFromHelp", overlay(OVERLAY_HELP), '?', 640, 480, overlay(OVERLAY_NONE)},
    {"QuestionFromNone", overlay(OVERLAY_NONE), '?', 640, 480, overlay(OVERLAY_HELP)},
    // Key codes that are no command change nothing, the panel included.
    {"LetterZ", overlay(OVERLAY_HINT), 'z', 640, 480, overlay(OVERLAY_HINT)},
    {"Space", overlay(OVERLAY_HELP), ' ', 640, 480, overlay(OVERLAY_HELP)},
    {"EscapeAsACharacter", overlay(OVERLAY_HINT), 27, 640, 480, overlay(OVERLAY_HINT)},
    {"LatinSmallEWithAcute", overlay(OVERLAY_HINT), 0x00E9, 640, 480, overlay(OVERLAY_HINT)},
    {"QInAHigherByte", overlay(OVERLAY_HINT), 0x0171, 640, 480, overlay(OVERLAY_HINT)},
    {"PrivateUseAfterTheArrows", overlay(OVERLAY_HELP), 0xE005, 640, 480, overlay(OVERLAY_HELP)},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyTable, testing::ValuesIn(KEY_CASES),
                         case_name<KeyCase>);

// ---- every 16-bit code ----

// The quit keys end the loop and leave the state alone.
TEST_F(Keys, QuitKeysReturnFalse)
{
    for (Uint16 key : {Uint16('q'), Uint16('Q'), KEY_ESCAPE}) {
        TestState state = test_state(BUSY);
        EXPECT_FALSE(apply_key(&state, key, surface->format, 640, 480)) << key;
        EXPECT_TRUE(same(state, test_state(BUSY))) << key;
    }
}

bool is_command(Uint16 key)
{
    return (key < 0x80 && KEYS_COMMANDS.find(static_cast<char>(key)) != std::string::npos) ||
           (key >= KEY_ESCAPE && key <= KEY_RIGHT) || key == 'q' || key == 'Q';
}

// Codes are compared whole: no other code acts, whatever its low byte, and
// after any command but help the panel is gone; the hint never comes back.
TEST_F(Keys, EveryOtherCodeChangesNothingAndTheHintNeverReturns)
{
    for (int overlay_before : {OVERLAY_HINT, OVERLAY_HELP, OVERLAY_NONE}) {
        State before = {PATTERN_DOTS, KEYS_EARLIER, 40, 7, 9, overlay_before};
        for (int code = 1; code <= 0xFFFF; code++) {
            Uint16 key = static_cast<Uint16>(code);
            TestState state = test_state(before);
            bool goes_on = apply_key(&state, key, surface->format, 640, 480);
            if (!is_command(key)) {
                ASSERT_TRUE(goes_on) << code;
                ASSERT_TRUE(same(state, test_state(before))) << "code " << code << " changed "
                                                             << describe(state);
            } else if (goes_on) {
                ASSERT_NE(state.overlay, OVERLAY_HINT) << "code " << code;
                bool help = key == '/' || key == '?';
                ASSERT_EQ(state.overlay == OVERLAY_HELP, help && overlay_before != OVERLAY_HELP)
                    << "code " << code;
            }
        }
    }
}

// ---- offsets brought back below the spacing ----

struct ReduceCase {
    int spacing;
    int x_before;
    int y_before;
    int x_after;
    int y_after;
};

TEST_F(Keys, ReduceOffsetsTakesTheRemainder)
{
    const ReduceCase cases[] = {
        {4, 30, 1, 2, 1},    // x 30 at spacing 4: 2, not 0
        {32, 31, 30, 31, 30}, // already below
        {31, 31, 0, 0, 0},   // "-" from 32 left x at the spacing
        {2, 7, 9, 1, 1},
        {320, 319, 640, 319, 0},
    };
    for (const ReduceCase &c : cases) {
        TestState state = test_state({PATTERN_VERTICAL, KEYS_RED, c.spacing, c.x_before,
                                      c.y_before, OVERLAY_NONE});
        reduce_offsets(&state);
        EXPECT_EQ(state.x_offset, c.x_after) << c.spacing << " " << c.x_before;
        EXPECT_EQ(state.y_offset, c.y_after) << c.spacing << " " << c.y_before;
        EXPECT_EQ(state.spacing, c.spacing);
    }
}

// x_offset 30 at spacing 32, then "0": the next frame is drawn at 2.
TEST_F(Keys, PresetKeepsTheOffsetForTheNextTurnToReduce)
{
    TestState state = test_state(lines(32));
    state.x_offset = 30;
    ASSERT_TRUE(apply_key(&state, '0', surface->format, 640, 480));
    EXPECT_EQ(state.spacing, 4);
    reduce_offsets(&state);
    EXPECT_EQ(state.x_offset, 2);
    ASSERT_TRUE(apply_key(&state, '3', surface->format, 640, 480));
    reduce_offsets(&state);
    EXPECT_EQ(state.x_offset, 2);  // not back to 30
}

TEST_F(Keys, StartsWithARedCrosshatchOfPitch32AndTheHint)
{
    TestState state = initial_state(surface->format);
    EXPECT_TRUE(same(state, picture_state(PICTURE_START)))
        << describe(state);
}

// ---- key presses into key codes ----

struct KeysymCase {
    SDLKey sym;
    Uint16 unicode;
    Uint16 code;
};

TEST_F(Keys, KeyCodeTakesTheSymbolBeforeTheCharacter)
{
    const KeysymCase cases[] = {
        {SDLK_ESCAPE, 27, KEY_ESCAPE},     // never the character 27
        {SDLK_ESCAPE, 0, KEY_ESCAPE},
        {SDLK_UP, 0, KEY_UP},
        {SDLK_DOWN, 0, KEY_DOWN},
        {SDLK_LEFT, 0, KEY_LEFT},          // 0xE003 although SDLK_LEFT > SDLK_RIGHT
        {SDLK_RIGHT, 0, KEY_RIGHT},
        {SDLK_RIGHT, 'x', KEY_RIGHT},
        {SDLK_a, 'a', 'a'},
        {SDLK_q, 'Q', 'Q'},                // Shift or Caps Lock: the upper case
        {SDLK_KP_PLUS, '+', '+'},          // by the character, not the place
        {SDLK_LSHIFT, 0, 0},               // no character: dropped
        {SDLK_F1, 0, 0},
        {SDLK_a, 0xE000, KEY_ESCAPE},      // private-use characters read as the keys
        {SDLK_a, 0xE001, KEY_UP},
        {SDLK_a, 0xE002, KEY_DOWN},
        {SDLK_a, 0xE003, KEY_LEFT},
        {SDLK_a, 0xE004, KEY_RIGHT},
        {SDLK_WORLD_0, 0xFFFF, 0xFFFF},    // all 16 bits
    };
    for (const KeysymCase &c : cases) {
        SDL_keysym keysym = {};
        keysym.sym = c.sym;
        keysym.unicode = c.unicode;
        EXPECT_EQ(key_code(&keysym), c.code) << "sym " << c.sym << " unicode " << c.unicode;
    }
}

// A private-use character from the keyboard layout then acts as the key.
TEST_F(Keys, PrivateUseCharactersActAsTheSpecialKeys)
{
    SDL_keysym keysym = {};
    keysym.sym = SDLK_a;
    keysym.unicode = 0xE003;
    TestState state = test_state(offsets(0, 0));
    ASSERT_TRUE(apply_key(&state, key_code(&keysym), surface->format, 640, 480));
    EXPECT_EQ(state.x_offset, 31);
    keysym.unicode = 0xE000;
    EXPECT_FALSE(apply_key(&state, key_code(&keysym), surface->format, 640, 480));
}

}  // namespace
