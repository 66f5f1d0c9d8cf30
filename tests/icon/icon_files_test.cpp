// The raster icons as files: remade by the tool from the pixel art, drawn
// pixel for pixel at their size with a few one-pixel lines and a solid
// frame, and the window icon that the program carries the same as the
// installed 32-pixel one.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "icon_picture.h"
#include "test_support.h"
#include "window_icon.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string source_path(const char *relative)
{
    return std::string(ICON_SOURCE_DIR) + "/" + relative;
}

// A scratch directory of the test's own.
class ScratchDir : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pixgrid-icons-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

// Runs the icon tool there.
class IconTool : public ScratchDir {
protected:
    int run_tool(const std::string &art)
    {
        std::string command = shell_quote(ICON_TOOL) + " " + shell_quote(art) + " " +
                              shell_quote(dir) + " " + shell_quote(dir + "/window_icon_image.cpp") +
                              " 2>/dev/null";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The PNGs are compared by their pixels, since their bytes depend on zlib.
TEST_F(IconTool, RemakesTheCommittedIconsAndWindowIcon)
{
    ASSERT_EQ(run_tool(source_path("tools/icon_pixels.txt")), 0);
    EXPECT_EQ(read_file(dir + "/window_icon_image.cpp"),
              read_file(source_path("src/window_icon_image.cpp")))
        << "run the icons target";
    for (int size : ICON_SIZES) {
        SCOPED_TRACE("size " + std::to_string(size));
        IconPicture committed = load_png(committed_icon_path(size));
        ASSERT_EQ(committed.width, size) << "data/icons/pixgrid-" << size << ".png";
        EXPECT_EQ(first_icon_difference(
                      committed, load_png(dir + "/pixgrid-" + std::to_string(size) + ".png")),
                  "")
            << "run the icons target";
    }
}

struct BrokenArt {
    const char *name;
    const char *find;  // first occurrence is replaced
    const char *replace;
    const char *append;
};

const BrokenArt BROKEN_ART[] = {
    {"short row", "size 16\n................\n", "size 16\n...............\n", ""},
    {"key without a colour", "size 16\n................\n", "size 16\n.......x........\n", ""},
    {"colour of five digits", "colour c 3a3f47", "colour c 3a3f4", ""},
    {"a colour for the transparent key", "colour c 3a3f47", "colour . 3a3f47", ""},
    {"a colour after the icons", "", "", "colour z 123456\n"},
    {"two icons of one size", "", "",
     "size 2\n..\n..\nsize 2\n..\n..\n"},
    {"an icon that ends early", "", "", "size 3\n...\n"},
};

TEST_F(IconTool, RejectsBrokenArt)
{
    std::string art = read_file(source_path("tools/icon_pixels.txt"));
    for (const BrokenArt &broken : BROKEN_ART) {
        SCOPED_TRACE(broken.name);
        std::string text = art;
        if (*broken.find) {
            size_t at = text.find(broken.find);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, std::string(broken.find).size(), broken.replace);
        }
        text += broken.append;
        std::ofstream(dir + "/art.txt", std::ios::binary) << text;
        EXPECT_NE(run_tool(dir + "/art.txt"), 0);
    }
}

class IconFile : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        icon = load_png(committed_icon_path(GetParam()));
        ASSERT_GT(icon.width, 0) << SDL_GetError();
    }
    IconPicture icon;
};

bool on_screen(const Rgba &colour)
{
    return colour == ICON_LINE || colour == ICON_SCREEN;
}

// Where the screen lies along one row or column: the longest stretch of
// line and screen pixels, as [first, end).
struct Stretch {
    int first = 0;
    int end = 0;
};

Stretch screen_stretch(const std::vector<Rgba> &line)
{
    Stretch best;
    for (int i = 0; i < static_cast<int>(line.size());) {
        int first = i;
        while (i < static_cast<int>(line.size()) && on_screen(line[static_cast<size_t>(i)]))
            i++;
        if (i - first > best.end - best.first)
            best = {first, i};
        i += i == first;
    }
    return best;
}

// "" when the screen along the line shows a few grid lines one pixel wide at
// even steps, two of them on the screen's edges; else what is wrong.
std::string grid_fault(const std::vector<Rgba> &line)
{
    Stretch screen = screen_stretch(line);
    if (screen.end - screen.first < 3)
        return "no screen";
    std::vector<int> lines;
    for (int i = screen.first; i < screen.end; i++)
        if (line[static_cast<size_t>(i)] == ICON_LINE)
            lines.push_back(i);
    if (lines.front() != screen.first || lines.back() != screen.end - 1)
        return "the screen's edges are no grid lines";
    if (lines.size() < 3 || lines.size() > 6)
        return std::to_string(lines.size()) + " grid lines";
    int step = lines[1] - lines[0];
    if (step < 4)
        return "grid lines " + std::to_string(step) + " apart";
    for (size_t k = 1; k < lines.size(); k++)
        if (lines[k] - lines[k - 1] != step)
            return "uneven grid lines";
    return "";
}

std::vector<Rgba> row_of(const IconPicture &icon, int y)
{
    std::vector<Rgba> line;
    for (int x = 0; x < icon.width; x++)
        line.push_back(icon.at(x, y));
    return line;
}

std::vector<Rgba> column_of(const IconPicture &icon, int x)
{
    std::vector<Rgba> line;
    for (int y = 0; y < icon.height; y++)
        line.push_back(icon.at(x, y));
    return line;
}

// Pixel-aligned: each pixel opaque in one of the icon's colours or wholly
// transparent, no blend of two.
TEST_P(IconFile, IsSquareOfItsSizeInTheIconsColoursAlone)
{
    EXPECT_EQ(icon.width, GetParam());
    EXPECT_EQ(icon.height, GetParam());
    const Rgba allowed[] = {ICON_CASE, ICON_SCREEN, ICON_LINE, ICON_NECK, ICON_LIGHT, ICON_CLEAR};
    for (int y = 0; y < icon.height; y++)
        for (int x = 0; x < icon.width; x++) {
            bool known = false;
            for (const Rgba &colour : allowed)
                known = known || icon.at(x, y) == colour;
            ASSERT_TRUE(known) << "pixel (" << x << ", " << y << ") is "
                               << testing::PrintToString(icon.at(x, y));
        }
}

// Through the middle both ways: a few one-pixel lines at even steps, which
// blur into no tartan; the screen framed by a solid ring of the case's
// colour (the power light aside), with no lighter outline; the light below.
TEST_P(IconFile, ShowsAFewOnePixelLinesInASolidFrame)
{
    int middle = GetParam() / 2;
    std::vector<Rgba> row = row_of(icon, middle);
    std::vector<Rgba> column = column_of(icon, middle);
    EXPECT_EQ(grid_fault(row), "") << "row " << middle;
    EXPECT_EQ(grid_fault(column), "") << "column " << middle;
    Stretch across = screen_stretch(row);
    Stretch down = screen_stretch(column);
    ASSERT_GE(across.first, 1);
    ASSERT_GE(down.first, 1);
    ASSERT_LT(across.end, icon.width);
    ASSERT_LT(down.end, icon.height);
    for (int y = down.first - 1; y <= down.end; y++)
        for (int x = across.first - 1; x <= across.end; x++) {
            bool ring = y == down.first - 1 || y == down.end || x == across.first - 1 ||
                        x == across.end;
            Rgba colour = icon.at(x, y);
            if (ring) {
                EXPECT_TRUE(colour == ICON_CASE || colour == ICON_LIGHT)
                    << "frame pixel (" << x << ", " << y << ") is "
                    << testing::PrintToString(colour);
            } else {
                EXPECT_TRUE(on_screen(colour)) << "screen pixel (" << x << ", " << y << ")";
            }
        }
    int lights = 0;
    for (int y = 0; y < icon.height; y++)
        for (int x = 0; x < icon.width; x++)
            if (icon.at(x, y) == ICON_LIGHT) {
                lights++;
                EXPECT_GE(y, down.end) << "the light at (" << x << ", " << y << ")";
            }
    EXPECT_GT(lights, 0) << "no power light";
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconFile, testing::ValuesIn(ICON_SIZES),
                         [](const testing::TestParamInfo<int> &param) {
                             return "Size" + std::to_string(param.param);
                         });

// The scalable icon drawn at 512 pixels, where its lines are 10 pixels wide
// and fall on whole pixels: across the middle both ways, every line of the
// crosshatch is a run of exactly the line colour as wide as every other,
// those along the screen's edges too (nothing clips half of them away).
class ScalableIcon : public ScratchDir {};

std::vector<int> line_runs(const std::vector<Rgba> &line)
{
    std::vector<int> runs;
    for (size_t i = 0; i < line.size();) {
        size_t first = i;
        while (i < line.size() && line[i] == ICON_LINE)
            i++;
        if (i > first)
            runs.push_back(static_cast<int>(i - first));
        i += i == first;
    }
    return runs;
}

TEST_F(ScalableIcon, DrawsItsEdgeLinesAsThickAsTheInnerOnes)
{
    std::string png = dir + "/pixgrid-512.png";
    std::string command = "rsvg-convert -w 512 -h 512 -o " + shell_quote(png) + " " +
                          shell_quote(source_path("data/pixgrid.svg"));
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    IconPicture icon = load_png(png);
    ASSERT_EQ(icon.width, 512) << SDL_GetError();
    // Row 256 and column 236 pass between the lines of the other direction.
    std::vector<int> across = line_runs(row_of(icon, 256));
    std::vector<int> down = line_runs(column_of(icon, 236));
    EXPECT_EQ(across, std::vector<int>(9, 10));
    EXPECT_EQ(down, std::vector<int>(6, 10));
}

// The icon the program gives SDL, through its own surface and mask, is the
// installed 32-pixel icon pixel for pixel; the mask's bits run from the
// highest bit of each byte, a row in whole bytes, as SDL 1.2 reads them.
TEST(WindowIcon, IsTheInstalledIconOfItsSize)
{
    IconPicture installed = load_png(committed_icon_path(ICON_WINDOW_SIZE));
    ASSERT_EQ(installed.width, ICON_WINDOW_SIZE) << SDL_GetError();
    ASSERT_EQ(WINDOW_ICON_SIZE, ICON_WINDOW_SIZE);
    SDL_Surface *surface = make_window_icon();
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->format->Amask, 0u) << "the mask alone says what is transparent";
    IconPicture carried = picture_of_surface(surface);
    SDL_FreeSurface(surface);
    Uint8 mask[WINDOW_ICON_MASK_BYTES];
    make_window_icon_mask(mask);
    int row_bytes = (ICON_WINDOW_SIZE + 7) / 8;
    for (int y = 0; y < ICON_WINDOW_SIZE; y++)
        for (int x = 0; x < ICON_WINDOW_SIZE; x++) {
            bool opaque = (mask[y * row_bytes + x / 8] >> (7 - x % 8)) & 1;
            Rgba want = installed.at(x, y);
            SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
            ASSERT_EQ(opaque, want.a == 0xff);
            if (opaque) {
                Rgba got = carried.at(x, y);
                ASSERT_EQ(got, want);
            }
        }
}

}  // namespace
