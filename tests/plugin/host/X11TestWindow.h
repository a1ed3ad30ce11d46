#pragma once

// Kept free of Xlib headers: their macros (None, Bool, Status) break other code.
struct _XDisplay;

#include <string>
#include <vector>

namespace zqrtest
{
    using XWindowId = unsigned long;

    // The host side of an embedded editor: the X connection and the parent window.
    class X11TestWindow
    {
    public:
        X11TestWindow (int width, int height);
        ~X11TestWindow();

        bool ok() const { return display != nullptr && window != 0; }

        void resize (int width, int height);
        // Windows side by side: pixels under another window cannot be read back.
        void move (int x, int y);
        void sync() const;

        // The plug-in's own window (the first child of ours), 0 when there is none.
        XWindowId pluginWindow() const;
        bool geometry (XWindowId w, int& width, int& height) const;

        // Reads w's pixels back as 8-bit RGB rows; distinctColours as below when asked for.
        bool capture (XWindowId w, std::vector<unsigned char>& rgb, int& width, int& height,
                      int* distinctColours = nullptr) const;

        // Reads pixels back from w and writes them as an 8-bit RGB PNG. distinctColours is a
        // rough count (capped) that tells a painted window from a blank one.
        bool screenshot (XWindowId w, const std::string& pngPath, int& distinctColours) const;

        // X errors seen by the process; JUCE's own handler is only installed in applications,
        // so a test host must tolerate what a bare X server reports.
        static int errorCount();

        _XDisplay* display = nullptr;
        XWindowId window = 0;
    };
}
