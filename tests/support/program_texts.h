// pixgrid's fixed texts, written here word for word and not taken from the
// program, so that a word changed in the program fails the tests. The
// version and the home page are the build's settings.
#pragma once

// The help panel's lines, which --help also prints as the command keys.
inline const char *const SUPPORT_HELP_LINES[] = {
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

// The one line of the hint shown over the first frame.
inline const char *const SUPPORT_HINT_LINES[] = {
    "press / or ? for help",
    nullptr,
};
