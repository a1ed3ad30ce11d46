#include "prefs/TempHome.h"
#include "prefs/ZQRUpdateCheck.h"
#include "support/SumBridgeFakes.h"

namespace
{
// Every prepared Sum starts the update check: keep it off the network, away from the user's
// own settings file and away from the other Sum test executables running alongside.
class QuietUpdateCheck : public ::testing::Environment
{
public:
    QuietUpdateCheck() { zqrupdate::setUpdateServerForTesting ("http://127.0.0.1:9"); }

private:
    TempHome home;
};
} // namespace

// Every Sum test executable runs against its own bridge region, removed when it ends.
static auto* const privateRegion = ::testing::AddGlobalTestEnvironment (new sumtest::PrivateRegion ("sum"));
static auto* const quietUpdates = ::testing::AddGlobalTestEnvironment (new QuietUpdateCheck());
