/*
 * Keeps a list of distinct paths, newest first, in step with a settings file. The constructor
 * reads the list once; after that add() and remove() change it in memory and write() stores it
 * whole.
 */
#include "app/recent_files.h"

#include <algorithm>

#include "platform/numbers.h"
#include "platform/profile.h"

namespace zev {

namespace {

constexpr const char* kSection = "Recent";

std::string key(int i) {
    return cformat("File%d", i + 1);
}

}  // namespace

RecentFiles::RecentFiles(std::filesystem::path iniPath) : ini_(std::move(iniPath)) {
    const Profile ini = Profile::load(ini_);
    // Empty keys and repeats are skipped, so with only File2 empty the file in File3 moves up to
    // second place.
    for (int i = 0; i < kMax; ++i) {
        const std::string f = ini.getString(kSection, key(i), "");
        if (!f.empty() && std::find(files_.begin(), files_.end(), f) == files_.end())
            files_.emplace_back(f);
    }
}

void RecentFiles::add(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(file, ec);
    if (ec) p = file;
    files_.erase(std::remove(files_.begin(), files_.end(), p), files_.end());
    files_.insert(files_.begin(), p);
    if (files_.size() > static_cast<std::size_t>(kMax)) files_.resize(kMax);
    write();
}

void RecentFiles::remove(const std::filesystem::path& file) {
    files_.erase(std::remove(files_.begin(), files_.end(), file), files_.end());
    write();
}

void RecentFiles::write() const {
    // One write for the whole list; every other line of the settings stays as it was.
    Profile ini = Profile::load(ini_);
    // Keys past the end are removed: with three files, File4 to File8 go, so no dropped entry
    // returns at the next load.
    for (int i = 0; i < kMax; ++i) {
        if (i < static_cast<int>(files_.size()))
            ini.setString(kSection, key(i), files_[static_cast<std::size_t>(i)].string());
        else
            ini.removeKey(kSection, key(i));
    }
    ini.save(ini_);
}

}  // namespace zev
