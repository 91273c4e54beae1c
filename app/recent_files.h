#pragma once

#include <QString>
#include <QStringList>

namespace tabulon {

class TIniSettings;

// The list of recently used files, the most recent first; the "&Recent files" submenu is built
// from it. File names are compared with their letter case, as the file system does.
class TRecentFiles {
public:
    int Max = 9;
    bool PromptToRemoveFNFEntries = false;

    const QStringList& Entries() const { return entries_; }
    // The name goes to the top: moved there when listed already, else added, the last entries
    // dropped so that the list holds at most Max. An empty name (after trimming) adds nothing.
    void addfile(const QString& name);
    // Removes the first entry equal to the name; false when there is none.
    bool deletefile(const QString& name);
    // When the list has more than one entry and the first is the name: the first two change places.
    void SwapLastTwoIfLastIs(const QString& name);
    void Clear() { entries_.clear(); }

    // Empties the list and fills it from the keys "Recentfile1" .. "Recentfile" + Max of the
    // section, key 1 ending at the top. False when the settings file does not exist.
    bool ReadFromIni(TIniSettings& settings, const QString& section);
    // Writes the list as "Recentfile1" ... and deletes the keys past its end, so that an entry
    // removed stays removed.
    bool WriteToIni(TIniSettings& settings, const QString& section) const;

private:
    QStringList entries_;
};

}  // namespace tabulon
