#pragma once

#include "library/QVLibraryIndex.h"
#include "library/QVLibraryManager.h"

// A pack as a later answer (a menu, a chooser, a question, a save) finds it again: by the pack itself and
// its name, not by its place in the list, which an import or a removal may change meanwhile.
struct QVPackRef
{
    const QVLibraryManager::Pack* pack = nullptr;
    juce::String name;

    // The pack at that index now; an empty reference for none.
    static QVPackRef of (const QVLibraryManager& library, short index)
    {
        const auto* p = library.getPack (index);
        return p != nullptr ? QVPackRef{ p, p->name } : QVPackRef{};
    }

    // Its index now; -1 once it has gone.
    short find (const QVLibraryManager& library) const
    {
        const auto& packs = library.getIndex().getPacks();

        for (size_t i = 0; i < packs.size(); ++i)
            if (packs[i].get() == pack && packs[i]->name == name)
                return (short)i;

        return -1;
    }
};
