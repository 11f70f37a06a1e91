#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonoveil::test::x11
{
    /** Makes Xlib report the X server's errors to nobody. A console program that opens a window
        must answer them itself, or Xlib's default handler ends the process (JUCE installs its
        own only in applications). */
    void ignoreServerErrors();

    /** Makes the atoms a window manager makes before any program starts (WM_STATE), which
        programs look up only once. Call it before the first window; its connection stays open. */
    void prepareWindowManagerAtoms();

    /** A connection of its own to the X display ($DISPLAY) for what a test does as a person at
        the screen would: reading the pixels the server shows, and pointer and key events made
        by the server's XTEST extension, which reach every client exactly as real input does.
        Xlib stays inside the source file, so JUCE's names and Xlib's macros never meet. */
    class Display
    {
    public:
        Display();
        ~Display();

        Display (const Display&) = delete;
        Display& operator= (const Display&) = delete;

        bool isOpen() const noexcept { return display != nullptr; }
        bool canSendInput() const noexcept { return hasTestExtension; }

        /** The pixels of a rectangle of the screen as 0xffRRGGBB, row by row; empty when the
            rectangle is not on the screen. */
        std::vector<uint32_t> capture (int x, int y, int width, int height) const;

        /** The screen's size. */
        int getScreenWidth() const;
        int getScreenHeight() const;

        void movePointer (int x, int y);

        /** Moves the pointer to (x, y) and presses and releases the left button there. */
        void click (int x, int y);

        /** Types printable ASCII text on the US keyboard map that Xvfb starts with (shift where
            the character needs it). */
        void type (const std::string& text);

        /** Presses and releases one key named by its keysym ("Return", "Tab"). */
        void pressKey (const char* keysymName);

        /** What a window manager does when the user iconifies a window, or restores it (Xvfb
            runs none): sets the window's WM_STATE and unmaps or maps it. */
        void setIconic (void* nativeWindow, bool iconic);

        /** What a window manager does on a switch to another workspace, or back: unmaps the
            window, or maps it again, leaving its WM_STATE alone. */
        void setMapped (void* nativeWindow, bool mapped);

        /** Changes a property of no meaning on the window, which sends its program an event: its
            event loop then wakes and reads what Xlib had already queued for it. */
        void nudge (void* nativeWindow);

        /** Waits until the server has handled everything sent so far. */
        void sync();

    private:
        void sendKey (unsigned long keysym);

        void* display = nullptr;
        bool hasTestExtension = false;
    };
}
