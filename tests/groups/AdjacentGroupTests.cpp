/*
 * Checks stepping to the next or previous group from a layer's current one. The standard folders
 * are emptied before and after, so groups left by other tests cannot join the set. The files A, B
 * and C appear as the groups GA, GB and GC.
 */
#include <gtest/gtest.h>

#include "core/QVProcessor.h"
#include "groups/QVGroupManager.h"
#include "library/QVLibraryManager.h"
#include "support/GroupFixtures.h"

using namespace tessellon::test;

TEST (AdjacentGroup, StepsThroughTheSetWrappingRoundAndStartsAtAnEndWhenTheLayersGroupIsNotInIt)
{
    for (const auto& folder : QVLibraryManager::getStandardFolders())
        folder.deleteRecursively();

    QVProcessor processor;
    auto& groups = processor.getManager().getGroupManager();

    groups.loadAdjacentGroup (0, 1);
    EXPECT_TRUE (groups.getGroupName (0).isEmpty()) << "no groups: nothing happens";

    for (const auto* name : { "A", "B", "C" })
        writeEmptyGroup (groups, name);
    groups.refreshGroupNames();

    struct Case
    {
        const char* current;
        int direction;
        const char* loaded;
    };

    const Case cases[] = {
        { "", 1, "GA" },    { "", -1, "GC" },  { "GB", 1, "GC" },  { "GC", 1, "GA" },
        { "GA", -1, "GC" }, { "GZ", 1, "GA" }, { "GZ", -1, "GC" }, { "Gb", 1, "GA" }, // names match exactly
    };

    for (const auto& c : cases)
    {
        // The name can be set without a group of that name existing, which is how "GZ" comes to be
        // outside the set.
        groups.setGroupName (c.current, 1);
        groups.loadAdjacentGroup (1, (std::int8_t)c.direction);
        EXPECT_EQ (groups.getGroupName (1), c.loaded) << c.current << " " << c.direction;
    }

    for (const auto& folder : QVLibraryManager::getStandardFolders())
        folder.deleteRecursively();
}
