#include "SumEditorSupport.h"

#include "prefs/TempHome.h"
#include "support/TestImages.h"

namespace sumeditortest
{
namespace
{
// JUCE's message manager for the whole run, and a settings home of this process's own: the
// editor test executables run side by side, and one's fixture deletes the settings file.
class EditorEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = std::make_unique<TempHome>();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        gui.reset();
        home.reset();
    }

private:
    std::unique_ptr<TempHome> home;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

auto* const environment = ::testing::AddGlobalTestEnvironment (new EditorEnvironment());
} // namespace

juce::File outputFolder()
{
    return zqrtest::testOutputFolder();
}

void forgetSettings()
{
    juce::File ("~/ZQR/ZQR.settings").deleteFile();
}

juce::File savePng (const juce::Image& image, const juce::String& name)
{
    return zqrtest::savePng (image, "sum-editor", name);
}
} // namespace sumeditortest
