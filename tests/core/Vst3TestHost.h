#pragma once

// The old name of the VST3 plug-in fixture, for the tests that have not moved over to Vst3PluginFixture.h.
#include "Vst3PluginFixture.h"

namespace coretest
{
using namespace tessellon::test;
} // namespace coretest
