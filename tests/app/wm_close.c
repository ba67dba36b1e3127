/* Asks a window to close the way a window manager does: a WM_DELETE_WINDOW
   client message (the title bar's close button, Alt-F4, logging out).

   A program only takes part in that protocol when the atoms WM_PROTOCOLS and
   WM_DELETE_WINDOW exist as its window is made (JUCE asks for them "only if
   they exist"), and on a bare X server a window manager is what creates them.
   `wm_close --hold-atoms` plays that part: it creates them and stays connected
   (an X server forgets its atoms when its last client leaves) until killed.

   usage: wm_close WINDOW-ID | wm_close --hold-atoms */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: wm_close WINDOW-ID\n");
        return 2;
    }
    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "wm_close: cannot open the display\n");
        return 1;
    }

    if (strcmp (argv[1], "--hold-atoms") == 0)
    {
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XSync (display, False);
        printf ("ready\n");
        fflush (stdout);
        for (;;)
            pause();
    }

    XEvent event;
    memset (&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) strtoul (argv[1], NULL, 0);
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    const Status sent = XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    XCloseDisplay (display);   /* flushes the event */
    return sent ? 0 : 1;
}
