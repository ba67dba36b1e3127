#pragma once

#include <string>

namespace test
{
// Why `bytes`, meant for a person (terminal output, a log), could not be shown
// as they are: not valid UTF-8, or a control character other than the line
// break (one the terminal would obey). Empty when they can. The unit tests,
// the fuzz targets and the end-to-end tests' `fit-for-people` all judge by it.
std::string unfitForPeople (const std::string& bytes);
} // namespace test
