#include "support/SumBridgeFakes.h"

// Every Sum test executable runs against its own bridge region, removed when it ends.
static auto* const privateRegion = ::testing::AddGlobalTestEnvironment (new sumtest::PrivateRegion ("sum"));
