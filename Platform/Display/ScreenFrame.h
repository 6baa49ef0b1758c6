#pragma once
// One frame of the screen, as every host draws it: the animations step to the run loop's time,
// then the key window (status bar included) is drawn into the host's image at its scale.

typedef struct _cairo_surface cairo_surface_t;

void DisplayDrawFrame(cairo_surface_t* surface, float scale, double now);
