// contrast-ratio: how well the darkest pixel of an area stands out from a
// background colour, as WCAG 2.0 measures it, for the window tests that read
// the screen. The pixels come on standard input, "R G B" (0-255) a line.
// Prints the ratio with one decimal; with a least ratio, the exit status is 1
// when the ratio is below it.
//
// usage: contrast-ratio R G B [LEAST] < pixels
// exit status: 0 the ratio (and at least LEAST), 1 below LEAST, 2 bad input
#include "support/ContrastRatio.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main (int argc, char* argv[])
{
    if (argc != 4 && argc != 5)
    {
        std::cerr << "usage: contrast-ratio R G B [LEAST] < pixels\n";
        return 2;
    }
    const test::Rgb background { std::atoi (argv[1]), std::atoi (argv[2]), std::atoi (argv[3]) };
    const auto darkest = test::darkestOf (std::cin);
    if (! darkest)
    {
        std::cerr << "contrast-ratio: no pixels (\"R G B\" a line) on standard input\n";
        return 2;
    }
    const auto ratio = test::contrastRatio (*darkest, background);
    std::printf ("%.1f\n", ratio);
    return argc == 5 && ratio < std::stod (argv[4]) ? 1 : 0;
}
