/*
 * Fills the zone from section "main" of a profile, handing each lookup the built-in value that
 * stands in for an absent key.
 */
#include "nuclides/reference_zone.h"

#include "platform/profile.h"

namespace zev {

ReferenceZone ReferenceZone::read(const Profile& s) {
    ReferenceZone z;
    z.kRepMin = s.getInt("main", "KRepMin", z.kRepMin);
    z.kRepMax = s.getInt("main", "KRepMax", z.kRepMax);
    z.sRepMin = s.getInt("main", "SRepMin", kDefaultSRepMin);
    z.sRepMax = s.getInt("main", "SRepMax", kDefaultSRepMax);
    z.noReper = s.getInt("main", "NoReperFlag", 0) != 0;
    return z;
}

}  // namespace zev
