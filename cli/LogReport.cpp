#include "LogReport.h"

LogReport::LogReport (std::shared_ptr<UpdateLog> l, Console& c, juce::String p)
    : log (std::move (l)), console (c), prefix (std::move (p))
{
    if (log != nullptr)
        startTimer (100);
}

LogReport::~LogReport()
{
    stopTimer();
}

void LogReport::check()
{
    if (log == nullptr || told)
        return;
    const auto problem = log->getProblem();
    if (problem.isEmpty())
        return;
    told = true;
    // On one line where it fits 80 columns, else the problem (a path in it)
    // on a line of its own, which carries the unit's number too.
    const juce::String head = log->isIncomplete() ? "The update log is incomplete:" : "No update log is kept:";
    if (prefix.length() + head.length() + problem.length() + 2 <= Console::lineWidth)
        console.line (prefix + head + " " + problem + ".", true);
    else
    {
        console.line (prefix + head, true);
        console.line (prefix + "  " + problem + ".", true);
    }
}

void LogReport::finish()
{
    stopTimer();
    check();
    if (log != nullptr && log->getFile() != juce::File())
        console.line (prefix + (log->isIncomplete() ? "Update log (incomplete): " : "Update log: ")
                      + log->getFile().getFullPathName());
}
