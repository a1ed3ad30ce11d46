#include "prefs/ZQRUpdateCheck.h"
#include "support/SumBridgeFakes.h"

#include <cstdlib>

namespace
{
// Every prepared Sum starts the update check: keep it off the network and away from the
// user's own settings file.
class QuietUpdateCheck : public ::testing::Environment
{
public:
    QuietUpdateCheck()
    {
        const char* out = std::getenv ("ZQR_TEST_OUTPUT_DIR");
        const auto home = juce::File (out != nullptr ? out : "/tmp").getChildFile ("sum-test-home");
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        zqrupdate::setUpdateServerForTesting ("http://127.0.0.1:9");
    }
};
} // namespace

// Every Sum test executable runs against its own bridge region, removed when it ends.
static auto* const privateRegion = ::testing::AddGlobalTestEnvironment (new sumtest::PrivateRegion ("sum"));
static auto* const quietUpdates = ::testing::AddGlobalTestEnvironment (new QuietUpdateCheck());
