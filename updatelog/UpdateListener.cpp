/*
 * Maps each request to the fixed word the update log prints for it.
 */
#include "UpdateListener.h"

const char* UpdateListener::nameOf (Request request)
{
    switch (request)
    {
        case Request::identity:   return "identity";
        case Request::updateMode: return "update-mode";
        case Request::erase:      return "erase";
        case Request::code:       return "code";
        case Request::completion: return "completion";
    }
    // Only a value outside the enumerators gets here.
    return "unknown";
}
