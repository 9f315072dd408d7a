#pragma once

// The old names of the instrument fixture, for the tests that have not moved over to InstrumentFixture.h.
#include "InstrumentFixture.h"

namespace coretest
{
using namespace tessellon::test;
using Instance = tessellon::test::InstrumentFixture;
} // namespace coretest
