/*
 * Lets a test act as a person at the screen through its own X connection, opened when a Display is
 * made and closed when it goes. capture reads root-window pixels; the input methods fake pointer
 * and key events through XTEST and do nothing without it; setIconic, setMapped and nudge act on a
 * window id passed as a pointer, as a window manager would. Input steps flush and pause 15 ms;
 * window changes sync.
 */
#include "X11Display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace sonoveil::test::x11
{
namespace
{
    ::Display* asX (void* d) { return static_cast<::Display*> (d); }

    // A person's pace between the edges of a click: some toolkits drop a press and release that
    // arrive in the same instant.
    void pause() { std::this_thread::sleep_for (std::chrono::milliseconds (15)); }

    // Returning without acting drops the error, so Xlib's default handler, which ends the process,
    // never runs.
    int ignoreError (::Display*, XErrorEvent*) { return 0; }
}

void ignoreServerErrors()
{
    XSetErrorHandler (ignoreError);
}

void prepareWindowManagerAtoms()
{
    // Left open, as a window manager's connection is: Xvfb forgets its atoms when its last
    // client leaves.
    static auto* display = XOpenDisplay (nullptr);

    // The static connection is opened on the first call only; when no display could be opened,
    // nothing is made.
    if (display != nullptr)
        XInternAtom (display, "WM_STATE", False);
}

Display::Display()
{
    display = XOpenDisplay (nullptr);

    if (display != nullptr)
    {
        int event = 0, error = 0, major = 0, minor = 0;
        // Looked up once here; movePointer, click, type and pressKey return at once when it is
        // false.
        hasTestExtension = XTestQueryExtension (asX (display), &event, &error, &major, &minor) != 0;
    }
}

Display::~Display()
{
    if (display != nullptr)
        XCloseDisplay (asX (display));
}

int Display::getScreenWidth() const
{
    return display != nullptr ? DisplayWidth (asX (display), DefaultScreen (asX (display))) : 0;
}

int Display::getScreenHeight() const
{
    return display != nullptr ? DisplayHeight (asX (display), DefaultScreen (asX (display))) : 0;
}

std::vector<uint32_t> Display::capture (int x, int y, int width, int height) const
{
    // The whole rectangle must lie on the screen: for example x 1900 with width 40 on a 1920-wide
    // screen gives nothing.
    if (display == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0
        || x + width > getScreenWidth() || y + height > getScreenHeight())
        return {};

    auto* d = asX (display);
    // The server finishes this connection's pending requests before the image is read.
    XSync (d, False);
    auto* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    std::vector<uint32_t> pixels ((size_t) width * (size_t) height);

    for (int row = 0; row < height; ++row)
    {
        for (int column = 0; column < width; ++column)
        {
            const auto p = XGetPixel (image, column, row);
            // The shifts assume 8-bit channels at 0xff0000, 0xff00 and 0xff: pixel 0x336699 gives
            // r 0x33, g 0x66, b 0x99, stored as 0xff336699.
            const auto r = (uint32_t) ((p & image->red_mask) >> 16);
            const auto g = (uint32_t) ((p & image->green_mask) >> 8);
            const auto b = (uint32_t) (p & image->blue_mask);
            pixels[(size_t) row * (size_t) width + (size_t) column] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }

    XDestroyImage (image);
    return pixels;
}

void Display::movePointer (int x, int y)
{
    if (! hasTestExtension)
        return;

    XTestFakeMotionEvent (asX (display), -1, x, y, CurrentTime);
    XFlush (asX (display));
    pause();
}

void Display::click (int x, int y)
{
    if (! hasTestExtension)
        return;

    movePointer (x, y);
    // Button 1 is the left button; the pauses keep press and release apart.
    XTestFakeButtonEvent (asX (display), 1, True, CurrentTime);
    XFlush (asX (display));
    pause();
    XTestFakeButtonEvent (asX (display), 1, False, CurrentTime);
    XFlush (asX (display));
    pause();
}

void Display::sendKey (unsigned long keysym)
{
    // No XTEST check here: type and pressKey test for it before calling.
    auto* d = asX (display);
    const auto code = XKeysymToKeycode (d, (KeySym) keysym);

    if (code == 0)
        return;

    // The unshifted symbol of the key tells whether this one needs shift.
    const auto shifted = XkbKeycodeToKeysym (d, code, 0, 0) != (KeySym) keysym;
    const auto shift = XKeysymToKeycode (d, XK_Shift_L);

    // For '!' the key's keycode gives '1' unshifted, which differs, so Shift_L wraps the key
    // press.
    if (shifted)
        XTestFakeKeyEvent (d, shift, True, CurrentTime);

    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);

    if (shifted)
        XTestFakeKeyEvent (d, shift, False, CurrentTime);

    XFlush (d);
    pause();
}

void Display::type (const std::string& text)
{
    // Only space to tilde is sent; newlines, tabs and non-ASCII bytes are skipped, so send those
    // with pressKey.
    if (! hasTestExtension)
        return;

    // Printable ASCII keysyms are the characters' own codes.
    for (const auto c : text)
        if (c >= ' ' && c <= '~')
            sendKey ((unsigned long) (unsigned char) c);
}

void Display::pressKey (const char* keysymName)
{
    if (hasTestExtension)
        if (const auto keysym = XStringToKeysym (keysymName); keysym != NoSymbol)
            sendKey (keysym);
}

void Display::setIconic (void* nativeWindow, bool iconic)
{
    if (display == nullptr)
        return;

    auto* d = asX (display);
    // The native window handle is the X window id held in the pointer's bits.
    const auto window = (Window) reinterpret_cast<uintptr_t> (nativeWindow);
    const auto wmState = XInternAtom (d, "WM_STATE", False);
    // WM_STATE holds the state and then the icon window, here None.
    const long state[2] = { iconic ? IconicState : NormalState, None };
    XChangeProperty (d, window, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (state), 2);

    if (iconic)
        XUnmapWindow (d, window);
    else
        XMapWindow (d, window);

    XSync (d, False);
}

void Display::setMapped (void* nativeWindow, bool mapped)
{
    if (display == nullptr)
        return;

    auto* d = asX (display);
    const auto window = (Window) reinterpret_cast<uintptr_t> (nativeWindow);

    if (mapped)
        XMapWindow (d, window);
    else
        XUnmapWindow (d, window);

    XSync (d, False);
}

void Display::nudge (void* nativeWindow)
{
    if (display == nullptr)
        return;

    auto* d = asX (display);
    const auto window = (Window) reinterpret_cast<uintptr_t> (nativeWindow);
    const auto nudgeAtom = XInternAtom (d, "SONOVEIL_TEST_NUDGE", False);
    const long value = 1;
    XChangeProperty (d, window, nudgeAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);
    XSync (d, False);
}

void Display::sync()
{
    if (display != nullptr)
        XSync (asX (display), False);
}
}
