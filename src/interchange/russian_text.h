#pragma once
// The readers and writers of interchange files word their failures and notes in English, which is
// what zev-cli prints and what scripts compare. The program's windows speak Russian: this gives
// the Russian wording of such a text, keeping its numbers, names and quoted parts. A text it does
// not know comes back unchanged, so a new message is never lost, only left untranslated.
#include <string>
#include <string_view>

namespace zev {

std::string russianImportText(std::string_view english);

}  // namespace zev
