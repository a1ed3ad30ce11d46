/*
 * Gives a test a real X11 parent window to embed a plug-in editor in, and reads pixels back from
 * the embedded child. The constructor opens the display and maps a plain window; pluginWindow
 * finds the child the plug-in created, and capture converts its pixels to 8-bit RGB. screenshot
 * adds a PNG file on top of capture. X errors are counted by a process-wide handler instead of
 * ending the process.
 */
#include "tests/plugin/host/X11TestWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <vector>

namespace zqrtest
{

namespace
{
    // Shared by every window in the process, because Xlib keeps only one error handler.
    std::atomic<int> xErrors { 0 };

    int tolerantErrorHandler (Display*, XErrorEvent*)
    {
        ++xErrors;
        // Returning instead of exiting lets the test go on and check errorCount afterwards.
        return 0;
    }

    bool writePng (const std::string& path, int w, int h, const std::vector<unsigned char>& rgb)
    {
        FILE* f = std::fopen (path.c_str(), "wb");
        if (f == nullptr)
            return false;

        auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;
        // libpng reports errors by longjmp back to this setjmp, and this branch frees the structs
        // and closes the file.
        if (png == nullptr || info == nullptr || setjmp (png_jmpbuf (png)))
        {
            png_destroy_write_struct (&png, &info);
            std::fclose (f);
            return false;
        }

        png_init_io (png, f);
        png_set_IHDR (png, info, (png_uint_32) w, (png_uint_32) h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                      PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info (png, info);
        for (int y = 0; y < h; ++y)
            png_write_row (png, rgb.data() + (size_t) y * (size_t) w * 3);
        png_write_end (png, nullptr);
        png_destroy_write_struct (&png, &info);
        std::fclose (f);
        return true;
    }

    // Counts trailing zero bits, so a mask of 0xff00 gives 8; a mask of zero gives 0 instead of
    // looping forever.
    int shiftOf (unsigned long mask)
    {
        int s = 0;
        while (mask != 0 && (mask & 1) == 0) { mask >>= 1; ++s; }
        return s;
    }
}

int X11TestWindow::errorCount() { return xErrors.load(); }

X11TestWindow::X11TestWindow (int width, int height)
{
    // XInitThreads has to come before any other Xlib call in the process, and the handler is set
    // before the display opens so no early error is lost.
    XInitThreads();
    XSetErrorHandler (tolerantErrorHandler);

    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const auto screen = DefaultScreen (display);
    window = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, (unsigned) width, (unsigned) height, 0,
                                  BlackPixel (display, screen), WhitePixel (display, screen));
    XStoreName (display, window, "ZQR test host");
    XMapWindow (display, window);
    // XSync makes the map request reach the server before a plug-in tries to embed into the
    // window.
    XSync (display, False);
}

X11TestWindow::~X11TestWindow()
{
    if (display == nullptr)
        return;
    if (window != 0)
        XDestroyWindow (display, window);
    XCloseDisplay (display);
}

void X11TestWindow::resize (int width, int height)
{
    XResizeWindow (display, window, (unsigned) width, (unsigned) height);
    XSync (display, False);
}

void X11TestWindow::move (int x, int y)
{
    XMoveWindow (display, window, x, y);
    XSync (display, False);
}

void X11TestWindow::sync() const
{
    XSync (display, False);
}

XWindowId X11TestWindow::pluginWindow() const
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (! XQueryTree (display, window, &root, &parent, &children, &n))
        return 0;
    // Only the first child counts; the child list is freed before returning.
    const Window first = n > 0 ? children[0] : 0;
    if (children != nullptr)
        XFree (children);
    return first;
}

bool X11TestWindow::geometry (XWindowId w, int& width, int& height) const
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned int cw = 0, ch = 0, border = 0, depth = 0;
    if (w == 0 || ! XGetGeometry (display, w, &root, &x, &y, &cw, &ch, &border, &depth))
        return false;
    width = (int) cw;
    height = (int) ch;
    return true;
}

bool X11TestWindow::capture (XWindowId w, std::vector<unsigned char>& rgb, int& width, int& height, int* distinctColours) const
{
    if (distinctColours != nullptr)
        *distinctColours = 0;
    // A missing window or an empty size fails before XGetImage is called.
    if (! geometry (w, width, height) || width <= 0 || height <= 0)
        return false;

    XImage* image = XGetImage (display, w, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;

    const auto rs = shiftOf (image->red_mask), gs = shiftOf (image->green_mask), bs = shiftOf (image->blue_mask);
    rgb.assign ((size_t) width * (size_t) height * 3, 0);
    std::set<unsigned long> colours;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            auto* out = rgb.data() + ((size_t) y * (size_t) width + (size_t) x) * 3;
            // Each channel is masked and shifted down to bit 0, then cut to 8 bits.
            out[0] = (unsigned char) ((pixel & image->red_mask) >> rs);
            out[1] = (unsigned char) ((pixel & image->green_mask) >> gs);
            out[2] = (unsigned char) ((pixel & image->blue_mask) >> bs);
            // Insertion stops at 4096 entries, which bounds the count and the set's memory on
            // large, busy windows.
            if (distinctColours != nullptr && colours.size() < 4096)
                colours.insert (pixel & (image->red_mask | image->green_mask | image->blue_mask));
        }

    XDestroyImage (image);
    if (distinctColours != nullptr)
        *distinctColours = (int) colours.size();
    return true;
}

bool X11TestWindow::screenshot (XWindowId w, const std::string& pngPath, int& distinctColours) const
{
    std::vector<unsigned char> rgb;
    int width = 0, height = 0;
    return capture (w, rgb, width, height, &distinctColours) && writePng (pngPath, width, height, rgb);
}

}
