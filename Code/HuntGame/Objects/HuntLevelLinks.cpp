/*
 * Holds the one installed table behind a pointer that is never null, so callers can use it
 * unchecked.
 */
#include "HuntGame/Objects/HuntLevelLinks.h"

namespace
{
HuntLevelLinks s_NoHuntLevel;
HuntLevelLinks* s_pLinks = &s_NoHuntLevel;
} // namespace

HuntLevelLinks* GetHuntLevelLinks()
{
    return s_pLinks;
}

HuntLevelLinks* SetHuntLevelLinks(HuntLevelLinks* links)
{
    HuntLevelLinks* previous = s_pLinks;
    s_pLinks = links ? links : &s_NoHuntLevel;
    // The neutral table is reported as null, which installs it again when passed back.
    return previous == &s_NoHuntLevel ? nullptr : previous;
}
