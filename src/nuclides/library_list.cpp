/*
 * Keeps the sorted list of library entries with its selection, and ties it to the settings file
 * and to the one library held in memory. LibraryList handles order and selection only;
 * LibraryCatalog adds the file work. Its add and remove operations change the list, save it and
 * read it back, and the reading also loads the selected entry's library. Because loadList replaces
 * the list with what the settings hold, a change has to be saved before it. Loading replaces
 * library_ as well, so edits that editAccepted has not written are lost.
 */
#include "nuclides/library_list.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace zev {

namespace {

// The count and the current index go under this spelling, the entries under the next one; read and
// write have to use the same pair.
constexpr const char* kListSection = "NukLib";
constexpr const char* kEntrySection = "nuklib";
constexpr const char* kDefaultLibraryName = "nuklids.lib";

// Capitals lie 0x20 below the small letters, so 0xE9 becomes 0xC9; ё lies outside that block and
// needs its own case. Folded to 0xA8, it sorts ahead of the other Russian letters, which start at
// 0xC0.
unsigned char foldCase1251(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    if (c >= 0xE0) return static_cast<unsigned char>(c - 0x20);  // а..я -> А..Я
    if (c == 0xB8) return 0xA8;                                  // ё -> Ё
    return c;
}

// The path is part of the compared text, so entries with the same description are ordered by path.
// Bytes are compared unsigned, which puts Cyrillic after Latin.
bool entryLess(const LibraryEntry& a, const LibraryEntry& b) {
    const std::string x = utf8ToCp1251(a.displayText()), y = utf8ToCp1251(b.displayText());
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        return foldCase1251(static_cast<unsigned char>(p)) <
               foldCase1251(static_cast<unsigned char>(q));
    });
}

}  // namespace

LibraryEntry LibraryEntry::fromStored(std::string_view value) {
    LibraryEntry e;
    // "A>B>c:\x" gives the description "A>B" and the path "c:\x". Text without ">" is kept in raw,
    // so stored() writes it back unchanged.
    const std::size_t gt = value.rfind('>');
    if (gt == std::string_view::npos) {
        e.raw = std::string(value);
        e.description = e.raw;
        return e;
    }
    e.hasPath = true;
    e.description = std::string(value.substr(0, gt));
    e.path = std::string(value.substr(gt + 1));
    return e;
}

LibraryEntry LibraryEntry::make(std::string_view description, std::string_view path) {
    LibraryEntry e;
    e.hasPath = true;
    e.description = std::string(description);
    e.path = std::string(path);
    return e;
}

std::string LibraryEntry::stored() const {
    return hasPath ? description + ">" + path : raw;
}

std::string LibraryEntry::displayText() const {
    return hasPath ? description + std::string(kEntryPadding, ' ') + ">" + path : raw;
}

// Reading and writing both build their keys here, so the padding stays the same on both sides: 3
// gives "lib3 " and 12 gives "lib12".
std::string libraryKey(int index) {
    return cformat("lib%-2d", index);
}

// The pointer leads into entries_ and is valid only until the list is changed or read again.
const LibraryEntry* LibraryList::selectedEntry() const {
    if (selected_ < 0 || static_cast<std::size_t>(selected_) >= entries_.size()) return nullptr;
    return &entries_[static_cast<std::size_t>(selected_)];
}

void LibraryList::select(int index) {
    selected_ = (index >= 0 && static_cast<std::size_t>(index) < entries_.size()) ? index : -1;
}

std::size_t LibraryList::add(LibraryEntry entry) {
    auto it = std::upper_bound(entries_.begin(), entries_.end(), entry, entryLess);
    // Taken before the insertion, which invalidates the iterator.
    const auto at = static_cast<std::size_t>(it - entries_.begin());
    entries_.insert(it, std::move(entry));
    // Keeps the same entry selected: with 2 selected, an insertion at 1 makes it 3.
    if (selected_ >= 0 && static_cast<std::size_t>(selected_) >= at) ++selected_;
    return at;
}

void LibraryList::removeAt(std::size_t index) {
    if (index >= entries_.size()) return;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing the selected entry leaves no selection; removing 1 while 4 is selected makes it 3.
    const int i = static_cast<int>(index);
    if (selected_ == i)
        selected_ = -1;
    else if (selected_ > i)
        --selected_;
}

void LibraryList::clear() {
    entries_.clear();
    selected_ = -1;
}

LibraryList LibraryList::read(const Profile& settings, const Paths& paths) {
    LibraryList list;
    // With no settings yet, the default count of 1 and the fallback text together give the one
    // standard entry. A stored 0 is respected, so a list the user emptied stays empty.
    const int32_t n = settings.getInt(kListSection, "num_lib", 1);
    const int32_t k = settings.getInt(kListSection, "currentlib", 0);
    const std::string fallback = "Nuklids>" + paths.resolve(kDefaultLibraryName).string();
    const int32_t count = std::clamp<int32_t>(n, 0, static_cast<int32_t>(kMaxLibraryEntries));
    for (int32_t i = 0; i < count; ++i)
        list.add(
            LibraryEntry::fromStored(settings.getString(kEntrySection, libraryKey(i), fallback)));
    // An index the entries do not have selects nothing (and so empties the library).
    list.select(k);
    return list;
}

void LibraryList::write(Profile& settings) const {
    settings.setString(kListSection, "num_lib", cformat("%zu", entries_.size()));
    settings.setString(kListSection, "currentlib", cformat("%d", selected_));
    // Keys left over from a longer list are not erased; read stops at num_lib and does not reach
    // them. Entries are written in sorted order, so currentlib still fits after they are sorted in
    // again.
    const std::size_t n = std::min(entries_.size(), kMaxLibraryEntries);
    for (std::size_t i = 0; i < n; ++i)
        settings.setString(kEntrySection, libraryKey(static_cast<int>(i)), entries_[i].stored());
}

std::filesystem::path libraryFilePath(const LibraryEntry& entry, const Paths& paths) {
    return paths.mapStoredPath(entry.path);
}

LibraryCatalog::LibraryCatalog(const Paths& paths) : paths_(paths) {}

void LibraryCatalog::loadSelected(Interaction* ui) {
    // Without a usable path the library is emptied, so the nuclides of the previously selected
    // entry do not remain under the new selection.
    const LibraryEntry* e = list_.selectedEntry();
    if (!e || !e->hasPath || e->path.empty()) {
        library_.clear();
        return;
    }
    loadLibrary(libraryFilePath(*e, paths_), library_, ui);
}

void LibraryCatalog::loadList(Interaction* ui) {
    list_ = LibraryList::read(Profile::load(paths_.iniPath), paths_);
    loadSelected(ui);
}

bool LibraryCatalog::saveList() {
    // The present settings are loaded first, so the list is written into them rather than into an
    // empty profile.
    Profile settings = Profile::load(paths_.iniPath);
    list_.write(settings);
    return settings.save(paths_.iniPath);
}

// The choice is not saved here; it reaches the settings with the next saveList.
void LibraryCatalog::select(int index, Interaction* ui) {
    list_.select(index);
    loadSelected(ui);
}

// For an entry without ">" this is its whole stored text, while selectedPath is empty.
std::string LibraryCatalog::selectedDescription() const {
    const LibraryEntry* e = list_.selectedEntry();
    return e ? e->description : std::string();
}

std::string LibraryCatalog::selectedPath() const {
    const LibraryEntry* e = list_.selectedEntry();
    return e && e->hasPath ? e->path : std::string();
}

bool LibraryCatalog::addLibrary(std::string_view description, std::string_view path,
                                Interaction* ui) {
    // The position comes from the sort order, so the returned index is what gets selected. A path
    // whose file does not exist yet loads as an empty library and gives true; editAccepted can
    // then create the file.
    const std::size_t at = list_.add(LibraryEntry::make(description, path));
    list_.select(static_cast<int>(at));
    saveList();
    loadList(ui);
    return library_.empty();
}

void LibraryCatalog::removeSelected(Interaction& ui) {
    if (ui.message("Удалить библиотеку из списка ?", "Удалить библиотеку", Buttons::YesNo,
                   Icon::Question) != Answer::Yes)
        return;
    // Remembered because removeAt resets the selection. The entry that followed takes over the
    // position; after removing 2 of three entries, next is brought down to 1. For an emptied list
    // next ends as 0, which select turns into no selection.
    const int old = list_.selected();
    if (old >= 0) list_.removeAt(static_cast<std::size_t>(old));
    saveList();
    loadList(&ui);
    int next = std::max(old, 0);
    if (static_cast<std::size_t>(next) >= list_.size()) next = static_cast<int>(list_.size()) - 1;
    list_.select(std::max(next, 0));
    saveList();
    loadList(&ui);
}

bool LibraryCatalog::editAccepted(Interaction& ui) {
    const LibraryEntry* e = list_.selectedEntry();
    if (!e || !e->hasPath) return true;  // nowhere to write, as before
    // A failed write leaves library_ with its edits, so accepting can be tried again.
    if (saveLibrary(libraryFilePath(*e, paths_), library_)) return true;
    ui.message("Невозможно записать файл", "Библиотеки нуклидов", Buttons::Ok, Icon::Exclamation);
    return false;
}

void LibraryCatalog::editCancelled(Interaction* ui) {
    loadSelected(ui);
}

}  // namespace zev
