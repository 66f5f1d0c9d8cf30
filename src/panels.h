// The hint and help panels, rendered once at start-up and laid over frames.
#pragma once
#include <SDL.h>

extern const char *const help_lines[];  // null-terminated
extern const char *const hint_lines[];  // null-terminated

extern SDL_Surface *hint_panel;  // written once by main; null if it could not be made
extern SDL_Surface *help_panel;

SDL_Surface *build_text_panel(const char *const *lines, int width, int height);
void show_panel(SDL_Surface *screen, SDL_Surface *panel);
