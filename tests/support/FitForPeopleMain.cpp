// fit-for-people: whether files (or standard input) meant for a person can be
// shown as they are: valid UTF-8, no control character but the line break.
// For the end-to-end tests, which judge the real program's output by the same
// rule as the unit tests. Exit status 0 when every one is fit; 1, with why on
// standard error, when one is not.
//
// usage: fit-for-people [FILE...]
#include "support/PeopleText.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace
{
int judge (const std::string& name, std::istream& in)
{
    const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto why = test::unfitForPeople (bytes);
    if (why.empty())
        return 0;
    std::cerr << name << ": " << why << "\n";
    return 1;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
        return judge ("standard input", std::cin);
    int status = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::ifstream file (argv[i], std::ios::binary);
        if (! file)
        {
            std::cerr << argv[i] << ": cannot be read\n";
            status = 1;
            continue;
        }
        status |= judge (argv[i], file);
    }
    return status;
}
