// The hint and help panels: text rendered once into off-screen surfaces,
// then blitted over the middle of each frame that wants one.
#include "panels.h"

#include <SDL_image.h>
#include <cstdlib>

#include "SFont.h"
#include "font_image.h"
#include "present.h"

constexpr int PANEL_MARGIN = 8;

const char *const help_lines[] = {
    "commands:",
    "  Change foreground color:",
    "      r:  red                w:  white",
    "      g:  green            k:  black",
    "      b:  blue",
    "  Change pattern:",
    "      s:  solid fill         h:  horizontal lines",
    "      c:  crosshatch   v:  vertical lines",
    "      d:  dots               x:  diagonal crosshatch",
    "      a:  white vertical lines with two pixel pitch",
    "  arrow keys: move lines in arrow direction",
    "  plus:   increase spacing between lines",
    "  minus:  decrease spacing between lines",
    "  0..9:   select predefined line spacings",
    "  q or Escape: exit program",
    "  ? or /:  toggle display of help message",
    "",
    "pixgrid " PIXGRID_VERSION ", an LCD monitor test pattern generator",
    "Copyright (C) 2026 the pixgrid developers",
    PIXGRID_HOME_PAGE,
    PIXGRID_HOME_PAGE "linux/ (Linux build)",
    nullptr,
};

const char *const hint_lines[] = {
    "press / or ? for help",
    nullptr,
};

SDL_Surface *hint_panel;
SDL_Surface *help_panel;

// Every panel's font lives as long as the process. Kept here, they stay
// reachable, so a leak checker sees nothing lost at the end.
static BitmapFont **panel_fonts;
static int panel_font_count;

static void keep_font(BitmapFont *font)
{
    size_t size = sizeof *panel_fonts * static_cast<size_t>(panel_font_count + 1);
    BitmapFont **kept = static_cast<BitmapFont **>(realloc(panel_fonts, size));
    if (!kept)
        return;
    panel_fonts = kept;
    panel_fonts[panel_font_count++] = font;
}

// A font of its own for each panel, as the font owns its decoded image.
// Null when the image cannot be decoded: the panel then stays black.
static BitmapFont *load_font()
{
    SDL_RWops *stream = SDL_RWFromMem(const_cast<unsigned char *>(font_image), font_image_length);
    BitmapFont *font = font_from_surface(IMG_Load_RW(stream, 1));
    if (font)
        keep_font(font);
    return font;
}

SDL_Surface *build_text_panel(const char *const *lines, int width, int height)
{
    BitmapFont *font = load_font();
    SDL_Surface *panel = SDL_CreateRGBSurface(SDL_HWSURFACE, width, height, 32,
                                              0x000000FF, 0x0000FF00, 0x00FF0000, 0);
    if (!panel || !font)
        return panel;
    int y = 0;
    for (const char *const *line = lines; *line; line++) {
        font_write(panel, font, PANEL_MARGIN, y, *line);
        y += font_line_height(font);
    }
    return panel;
}

void show_panel(SDL_Surface *screen, SDL_Surface *panel)
{
    if (!panel)  // never built: the pattern alone stays usable
        return;
    SDL_Rect source = {0, 0, static_cast<Uint16>(panel->w), static_cast<Uint16>(panel->h)};
    SDL_Rect place = {static_cast<Sint16>((screen->w - panel->w) / 2),
                      static_cast<Sint16>((screen->h - panel->h) / 2),
                      static_cast<Uint16>(panel->w), static_cast<Uint16>(panel->h)};
    // No lock here: SDL refuses to blit onto a surface its caller holds
    // locked, and takes the locks it needs for the blit itself.
    SDL_UpperBlit(panel, &source, screen, &place);  // clips place to the screen
    present_rect(screen, place.x, place.y, place.w, place.h);
}
