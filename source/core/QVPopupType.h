/*
 * Numbers the pop-up messages. The values carry meaning: the controller compares them with ranges
 * to pick header, buttons and progress bar, so moving a type, say from 29 to 30, would turn its
 * Yes and No into a single Ok.
 */
#pragma once

#include <cstdint>

// The messages of the pop-up overlay. Stored nowhere; the numbers are the ones callers pass around.
enum class QVPopupType : std::uint8_t
{
    presetSystemFailed = 0,
    waitForDownloads = 1,
    imageLoadFailed = 2,
    importPackFailed = 3,
    exportPackFailed = 4,
    packNameExists = 5,
    type6 = 6,
    loadPresetFailed = 7,
    savePresetFailed = 8,
    presetNameExists = 9,
    newerVersion = 10,
    loadGroupFailed = 11,
    exportGroupFailed = 12,
    importGroupFailed = 13,
    groupNameExists = 14,
    groupWithoutName = 15,
    loadPatternFailed = 16,
    savePatternFailed = 17,
    libraryLocationFailed = 18,
    missingSamples = 19,
    type20 = 20,
    deletePack = 21,
    deletePreset = 22,
    removeFolder = 23,
    deleteGroup = 24,
    replaceSound = 25,
    deleteSounds = 26,
    overwriteGroup = 27,
    overwritePreset = 28,
    transferLibrary = 29,
    type30 = 30,
    transferringLibrary = 31,
    loading = 32,
    exporting = 33,
    processing = 34
};

// One more than the highest value, 34, as numbering starts at 0.
constexpr int numPopupTypes = 35;
