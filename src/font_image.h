// The panels' font: a complete PCX file compiled into the program.
#pragma once

extern const unsigned char font_image[];
extern const int font_image_length;
