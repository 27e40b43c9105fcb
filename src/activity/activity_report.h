#pragma once
// The two activity tables of a protocol entry: the nuclides computed by peaks, then the natural
// radionuclides and Cs-137 with the effective specific activity. Text in UTF-8 with "\n" line
// ends; the protocol writer converts it for the file.
#include <string>

namespace zev {

class TNukList;

// The peak table, or nothing when the list holds no nuclide record.
std::string peakActivityTable(const TNukList& list);
// The natural-radionuclide table, or nothing when no mass was stored by that computation.
std::string naturalActivityTable(const TNukList& list);
// Both, in that order.
std::string activityReport(const TNukList& list);

}  // namespace zev
