/* alsa-named-ports: an ALSA sequencer client whose ports carry names given as
 * raw bytes (any program on the machine may name its ports so): invalid UTF-8,
 * control characters, names longer than ALSA's 63 bytes. Each port can be
 * read from and written to, so it is listed among both inputs and outputs.
 * Prints "ready" once every port exists, then waits for SIGINT or SIGTERM.
 *
 * usage: alsa-named-ports CLIENT-NAME PORT-NAME...
 */
#include <alsa/asoundlib.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

static volatile sig_atomic_t stop;
static void on_signal (int sig) { (void) sig; stop = 1; }

int main (int argc, char* argv[])
{
    if (argc < 3)
    {
        fprintf (stderr, "usage: %s CLIENT-NAME PORT-NAME...\n", argv[0]);
        return 2;
    }
    snd_seq_t* seq = NULL;
    if (snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
    {
        fprintf (stderr, "alsa-named-ports: no ALSA sequencer\n");
        return 1;
    }
    snd_seq_set_client_name (seq, argv[1]);
    const unsigned caps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                        | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    for (int i = 2; i < argc; ++i)
        if (snd_seq_create_simple_port (seq, argv[i], caps,
                                        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION) < 0)
        {
            fprintf (stderr, "alsa-named-ports: port %d cannot be made\n", i - 1);
            return 1;
        }
    signal (SIGINT, on_signal);
    signal (SIGTERM, on_signal);
    printf ("ready\n");
    fflush (stdout);
    while (! stop)
        pause();
    snd_seq_close (seq);
    return 0;
}
