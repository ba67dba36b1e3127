/* program-windows: the windows a program shows besides its main window (its
   message boxes, a list's open menu), found one way for every test script.

   A window is listed when all of these hold:
   - it is the program's: it carries the program's process id (_NET_WM_PID,
     --pid) or its class name (WM_CLASS, --class: a Wine program's windows
     belong to no process the script started; in any case, as Windows
     names a program);
   - it is on the screen: a mapped top-level window, or the window a window
     manager's frame holds (the frame then stands for it: a frame of the main
     window is the main window);
   - it is not the main window (--except);
   - it is a window a person sees: each side at least MIN_SIDE pixels (JUCE's
     drop shadows are strips thinner than that around each window) and not
     the whole screen (JUCE also maps a screen-sized window of its own);
   - with --title, it has that title (WM_NAME) exactly.
   The windows are printed topmost first, one id a line (decimal, as xdotool
   takes them); --describe adds each one's size, place and title.

   usage: program-windows (--pid PID | --class NAME) [--except WINDOW] [--title TITLE] [--describe] */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

enum
{
    MIN_SIDE = 20
};

static Display* display;
static Atom pidAtom, stateAtom, netNameAtom, utf8Atom;
static unsigned long wantedPid;
static const char* wantedClass;

static int ignoreErrors (Display* d, XErrorEvent* e)
{
    (void) d;
    (void) e; /* a window that went away while it was looked at: not listed */
    return 0;
}

static int isTheProgramsOwn (Window w)
{
    if (wantedClass != NULL)
    {
        XClassHint hint;
        if (! XGetClassHint (display, w, &hint))
            return 0;
        const int same = (hint.res_name != NULL && strcasecmp (hint.res_name, wantedClass) == 0)
                      || (hint.res_class != NULL && strcasecmp (hint.res_class, wantedClass) == 0);
        XFree (hint.res_name);
        XFree (hint.res_class);
        return same;
    }
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    int same = 0;
    if (XGetWindowProperty (display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data != NULL && format == 32 && count == 1)
        same = *(unsigned long*) data == wantedPid;
    if (data != NULL)
        XFree (data);
    return same;
}

static int isManaged (Window w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    XGetWindowProperty (display, w, stateAtom, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data != NULL)
        XFree (data);
    return type != None;
}

/* The program's window in a top-level window's tree, 0 when none: the main
   window when it is one of them; else the client a window manager manages
   (WM_STATE), else the first of the program's own its tree holds. */
static Window programsWindowIn (Window top, Window mainWindow)
{
    Window found = 0, managed = 0;
    Window pending[256];
    int count = 0;
    pending[count++] = top;
    while (count > 0)
    {
        const Window w = pending[--count];
        if (w == mainWindow)
            return w;
        if ((found == 0 || managed == 0) && isTheProgramsOwn (w))
        {
            if (found == 0)
                found = w;
            if (managed == 0 && isManaged (w))
                managed = w;
        }
        Window root, parent, *children = NULL;
        unsigned int n = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &n))
        {
            for (unsigned int i = 0; i < n && count < 256; ++i)
                pending[count++] = children[i];
            if (children != NULL)
                XFree (children);
        }
    }
    return managed != 0 ? managed : found;
}

/* A window's title as xdotool reads it: _NET_WM_NAME (UTF-8, as JUCE and Wine
   set it), else WM_NAME's bytes. The caller frees it; NULL when it has none. */
static char* titleOf (Window w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty (display, w, netNameAtom, 0, 4096, False, utf8Atom, &type, &format, &count, &after, &data)
            == Success
        && data != NULL && type == utf8Atom)
        return (char*) data;
    if (data != NULL)
        XFree (data);
    XTextProperty name;
    if (XGetWMName (display, w, &name) && name.value != NULL)
        return (char*) name.value;
    return NULL;
}

static int hasTitle (Window w, const char* title)
{
    char* name = titleOf (w);
    const int same = strcmp (name != NULL ? name : "", title) == 0;
    if (name != NULL)
        XFree (name);
    return same;
}

int main (int argc, char** argv)
{
    Window mainWindow = 0;
    const char* title = NULL;
    int describe = 0;
    for (int i = 1; i < argc; ++i)
    {
        const int hasValue = i + 1 < argc;
        if (strcmp (argv[i], "--pid") == 0 && hasValue)
            wantedPid = strtoul (argv[++i], NULL, 0);
        else if (strcmp (argv[i], "--class") == 0 && hasValue)
            wantedClass = argv[++i];
        else if (strcmp (argv[i], "--except") == 0 && hasValue)
            mainWindow = (Window) strtoul (argv[++i], NULL, 0);
        else if (strcmp (argv[i], "--title") == 0 && hasValue)
            title = argv[++i];
        else if (strcmp (argv[i], "--describe") == 0)
            describe = 1;
        else
            wantedPid = 0, wantedClass = NULL, i = argc;
    }
    if (wantedPid == 0 && wantedClass == NULL)
    {
        fprintf (stderr, "usage: program-windows (--pid PID | --class NAME) [--except WINDOW] [--title TITLE] [--describe]\n");
        return 2;
    }
    display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "program-windows: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler (ignoreErrors);
    pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    stateAtom = XInternAtom (display, "WM_STATE", False);
    netNameAtom = XInternAtom (display, "_NET_WM_NAME", False);
    utf8Atom = XInternAtom (display, "UTF8_STRING", False);
    const Window rootWindow = DefaultRootWindow (display);
    const int screenWidth = DisplayWidth (display, DefaultScreen (display));
    const int screenHeight = DisplayHeight (display, DefaultScreen (display));

    Window root, parent, *tops = NULL;
    unsigned int n = 0;
    if (! XQueryTree (display, rootWindow, &root, &parent, &tops, &n))
        return 1;
    for (unsigned int i = n; i-- > 0;) /* the stacking order is bottom first */
    {
        XWindowAttributes frame, client;
        if (! XGetWindowAttributes (display, tops[i], &frame) || frame.map_state != IsViewable)
            continue;
        const Window w = programsWindowIn (tops[i], mainWindow);
        if (w == 0 || w == mainWindow || ! XGetWindowAttributes (display, w, &client))
            continue;
        if (client.width < MIN_SIDE || client.height < MIN_SIDE
            || (client.width >= screenWidth && client.height >= screenHeight))
            continue;
        if (title != NULL && ! hasTitle (w, title))
            continue;
        if (describe)
        {
            char* name = titleOf (w);
            printf ("%lu %dx%d+%d+%d \"%s\"\n", (unsigned long) w, client.width, client.height, frame.x, frame.y,
                    name != NULL ? name : "");
            if (name != NULL)
                XFree (name);
        }
        else
            printf ("%lu\n", (unsigned long) w);
    }
    if (tops != NULL)
        XFree (tops);
    XCloseDisplay (display);
    return 0;
}
