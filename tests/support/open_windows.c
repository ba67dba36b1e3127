/* open-windows: an X client that maps windows of given sizes, places and
   titles (_NET_WM_NAME), each marked as its own (_NET_WM_PID, WM_CLASS
   "open-windows") as a toolkit marks them, and keeps them until killed: what program-windows is
   tested on (tests/support/program_windows_test.sh).

   usage: open-windows WIDTHxHEIGHT+X+Y[:TITLE]...
   Prints each window's id (decimal) in the order given, then "ready". */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        fprintf (stderr, "usage: open-windows WIDTHxHEIGHT+X+Y[:TITLE]...\n");
        return 2;
    }
    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "open-windows: cannot open the display\n");
        return 1;
    }
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    const Atom netNameAtom = XInternAtom (display, "_NET_WM_NAME", False);
    const Atom utf8Atom = XInternAtom (display, "UTF8_STRING", False);
    const unsigned long pid = (unsigned long) getpid();
    for (int i = 1; i < argc; ++i)
    {
        unsigned int width, height;
        int x, y, used = 0;
        if (sscanf (argv[i], "%ux%u+%d+%d%n", &width, &height, &x, &y, &used) != 4)
        {
            fprintf (stderr, "open-windows: not WIDTHxHEIGHT+X+Y[:TITLE]: %s\n", argv[i]);
            return 2;
        }
        XSetWindowAttributes attributes;
        attributes.override_redirect = True; /* placed where asked, also under a window manager */
        const Window w = XCreateWindow (display, DefaultRootWindow (display), x, y, width, height, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        if (argv[i][used] == ':') /* the title as JUCE gives it: UTF-8 */
        {
            const char* title = argv[i] + used + 1;
            XChangeProperty (display, w, netNameAtom, utf8Atom, 8, PropModeReplace, (const unsigned char*) title,
                             (int) strlen (title));
        }
        XClassHint hint = { "open-windows", "open-windows" };
        XSetClassHint (display, w, &hint);
        XChangeProperty (display, w, pidAtom, XA_CARDINAL, 32, PropModeReplace, (const unsigned char*) &pid, 1);
        XMapWindow (display, w);
        printf ("%lu\n", (unsigned long) w);
    }
    XSync (display, False);
    printf ("ready\n");
    fflush (stdout);
    for (;;)
        pause();
}
