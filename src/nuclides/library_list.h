#pragma once
// The user's list of nuclide libraries (description and file of each, at most 20 kept in the
// settings) and the choice of the current one, in sections "NukLib" and "nuklib" of the main
// settings file.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "nuclides/nuclide_library.h"
#include "platform/paths.h"

namespace zev {

class Interaction;
class Profile;

inline constexpr std::size_t kMaxLibraryEntries = 20;
// The list shows the description and pushes the path out of sight with this many blanks.
inline constexpr std::size_t kEntryPadding = 42;

struct LibraryEntry {
    std::string description;
    std::string path;      // as stored (possibly a DOS path); empty when there is no ">"
    bool hasPath = false;  // the stored text held a ">"
    std::string raw;       // the stored text of an entry without ">"

    // A stored value "description>path", split at its last ">" (a description may hold ">",
    // a path cannot).
    static LibraryEntry fromStored(std::string_view value);
    static LibraryEntry make(std::string_view description, std::string_view path);
    std::string stored() const;       // "description>path"
    std::string displayText() const;  // description, 42 blanks, ">", path
};

// Key names are "lib%-2d": the first ten end in a blank.
std::string libraryKey(int index);

class LibraryList {
  public:
    const std::vector<LibraryEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    int selected() const { return selected_; }
    const LibraryEntry* selectedEntry() const;
    void select(int index);  // out of range: nothing selected

    // The list is kept sorted as a sorted list box keeps it (without regard to case); returns
    // the index of the new entry.
    std::size_t add(LibraryEntry entry);
    void removeAt(std::size_t index);
    void clear();

    // Reads "num_lib", "currentlib" and the entries; the default is the one library
    // "Nuklids" in the workspace.
    static LibraryList read(const Profile& settings, const Paths& paths);
    // Writes "num_lib", "currentlib" and the first 20 entries.
    void write(Profile& settings) const;

  private:
    std::vector<LibraryEntry> entries_;
    int selected_ = -1;
};

// The file of an entry as a path of this machine.
std::filesystem::path libraryFilePath(const LibraryEntry& entry, const Paths& paths);

// The program-wide library list together with the current library, and the operations the
// library dialogs forward to. The editor of the library works on `library()` in place.
class LibraryCatalog {
  public:
    explicit LibraryCatalog(const Paths& paths);

    const LibraryList& list() const { return list_; }
    NukLib& library() { return library_; }
    const NukLib& library() const { return library_; }

    // Reads the list from the settings and loads the library of the selected entry (an entry
    // without ">" or no selection only empties the library).
    void loadList(Interaction* ui);
    // Writes the list into the settings file; false when it could not be written.
    bool saveList();

    // The user selected another entry: its library becomes the current one at once.
    void select(int index, Interaction* ui);
    // Description and path of the selected entry (empty without a selection), the initial
    // texts of the add-library dialog.
    std::string selectedDescription() const;
    std::string selectedPath() const;

    // Adds the entry chosen in the add-library dialog, selects it, saves and reloads the list.
    // True when the new library holds no nuclide, so the editor is to be opened on it.
    bool addLibrary(std::string_view description, std::string_view path, Interaction* ui);
    // "Удалить": asks, removes the selected entry (the file stays) and selects its neighbour.
    void removeSelected(Interaction& ui);
    // The editor was accepted: the library goes to the selected entry's file (created when
    // missing). A write that fails leaves the old file and is reported. False on failure.
    bool editAccepted(Interaction& ui);
    // The editor was cancelled: its changes are dropped by reading the file again.
    void editCancelled(Interaction* ui);

  private:
    void loadSelected(Interaction* ui);
    Paths paths_;  // its own, so the catalog may move with its owner
    LibraryList list_;
    NukLib library_;
};

}  // namespace zev
