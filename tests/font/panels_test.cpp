// The hint and help panels drawn with the embedded font, and where
// show_panel puts them on screens of several sizes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "font_model.h"
#include "panels.h"
#include "program_texts.h"

namespace {

// Compares the program's text panels, pixel by pixel, with pictures drawn by an independent font
// model, then checks where a panel lands when shown on a screen. The suite decodes the font and
// builds both panels once, and the tests share them read-only through static members. Expected
// pictures come from the model's own copy of the lines, so a change to either the texts or the
// drawing shows up as a difference.
constexpr int PANEL_MARGIN = 8;
constexpr int LINE_STEP = 22;

class Panels : public testing::Test {
protected:
    // As in the program, video is up before panels are made and shown:
    // SDL_UpdateRect looks at the video state even for other surfaces.
    static void SetUpTestSuite()
    {
        // Must precede SDL_Init, which reads the variable to pick its driver; the tests then need
        // no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        video = SDL_Init(SDL_INIT_VIDEO) == 0;
        image = decode_font_image();
        // The cells can only be measured on a decoded image. A null image is left for SetUp to
        // report.
        if (image)
            cells = embedded_cells(image);
        hint = build_text_panel(hint_lines, 230, 30);
        help = build_text_panel(help_lines, 600, 470);
    }
    static void TearDownTestSuite()
    {
        SDL_FreeSurface(hint);
        SDL_FreeSurface(help);
        SDL_FreeSurface(image);
        // Cleared so that a repeated run of the suite in one process cannot meet freed surfaces.
        hint = help = image = nullptr;
        SDL_Quit();
    }
    // A fatal failure here skips the test body, so the tests use the shared surfaces without
    // checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(video) << SDL_GetError();
        ASSERT_NE(image, nullptr) << SDL_GetError();
        ASSERT_EQ(cells.cells.size(), static_cast<size_t>(MODEL_GLYPHS));
        ASSERT_NE(hint, nullptr);
        ASSERT_NE(help, nullptr);
    }

    static InkPicture model_panel(const char *const *lines, int w, int h)
    {
        InkPicture picture = blank_picture(w, h);
        for (int i = 0; lines[i]; i++)
            model_write(&picture, image, cells, PANEL_MARGIN, i * LINE_STEP, lines[i]);
        return picture;
    }

    static bool video;
    static SDL_Surface *image;
    static FontCells cells;
    static SDL_Surface *hint;
    static SDL_Surface *help;
};
bool Panels::video;
SDL_Surface *Panels::image;
FontCells Panels::cells;
SDL_Surface *Panels::hint;
SDL_Surface *Panels::help;

// Scans upwards from the bottom, so the first ink met is the lowest. An all-black picture gives
// -1.
int lowest_ink_row(const InkPicture &picture)
{
    for (int y = picture.h - 1; y >= 0; y--)
        for (int x = 0; x < picture.w; x++)
            if (picture.at(x, y))
                return y;
    return -1;
}

TEST_F(Panels, HoldTheirLinesAtTheMarginAndTheLineStep)
{
    EXPECT_EQ(first_difference(model_panel(SUPPORT_HINT_LINES, 230, 30), ink_of(hint)), "")
        << "hint";
    EXPECT_EQ(first_difference(model_panel(SUPPORT_HELP_LINES, 600, 470), ink_of(help)), "")
        << "help";
}

TEST_F(Panels, LinesFitWithTheLayoutTheFontPromises)
{
    // The margin counts towards the total: a text width of 212 gives 220 here, and 492 gives 500
    // below.
    EXPECT_EQ(PANEL_MARGIN + model_text_width(cells, SUPPORT_HINT_LINES[0]), 220);
    EXPECT_EQ(PANEL_MARGIN + model_text_width(cells, SUPPORT_HELP_LINES[9]), 500);
    for (int i = 0; SUPPORT_HELP_LINES[i]; i++)
        EXPECT_LE(PANEL_MARGIN + model_text_width(cells, SUPPORT_HELP_LINES[i]), 600 - PANEL_MARGIN)
            << "help line " << i + 1 << ": " << SUPPORT_HELP_LINES[i];
}

TEST_F(Panels, KeepTheRowsBelowTheLastLineBlack)
{
    InkPicture hint_ink = ink_of(hint);
    InkPicture help_ink = ink_of(help);
    EXPECT_LE(lowest_ink_row(hint_ink), 21);
    // The line at index 20 starts at row 20 * 22 = 440 and may fill 22 rows, up to 461.
    EXPECT_LE(lowest_ink_row(help_ink), 461);
    EXPECT_GE(lowest_ink_row(help_ink), 440);  // the last line is there at all
}

TEST_F(Panels, EmptyLineTableGivesABlackPanel)
{
    const char *const no_lines[] = {nullptr};
    SDL_Surface *panel = build_text_panel(no_lines, 40, 20);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(first_difference(blank_picture(40, 20), ink_of(panel)), "");
    SDL_FreeSurface(panel);
}

struct Placement {
    const char *name;
    int screen_w, screen_h;
    bool help;
    int x, y;  // where the panel's top-left corner lands, off-screen or not
};

// Each corner is (screen - panel) / 2, truncated towards zero. On 239 rows the 470-row help gives
// -231 / 2 = -115, where rounding down would give -116.
const Placement PLACEMENTS[] = {
    {"help on 640x480", 640, 480, true, 20, 5},
    {"hint on 640x480", 640, 480, false, 205, 225},
    {"help on the 620x460 window, 5 rows cut at top and bottom", 620, 460, true, 10, -5},
    {"help on 239 rows, odd difference", 640, 239, true, 20, -115},
    {"help on a screen smaller both ways", 401, 300, true, -99, -85},
    {"hint on a tiny screen", 100, 20, false, -65, -5},
};

// show_panel copies the panel opaquely over the middle of the screen and
// leaves the rest of the screen alone.
TEST_F(Panels, ShowPanelCentresAndClipsThePanel)
{
    for (const Placement &p : PLACEMENTS) {
        SCOPED_TRACE(p.name);
        SDL_Surface *panel = p.help ? help : hint;
        SDL_Surface *screen = SDL_CreateRGBSurface(SDL_SWSURFACE, p.screen_w, p.screen_h, 32,
                                                   0x00FF0000, 0x0000FF00, 0x000000FF, 0);
        ASSERT_NE(screen, nullptr);
        // Red shows both errors: black panel pixels that were not copied, and screen pixels
        // outside the panel that were touched.
        fill_rgb(screen, PICTURE_RED);
        show_panel(screen, panel);
        int wrong = 0;
        for (int y = 0; y < p.screen_h; y++)
            for (int x = 0; x < p.screen_w; x++) {
                int px = x - p.x;
                int py = y - p.y;
                // Panel coordinates are negative left of or above the panel. With p.y = -5, screen
                // row 0 shows panel row 5.
                bool covered = px >= 0 && py >= 0 && px < panel->w && py < panel->h;
                Rgb want = covered ? surface_rgb(panel, px, py) : PICTURE_RED;
                // The counter only moves on a mismatch, so the first wrong pixel is named and the
                // rest are just counted.
                if (!(surface_rgb(screen, x, y) == want) && wrong++ == 0)
                    ADD_FAILURE() << "screen pixel (" << x << ", " << y << ") wrong";
            }
        EXPECT_EQ(wrong, 0);
        SDL_FreeSurface(screen);
    }
}

}  // namespace
