// pixgrid's window icon, 32 x 32: made by tools/make_icons from
// tools/icon_pixels.txt (build target icons). Do not edit by hand.
#include "window_icon_image.h"

const char *const window_icon_rows[] = {
    "................................",
    "................................",
    "..ccccccccccccccccccccccccccc...",
    ".ccccccccccccccccccccccccccccc..",
    ".ccrrrrrrrrrrrrrrrrrrrrrrrrrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrrrrrrrrrrrrrrrrrrrrrrrrrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrsssssssrsssssssrsssssssrcc..",
    ".ccrrrrrrrrrrrrrrrrrrrrrrrrrcc..",
    ".ccccccccccccccccccccccccccccc..",
    ".ccccccccccccccccccccccccgcccc..",
    "..ccccccccccccccccccccccccccc...",
    ".............nnnnn..............",
    ".............nnnnn..............",
    ".............nnnnn..............",
    ".............nnnnn..............",
    "........ccccccccccccccc.........",
    "........ccccccccccccccc.........",
    "................................",
    "................................",
};

const WindowIconColour window_icon_colours[] = {
    {'c', 0x3a, 0x3f, 0x47},
    {'s', 0x00, 0x00, 0x00},
    {'r', 0xff, 0x20, 0x20},
    {'n', 0x5b, 0x61, 0x6b},
    {'g', 0x6f, 0xdc, 0x6f},
    {0, 0, 0, 0},
};
