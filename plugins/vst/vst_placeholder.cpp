// The placeholder picture, drawn with cairo on Xlib (see the header).
#include "plugins/vst/vst_placeholder.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <string>

// The connection and window Show opens, kept together with what Draw needs to repaint later. A
// null display means nothing is open, and a zero id means not shown.
struct VstPlaceholder::State {
    Display* display = nullptr;
    Window id = 0;
    int width = 0;
    int height = 0;
    std::string title;
};

VstPlaceholder::VstPlaceholder() : state(std::make_unique<State>()) {}

VstPlaceholder::~VstPlaceholder() { Hide(); }

bool VstPlaceholder::IsShown() const { return state->id != 0; }

unsigned long VstPlaceholder::Id() const { return state->id; }

bool VstPlaceholder::Show(unsigned long hostWindow, int width, int height, const char* title)
{
    // Showing again first closes the previous window and connection, so a failed open below leaves
    // the placeholder hidden.
    Hide();
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    State& s = *state;
    s.display = d;
    s.width = width;
    s.height = height;
    s.title = title ? title : "";
    XSetWindowAttributes attributes{};
    // Pump receives only what is selected here: exposures to redraw and button presses to report.
    attributes.event_mask = ExposureMask | ButtonPressMask;
    attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
    s.id = XCreateWindow(d, Window(hostWindow), 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent,
                         InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    XMapWindow(d, s.id);
    // Xlib buffers requests, so the flush sends the window out now. The picture itself waits for
    // the first Expose that Pump reads.
    XFlush(d);
    return true;
}

void VstPlaceholder::Hide()
{
    State& s = *state;
    if (!s.display)
        return;
    if (s.id)
        XDestroyWindow(s.display, s.id);
    XCloseDisplay(s.display);
    // Clearing both fields makes a second Hide, such as the destructor's, return at once.
    s.display = nullptr;
    s.id = 0;
}

namespace {

void Draw(Display* d, Window id, int width, int height, const std::string& title)
{
    cairo_surface_t* surface = cairo_xlib_surface_create(d, id, DefaultVisual(d, DefaultScreen(d)), width, height);
    cairo_t* cr = cairo_create(surface);
    // A dark panel with a raised frame, the product's name and what to do.
    cairo_set_source_rgb(cr, 0.17, 0.19, 0.22);
    cairo_paint(cr);
    cairo_set_line_width(cr, 2.0);
    cairo_set_source_rgb(cr, 0.45, 0.50, 0.58);
    cairo_rectangle(cr, 6, 6, width - 12, height - 12);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 20.0);
    cairo_set_source_rgb(cr, 0.93, 0.80, 0.45);
    cairo_text_extents_t e;
    cairo_text_extents(cr, title.c_str(), &e);
    // Centres the inked text rather than its origin: with width 400, e.width 120 and x_bearing 2
    // the origin is 138, so the ink runs from 140 to 260.
    cairo_move_to(cr, (width - e.width) / 2 - e.x_bearing, height / 2.0 - 14);
    cairo_show_text(cr, title.c_str());
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13.0);
    cairo_set_source_rgb(cr, 0.85, 0.87, 0.90);
    for (auto [line, y] : {std::pair{"The editor is in its own window.", 16.0}, {"Click here to show it.", 36.0}}) {
        cairo_text_extents(cr, line, &e);
        cairo_move_to(cr, (width - e.width) / 2 - e.x_bearing, height / 2.0 + y);
        cairo_show_text(cr, line);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    XFlush(d);
}

}  // namespace

void VstPlaceholder::Pump(const std::function<void(int, int)>& click)
{
    State& s = *state;
    if (!s.display)
        return;
    // XPending keeps XNextEvent from blocking the UI thread when no event is waiting.
    while (XPending(s.display)) {
        XEvent e;
        XNextEvent(s.display, &e);
        // One exposure can arrive as several events whose count falls to 0. Draw repaints
        // everything, so only the last one needs it.
        if (e.type == Expose && e.xexpose.count == 0)
            Draw(s.display, s.id, s.width, s.height, s.title);
        else if (e.type == ButtonPress && e.xbutton.button == Button1 && click)
            click(e.xbutton.x, e.xbutton.y);
    }
}
