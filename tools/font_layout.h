// Shared by the font tools: the fixed geometry of the panels' font image.
// The cell widths are the characters' advances; the panels' layout (line
// lengths, the hint's width) depends on them, so the artwork must keep them.
#pragma once

constexpr int FONT_FIRST_CODE = 33;   // '!'
constexpr int FONT_LAST_CODE = 126;   // '~'
constexpr int FONT_GLYPH_COUNT = FONT_LAST_CODE - FONT_FIRST_CODE + 1;
constexpr int FONT_IMAGE_WIDTH = 1684;
constexpr int FONT_IMAGE_HEIGHT = 23;  // marker row plus the glyph rows
constexpr int FONT_GLYPH_ROWS = FONT_IMAGE_HEIGHT - 1;
constexpr int FONT_TOP_INK_ROW = 4;    // image rows 1..3 stay empty
constexpr int FONT_CAP_TOP_ROW = 5;    // capitals and digits start here...
constexpr int FONT_BASELINE_ROW = 18;  // ...and end here
constexpr int FONT_DESCENT_ROW = 22;   // the lowest row, reached by descenders

constexpr int FONT_CELL_WIDTHS[FONT_GLYPH_COUNT] = {
    6,  11, 15, 14, 19, 17, 6,  7,  7,  9,  13, 5,  8,  7,  8,  12,  // ! .. 0
    10, 12, 12, 15, 12, 12, 12, 12, 12, 7,  7,  13, 12, 13, 13, 16,  // 1 .. @
    17, 14, 14, 14, 13, 12, 15, 15, 6,  13, 17, 12, 17, 15, 15, 13,  // A .. P
    16, 15, 13, 14, 15, 17, 21, 17, 16, 13, 7,  6,  7,  11, 11, 6,   // Q .. `
    13, 13, 13, 13, 13, 10, 13, 13, 6,  8,  14, 6,  18, 13, 13, 13,  // a .. p
    13, 10, 12, 9,  13, 13, 19, 15, 13, 11, 9,  4,  9,  13,          // q .. ~
};
